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

// Whether the man on `from` attacks `target` along a clear path.
bool man_attacks(const Board& board, Square from, Square target) {
  const int code = board.cells[from];
  const int delta = target - from;
  if (!(delta_attackers(delta) & code)) return false;
  const int step = delta_step(delta);
  Square sq = from + step;
  while (sq != target && board.cells[sq] == EMPTY) sq += step;
  return sq == target;
}

void attackers_collect(const Board& board, int side, Square target, AttackerList& list) {
  for (const uint8_t* p = board.piece_list[side]; *p; p++)
    if (man_attacks(board, *p, target)) exchange_list_insert(list, *p, board);
  const Square base = target - pawn_step[side];
  if (board.cells[base + 1] == pawn_of_side[side]) exchange_list_insert(list, base + 1, board);
  if (board.cells[base - 1] == pawn_of_side[side]) exchange_list_insert(list, base - 1, board);
}

Square promotion_square(int colour, Square square) {
  return colour == WHITE ? 0xB0 | square_file(square) : 0x40 | square_file(square);
}

}  // namespace

int passer_advance_exchange(const Board& board, Square from, Square to) {
  const int me = piece_colour(board.cells[from]);
  const int op = me ^ 1;
  AttackerList lists[2];
  lists[WHITE].count = lists[BLACK].count = 0;
  exchange_add_xray(to, board, lists, from);  // a rook or queen behind the pawn
  attackers_collect(board, op, to, lists[op]);
  if (lists[op].count == 0) return 0;
  attackers_collect(board, me, to, lists[me]);
  AttackerList& mine = lists[me];
  for (int i = 0; i < mine.count; i++)
    if (mine.squares[i] == from) {
      for (int j = i + 1; j < mine.count; j++) mine.squares[j - 1] = mine.squares[j];
      mine.count--;
      break;
    }
  AttackerList& theirs = lists[op];
  const Square first = theirs.squares[--theirs.count];
  exchange_add_xray(to, board, lists, first);
  int value = piece_value[board.cells[from]];
  int recapture = piece_value[board.cells[first]];
  if (recapture == 100 && on_last_rank[to]) {
    recapture = 1000;
    value += 900;
  }
  const int r = value - exchange_continue(lists, board, me, to, recapture);
  return r < 0 ? 0 : -r;
}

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

void passer_terms(const Board& board, const PawnCacheEntry& pawns, int& opening, int& endgame) {
  for (int x = WHITE; x <= BLACK; x++) {
    const int sign = x == WHITE ? 1 : -1;
    const Square own_king = board.piece_list[x][0];
    const Square enemy_king = board.piece_list[x ^ 1][0];
    for (int files = pawns.passed_files[x]; files; files &= files - 1) {
      const int col = __builtin_ctz(files) + 4;
      const int rank = highest_rank[board.pawn_files[x][col]];
      const Square sq = ((x == WHITE ? rank + 3 : 12 - rank) << 4) | col;
      const Square front = sq + pawn_step[x];
      const int factor = pawn_rank_factor[rank];
      opening += sign * (PASSER_OPENING_BASE + (PASSER_OPENING_SCALE * factor + 128) / 256);

      int b = PASSER_VALUE;
      const bool pawn_ending = board.piece_count[x ^ 1] == 1;
      if (pawn_ending && (passer_outruns_king(x, board, sq) || passer_escorted(board, x, sq)))
        b = PASSER_UNSTOPPABLE_VALUE;
      else if (board.cells[front] == EMPTY && passer_advance_exchange(board, sq, front) >= 0)
        b = PASSER_FREE_VALUE;

      int gain = PASSER_ENDGAME_BASE;
      const int q = b + ENEMY_KING_DISTANCE_UNIT * square_distance(enemy_king, front) -
                    OWN_KING_DISTANCE_UNIT * square_distance(own_king, front);
      if (q > 0) gain += (factor * q + 128) / 256;
      endgame += sign * gain;
    }
  }
}
