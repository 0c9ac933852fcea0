// Attack, check and pin queries over the delta tables.
#include "board/internal.h"

bool square_attacked_by(const Board& board, int side, Square square) {
  return square_attacked_past(board, side, square, SQUARE_NONE);
}

int find_checkers(const Board& board, CheckSet& check_set) {
  const int side = board.side;
  const int enemy = side ^ 1;
  const Square king = king_square(board, side);
  int count = 0;
  const Square behind = king - pawn_step[enemy];
  const int pawn = pawn_of_side[enemy];
  if (board.cells[behind + 1] == pawn) {
    check_set.from[count] = behind + 1;
    check_set.step[count++] = 0;
  }
  if (board.cells[behind - 1] == pawn) {
    check_set.from[count] = behind - 1;
    check_set.step[count++] = 0;
  }
  // Positions set up from text may show more than two checkers; any two of them
  // already leave only king moves, so the set stops at two.
  const uint8_t* list = board.piece_list[enemy];
  for (int i = 1; list[i] != 0 && count < 2; ++i) {
    const Square from = list[i];
    const int code = board.cells[from];
    const int delta = king - from;
    if ((delta_attackers(delta) & code) == 0) continue;
    if (code & QUEEN_FLAGS) {
      const int step = delta_line_step(delta);
      if (first_occupied(board, from, step) == king) {
        check_set.from[count] = from;
        check_set.step[count++] = -step;
      }
    } else {
      check_set.from[count] = from;
      check_set.step[count++] = 0;
    }
  }
  check_set.from[count] = 0;
  check_set.step[count] = 0;
  check_set.count = count;
  return count;
}

bool piece_is_pinned(const Board& board, Square square, int side) {
  const Square king = king_square(board, side);
  const int step = delta_line_step(king - square);
  if (step == 0) return false;
  if (first_occupied(board, square, step) != king) return false;
  const int far = board.cells[first_occupied(board, square, -step)];
  return (far & side_flag(side ^ 1)) != 0 && (far & sliders_of_step(step)) != 0;
}
