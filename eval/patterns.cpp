// Fixed-square patterns: trapped bishops, bishops blocked by their centre pawns, rooks
// shut in by the king. Written for White; Black reads the same squares mirrored vertically.
#include "board/board.h"
#include "eval/eval_internal.h"

namespace {

// Penalties for the side that has the pattern (opening, endgame).
constexpr EvalPair BISHOP_TRAPPED_DEEP = {100, 100};  // a7/b8, h7/g8
constexpr EvalPair BISHOP_TRAPPED = {50, 50};         // a6, h6
constexpr EvalPair BISHOP_BLOCKED = {50, 0};          // behind a stuck d- or e-pawn
constexpr EvalPair ROOK_SHUT_IN = {50, 0};            // by a king that went sideways

struct SideView {
  const Board& board;
  int mirror;  // 0 for White, 0xF0 (ranks flipped) for Black
  int pawn, enemy_pawn, bishop, rook, king;
  int at(char file, int rank) const { return board.cells[square_named(file, rank) ^ mirror]; }
  bool has(int code, char file, int rank) const { return at(file, rank) == code; }
};

EvalPair side_patterns(const Board& board, int x) {
  const SideView v = {board,
                      x == WHITE ? 0 : 0xF0,
                      pawn_of_side[x],
                      pawn_of_side[x ^ 1],
                      x == WHITE ? WHITE_BISHOP : BLACK_BISHOP,
                      x == WHITE ? WHITE_ROOK : BLACK_ROOK,
                      x == WHITE ? WHITE_KING : BLACK_KING};
  EvalPair p = {0, 0};
  auto add = [&p](const EvalPair& amount) {
    p.opening += amount.opening;
    p.endgame += amount.endgame;
  };
  if ((v.has(v.bishop, 'a', 7) && v.has(v.enemy_pawn, 'b', 6)) ||
      (v.has(v.bishop, 'b', 8) && v.has(v.enemy_pawn, 'c', 7)))
    add(BISHOP_TRAPPED_DEEP);
  if ((v.has(v.bishop, 'h', 7) && v.has(v.enemy_pawn, 'g', 6)) ||
      (v.has(v.bishop, 'g', 8) && v.has(v.enemy_pawn, 'f', 7)))
    add(BISHOP_TRAPPED_DEEP);
  if (v.has(v.bishop, 'a', 6) && v.has(v.enemy_pawn, 'b', 5)) add(BISHOP_TRAPPED);
  if (v.has(v.bishop, 'h', 6) && v.has(v.enemy_pawn, 'g', 5)) add(BISHOP_TRAPPED);
  if (v.has(v.pawn, 'd', 2) && v.at('d', 3) != EMPTY && v.has(v.bishop, 'c', 1)) add(BISHOP_BLOCKED);
  if (v.has(v.pawn, 'e', 2) && v.at('e', 3) != EMPTY && v.has(v.bishop, 'f', 1)) add(BISHOP_BLOCKED);
  if ((v.has(v.king, 'c', 1) || v.has(v.king, 'b', 1)) &&
      (v.has(v.rook, 'a', 1) || v.has(v.rook, 'a', 2) || v.has(v.rook, 'b', 1)))
    add(ROOK_SHUT_IN);
  if ((v.has(v.king, 'f', 1) || v.has(v.king, 'g', 1)) &&
      (v.has(v.rook, 'h', 1) || v.has(v.rook, 'h', 2) || v.has(v.rook, 'g', 1)))
    add(ROOK_SHUT_IN);
  return p;
}

}  // namespace

void pattern_terms(const Board& board, int& opening, int& endgame) {
  const EvalPair white = side_patterns(board, WHITE);
  const EvalPair black = side_patterns(board, BLACK);
  opening += black.opening - white.opening;
  endgame += black.endgame - white.endgame;
}
