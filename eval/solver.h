// What the endings solved at run time share (eval/kbnk.cpp, eval/kqkr.cpp): squares 0..63
// (a1 = 0, rank by rank) with bit sets of 64, the reach of each man, the squares between two
// on a line, where a search's root is, and the record of a solution being built on its own
// thread.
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

enum SolutionState { SOLUTION_IDLE, SOLUTION_BUILDING, SOLUTION_READY, SOLUTION_FAILED };

// One solved ending: the distance in plies plus one for each side to move, 0 where the
// strong side has no win. Written only by the building thread, read only once `state` says
// ready (release and acquire).
struct Solution {
  std::atomic<int> state{SOLUTION_IDLE};
  uint8_t* strong_to_move = nullptr;
  uint8_t* weak_to_move = nullptr;
};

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
// Allocates the space for `entries` positions with lists of `list_capacity`, runs solve and
// keeps both results in the solution when it succeeds; then says ready or failed. Run on the
// solution's own thread.
void solution_build(Solution& solution, size_t entries, size_t list_capacity, bool (*solve)(SolverSpace&));

// Starts build(solution) on a thread of its own, once; `now` builds it on the calling thread.
void solution_start(Solution& solution, void (*build)(void*), bool now);
// Plies from the root of the search to the board (the position command's board is the root).
int solver_height(const Board& board);
void solver_root_set(const Board& board);
