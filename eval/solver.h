// What the endings solved at run time share (eval/kbnk.cpp, eval/kqkr.cpp): squares 0..63
// (a1 = 0, rank by rank) with bit sets of 64, the reach of each man, the squares between two
// on a line, the symmetries of the board, and the record of a solution being built on a
// thread of its own.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "board/types.h"

extern uint64_t solver_king_reach[64], solver_knight_reach[64];
extern uint64_t solver_diagonals[64], solver_lines[64];  // bishop and rook reach on an empty board
extern uint64_t solver_between[64][64];                  // strictly between two squares of one line
void solver_geometry_init();                             // before the first solution, on one thread

constexpr uint64_t solver_bit(int square) { return uint64_t(1) << square; }
// Whether a slider standing on `from` with the given reach hits `to` past the `occupied` men.
inline bool solver_slides(int from, int to, uint64_t reach, uint64_t occupied) {
  return (reach & solver_bit(to)) && !(solver_between[from][to] & occupied);
}

// The eight symmetries of the board: bit 0 mirrors the files, bit 1 the ranks, and bit 2 then
// swaps files and ranks.
extern uint8_t solver_symmetric[8][64];
// The symmetry that brings `square` into the triangle a1-d1-d4 (files a-d, rank at most the
// file); of the two that do so on the diagonal, the one without the swap.
extern uint8_t solver_symmetry_to_triangle[64];
// Squares of the triangle numbered 0..9, and back; -1 off the triangle.
extern int8_t solver_triangle_number[64];
extern uint8_t solver_triangle_square[10];
constexpr int SOLVER_TRIANGLE_SQUARES = 10;
// Where `square` lies against the long diagonal a1-h8, which the swap keeps: 0 on it, above 0
// below it (towards h1), below 0 above it.
constexpr int solver_side_of_diagonal(int square) { return (square & 7) - (square >> 3); }
// The same against the other long diagonal, h1-a8, which symmetry 7 keeps ("below" towards a1).
constexpr int solver_side_of_antidiagonal(int square) { return 7 - (square & 7) - (square >> 3); }
// The four symmetries that keep the colour of every square (0, 3, 4, 7): the one that brings
// `square` into the quarter below both long diagonals (the first such of the four), and the
// quarter's squares numbered 0..19 and back; -1 off the quarter.
extern uint8_t solver_symmetry_to_quarter[64];
extern int8_t solver_quarter_number[64];
extern uint8_t solver_quarter_square[20];
constexpr int SOLVER_QUARTER_SQUARES = 20;

enum SolutionState { SOLUTION_IDLE, SOLUTION_BUILDING, SOLUTION_READY, SOLUTION_FAILED };

// The positions decided at one ply. A push past the capacity only marks the list overflowed:
// a half-finished solution is no solution.
struct SolverList {
  uint32_t* items;
  size_t count;
  size_t capacity;
  bool overflow;
};
inline void solver_list_push(SolverList& list, size_t index) {
  if (list.count == list.capacity)
    list.overflow = true;
  else
    list.items[list.count++] = uint32_t(index);
}

// What a solver works in: both results, the weak side's moves still open in each position,
// and the positions lost and won at the ply being solved.
struct SolverSpace {
  uint8_t* strong_to_move;
  uint8_t* weak_to_move;
  uint8_t* open_moves;
  SolverList lost, won;
};

// One solved ending: the distance in plies plus one for each side to move, 0 where the
// strong side has no win. The results are written only by the building thread and read only
// once `state` says ready (release and acquire).
struct Solution {
  std::atomic<int> state{SOLUTION_IDLE};
  uint8_t* strong_to_move = nullptr;
  uint8_t* weak_to_move = nullptr;
  // What the build takes: positions, the capacity of a ply's lists, the backward solve.
  size_t entries;
  size_t list_capacity;
  bool (*solve)(SolverSpace&);
};

// Builds the solution once: on the calling thread with `now`, otherwise on a thread of its own
// at idle priority, so that it takes only processor time nothing else wants.
void solution_start(Solution& solution, bool now);
// Whether the solution is ready (for the calling thread to read it).
bool solution_ready(const Solution& solution);
// The distance in plies of the position at `index`, -1 where the strong side has no win or
// the solution is not ready.
int solution_distance(const Solution& solution, size_t index, bool strong_to_move);
