// Small inline helpers shared by the board layer's own files (not part of its API).
#pragma once

#include "board/board.h"
#include "eval/pst.h"

// Polyglot numbers its pieces black first, so the kind index has its low bit flipped.
inline uint64_t piece_key(int kind, Square sq) { return random64[64 * (kind ^ 1) + index_of_square[sq]]; }

constexpr int RANDOM_CASTLE = 768;
constexpr int RANDOM_EP_FILE = 772;
constexpr int RANDOM_WHITE_TO_MOVE = 780;

inline uint64_t ep_file_key(Square target) { return random64[RANDOM_EP_FILE + (target & 15) - 4]; }

// Bit of a pawn in pawn_files: its rank counted from its own side's first rank, minus one.
inline int pawn_file_bit(int side, Square sq) { return 1 << (((sq >> 4) ^ (side ? 15 : 0)) - 4); }

inline bool cell_is_enemy(const Board& board, Square sq, int side) {
  return (board.cells[sq] & side_flag(side ^ 1)) != 0;
}

inline Square king_square(const Board& board, int side) { return board.piece_list[side][0]; }

// Walks from origin by step until a non-empty cell; returns that cell.
inline Square first_occupied(const Board& board, Square origin, int step) {
  Square sq = origin + step;
  while (board.cells[sq] == EMPTY) sq += step;
  return sq;
}

// The man on `from` (code `code`) reaches `target` over empty cells.
inline bool piece_attacks_square(const Board& board, int code, Square from, Square target) {
  const int delta = target - from;
  if ((delta_attackers(delta) & code) == 0) return false;
  const int step = delta_step(delta);
  Square sq = from + step;
  while (sq != target) {
    if (board.cells[sq] != EMPTY) return false;
    sq += step;
  }
  return true;
}

inline Move move_between(Square from, Square to, int kind = 0) {
  return static_cast<Move>((index_of_square[from] << 6) | index_of_square[to] | kind);
}
