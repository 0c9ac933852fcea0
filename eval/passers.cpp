// Passed pawns against the pieces: rank bonus, safe advance, unstoppable runners, king distances.
#include "board/board.h"
#include "eval/eval_internal.h"

namespace {

constexpr int PASSER_OPENING_BASE = 10, PASSER_OPENING_SCALE = 60;  // scale times factor / 256
constexpr int PASSER_ENDGAME_BASE = 20;
constexpr int PASSER_VALUE = 120;              // b: plain passer
constexpr int PASSER_FREE_VALUE = 180;         // b: its next square is safe
constexpr int PASSER_UNSTOPPABLE_VALUE = 920;  // b: pawn ending, the king cannot catch it
constexpr int ENEMY_KING_DISTANCE_UNIT = 20, OWN_KING_DISTANCE_UNIT = 5;

}  // namespace

bool passer_outruns_king(int colour, const Board& board, Square square) {
  const int col = square_file(square);
  const int rank_row = square_relative_rank(square, colour);
  for (const uint8_t* p = board.piece_list[colour]; *p; p++)
    if (square_file(*p) == col && square_relative_rank(*p, colour) > rank_row) return false;
  Square start = square;
  if (rank_row == 5) start += pawn_step[colour];  // the double step
  const Square promotion = promotion_square(colour, square);
  const int tempo = board.side != colour ? 1 : 0;
  return square_distance(start, promotion) + tempo <
         square_distance(board.piece_list[colour ^ 1][0], promotion);
}

bool passer_escorted(const Board& board, int colour, Square square) {
  const Square king = board.piece_list[colour][0];
  const Square promotion = promotion_square(colour, square);
  if (square_distance(king, promotion) > 1 || square_distance(king, square) > 1) return false;
  const int col = square_file(square);
  // A king in front of its rook pawn only gets itself shut in.
  return !((col == 4 || col == 11) && square_file(king) == col);
}

namespace {

// The endgame bonus beyond the base: what the passer's path and the kings' distances are
// worth, times the rank factor. A pawn without one gains nothing, so its exchange on the
// next square is not looked at.
int passer_prospect(const Board& board, int x, Square sq, int factor) {
  if (factor == 0) return 0;
  const Square front = sq + pawn_step[x];
  int b = PASSER_VALUE;
  const bool pawn_ending = board.piece_count[x ^ 1] == 1;
  if (pawn_ending && (passer_outruns_king(x, board, sq) || passer_escorted(board, x, sq)))
    b = PASSER_UNSTOPPABLE_VALUE;
  else if (board.cells[front] == EMPTY &&
           exchange_eval(board, move_make(index_of_square[sq], index_of_square[front])) >= 0)
    b = PASSER_FREE_VALUE;
  const int q = b + ENEMY_KING_DISTANCE_UNIT * square_distance(board.piece_list[x ^ 1][0], front) -
                OWN_KING_DISTANCE_UNIT * square_distance(board.piece_list[x][0], front);
  return q > 0 ? (factor * q + 128) / 256 : 0;
}

}  // namespace

void passer_terms(const Board& board, const PawnCacheEntry& pawns, int& opening, int& endgame) {
  for (int x = WHITE; x <= BLACK; x++) {
    const int sign = x == WHITE ? 1 : -1;
    for (int files = pawns.passed_files[x]; files; files &= files - 1) {
      const int col = __builtin_ctz(files) + 4;
      const int rank = highest_rank[board.pawn_files[x][col]];
      const Square sq = ((x == WHITE ? rank + 3 : 12 - rank) << 4) | col;
      const int factor = pawn_rank_factor[rank];
      opening += sign * (PASSER_OPENING_BASE + (PASSER_OPENING_SCALE * factor + 128) / 256);
      endgame += sign * (PASSER_ENDGAME_BASE + passer_prospect(board, x, sq, factor));
    }
  }
}
