// The geometry and the thread start of the endings solved at run time.
#include "eval/solver.h"

#include <algorithm>
#include <cstdlib>

#include "eval/eval.h"
#include "eval/eval_internal.h"
#include "platform/platform.h"

uint64_t solver_king_reach[64], solver_knight_reach[64];
uint64_t solver_diagonals[64], solver_lines[64];
uint64_t solver_between[64][64];

namespace {

constexpr size_t SOLVER_STACK_BYTES = 256 * 1024;
bool geometry_ready = false;  // set on the main thread before any solving thread starts

// The key history's length at the root of the searches: the plies a search has made to a
// position are what its history grew by since.
std::atomic<int> root_history{0};

void add_ray(int square, int df, int dr, uint64_t& reach) {
  uint64_t passed = 0;
  for (int f = (square & 7) + df, r = (square >> 3) + dr; f >= 0 && f <= 7 && r >= 0 && r <= 7;
       f += df, r += dr) {
    const int t = r * 8 + f;
    reach |= solver_bit(t);
    solver_between[square][t] = passed;
    passed |= solver_bit(t);
  }
}

}  // namespace

void solver_geometry_init() {
  if (geometry_ready) return;
  for (int s = 0; s < 64; s++) {
    const int f = s & 7, r = s >> 3;
    solver_king_reach[s] = solver_knight_reach[s] = solver_diagonals[s] = solver_lines[s] = 0;
    for (int df = -2; df <= 2; df++)
      for (int dr = -2; dr <= 2; dr++) {
        const int tf = f + df, tr = r + dr;
        if (tf < 0 || tf > 7 || tr < 0 || tr > 7 || (df == 0 && dr == 0)) continue;
        if (std::abs(df) <= 1 && std::abs(dr) <= 1) solver_king_reach[s] |= solver_bit(tr * 8 + tf);
        if (std::abs(df * dr) == 2) solver_knight_reach[s] |= solver_bit(tr * 8 + tf);
      }
    for (int t = 0; t < 64; t++) solver_between[s][t] = 0;
    for (int df : {-1, 1})
      for (int dr : {-1, 1}) add_ray(s, df, dr, solver_diagonals[s]);
    add_ray(s, 1, 0, solver_lines[s]);
    add_ray(s, -1, 0, solver_lines[s]);
    add_ray(s, 0, 1, solver_lines[s]);
    add_ray(s, 0, -1, solver_lines[s]);
  }
  geometry_ready = true;
}

void solution_build(Solution& solution, size_t entries, size_t list_capacity, bool (*solve)(SolverSpace&)) {
  SolverSpace space = {};
  space.strong_to_move = static_cast<uint8_t*>(std::malloc(entries));
  space.weak_to_move = static_cast<uint8_t*>(std::malloc(entries));
  space.open_moves = static_cast<uint8_t*>(std::malloc(entries));
  space.lost = {static_cast<uint32_t*>(std::malloc(list_capacity * sizeof(uint32_t))), 0, list_capacity,
                false};
  space.won = {static_cast<uint32_t*>(std::malloc(list_capacity * sizeof(uint32_t))), 0, list_capacity,
               false};
  const bool solved = space.strong_to_move && space.weak_to_move && space.open_moves && space.lost.items &&
                      space.won.items && solve(space);
  std::free(space.open_moves);
  std::free(space.lost.items);
  std::free(space.won.items);
  if (!solved) {
    std::free(space.strong_to_move);
    std::free(space.weak_to_move);
    solution.state.store(SOLUTION_FAILED, std::memory_order_release);
    return;
  }
  solution.strong_to_move = space.strong_to_move;
  solution.weak_to_move = space.weak_to_move;
  solution.state.store(SOLUTION_READY, std::memory_order_release);
}

void solution_start(Solution& solution, void (*build)(void*), bool now) {
  if (solution.state.load(std::memory_order_acquire) != SOLUTION_IDLE) return;
  solver_geometry_init();
  solution.state.store(SOLUTION_BUILDING, std::memory_order_relaxed);
  if (now)
    build(&solution);
  else if (!platform_thread_start(build, &solution, SOLVER_STACK_BYTES))
    solution.state.store(SOLUTION_FAILED, std::memory_order_relaxed);
}

void solver_root_set(const Board& board) { root_history.store(board.key_top, std::memory_order_relaxed); }

int solver_height(const Board& board) {
  return std::max(0, board.key_top - root_history.load(std::memory_order_relaxed));
}

void solved_endings_request(const Board& board) {
  solver_root_set(board);
  if (kbnk_near(board)) kbnk_table_start();
  if (kqkr_near(board)) kqkr_table_start();
}
