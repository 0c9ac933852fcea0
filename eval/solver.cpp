// The geometry, the symmetries and the thread start of the endings solved at run time, and
// the lookup of a distance.
#include "eval/solver.h"

#include <algorithm>
#include <cstdlib>

#include "eval/eval.h"
#include "eval/eval_internal.h"
#include "platform/platform.h"

// solver_geometry_init fills these tables before a solving thread is started, so solving threads
// can read them without a lock.
uint64_t solver_king_reach[64], solver_knight_reach[64];
uint64_t solver_diagonals[64], solver_lines[64];
uint64_t solver_between[64][64];
uint8_t solver_symmetric[8][64];
uint8_t solver_symmetry_to_triangle[64];
int8_t solver_triangle_number[64];
uint8_t solver_triangle_square[10];
uint8_t solver_symmetry_to_quarter[64];
int8_t solver_quarter_number[64];
uint8_t solver_quarter_square[20];

namespace {

constexpr size_t SOLVER_STACK_BYTES = 256 * 1024;
bool geometry_ready = false;  // set on the main thread before any solving thread starts

// Walks from the square to the edge of the board. Each target is stored before its own bit joins
// `passed`, so neither end counts as between: from a1 along the rank, d1 gets b1 and c1, bits 1
// and 2, value 6.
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
    // The rays write only pairs on a common line, so other pairs keep this zero. Neighbours also
    // hold zero, which is why solver_slides tests the reach first.
    for (int t = 0; t < 64; t++) solver_between[s][t] = 0;
    for (int df : {-1, 1})
      for (int dr : {-1, 1}) add_ray(s, df, dr, solver_diagonals[s]);
    add_ray(s, 1, 0, solver_lines[s]);
    add_ray(s, -1, 0, solver_lines[s]);
    add_ray(s, 0, 1, solver_lines[s]);
    add_ray(s, 0, -1, solver_lines[s]);
  }
  int triangle = 0;
  for (int s = 0; s < 64; s++) {
    for (int symmetry = 0; symmetry < 8; symmetry++) {
      int f = s & 7, r = s >> 3;
      if (symmetry & 1) f = 7 - f;
      if (symmetry & 2) r = 7 - r;
      if (symmetry & 4) std::swap(f, r);
      solver_symmetric[symmetry][s] = uint8_t(r * 8 + f);
    }
    const int f = s & 7, r = s >> 3;
    const int mirrors = (f > 3 ? 1 : 0) | (r > 3 ? 2 : 0);
    const int folded = solver_symmetric[mirrors][s];
    // The mirrors fold the square into a1-d4, then the swap drops it below the diagonal if needed.
    // For g6 (46) both mirrors give b3, which lies above it, so symmetry 7 is stored and leads to
    // c2.
    solver_symmetry_to_triangle[s] = uint8_t(mirrors | (solver_side_of_diagonal(folded) < 0 ? 4 : 0));
    solver_triangle_number[s] = -1;
    if (f <= 3 && r <= f) {
      solver_triangle_number[s] = int8_t(triangle);
      solver_triangle_square[triangle++] = uint8_t(s);
    }
  }
  int quarter = 0;
  for (int s = 0; s < 64; s++) {
    solver_quarter_number[s] = -1;
    if (solver_side_of_diagonal(s) >= 0 && solver_side_of_antidiagonal(s) >= 0) {
      solver_quarter_number[s] = int8_t(quarter);
      solver_quarter_square[quarter++] = uint8_t(s);
    }
    // Squares on a long diagonal fit two symmetries and the earlier one wins: a8 reaches h1 by 3
    // and by 4, and 3 is stored.
    for (int symmetry : {0, 3, 4, 7}) {
      const int turned = solver_symmetric[symmetry][s];
      if (solver_side_of_diagonal(turned) < 0 || solver_side_of_antidiagonal(turned) < 0) continue;
      solver_symmetry_to_quarter[s] = uint8_t(symmetry);
      break;
    }
  }
  geometry_ready = true;
}

namespace {

void solution_build(Solution& solution) {
  SolverSpace space = {};
  const size_t entries = solution.entries, capacity = solution.list_capacity;
  space.strong_to_move = static_cast<uint8_t*>(std::malloc(entries));
  space.weak_to_move = static_cast<uint8_t*>(std::malloc(entries));
  space.open_moves = static_cast<uint8_t*>(std::malloc(entries));
  space.lost = {static_cast<uint32_t*>(std::malloc(capacity * sizeof(uint32_t))), 0, capacity, false};
  space.won = {static_cast<uint32_t*>(std::malloc(capacity * sizeof(uint32_t))), 0, capacity, false};
  // The chain stops at the first failed allocation, so the solver never receives a null array. The
  // arrays arrive uninitialised.
  const bool solved = space.strong_to_move && space.weak_to_move && space.open_moves && space.lost.items &&
                      space.won.items && solution.solve(space);
  // The working arrays go whatever the outcome; the two result arrays pass to the solution only on
  // success.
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
  // The release store comes after both pointers, so a reader that sees ready also sees the
  // finished tables.
  solution.state.store(SOLUTION_READY, std::memory_order_release);
}

// A solution's own thread: the search threads, and whatever else the machine runs, come first.
void solution_thread(void* raw) {
  platform_thread_set_idle();
  solution_build(*static_cast<Solution*>(raw));
}

}  // namespace

// Any state but idle returns at once, so a failed solution is not tried again. Testing and setting
// the state are separate steps: calls for one solution must not overlap. With a thread of its own,
// the solution must outlive that thread.
void solution_start(Solution& solution, bool now) {
  if (solution.state.load(std::memory_order_acquire) != SOLUTION_IDLE) return;
  solver_geometry_init();
  solution.state.store(SOLUTION_BUILDING, std::memory_order_relaxed);
  if (now)
    solution_build(solution);
  else if (!platform_thread_start(solution_thread, &solution, SOLVER_STACK_BYTES))
    solution.state.store(SOLUTION_FAILED, std::memory_order_relaxed);
}

bool solution_ready(const Solution& solution) {
  return solution.state.load(std::memory_order_acquire) == SOLUTION_READY;
}

// The index is not checked and must be below `entries`. The byte widens to int before the
// subtraction, so a stored 0 gives -1 and a stored 8 gives 7 plies.
int solution_distance(const Solution& solution, size_t index, bool strong_to_move) {
  if (!solution_ready(solution)) return -1;
  return (strong_to_move ? solution.strong_to_move[index] : solution.weak_to_move[index]) - 1;
}

// Cheap to repeat, as a solution already started is left alone; the caller does not wait for the
// build.
void solved_endings_request(const Board& board) {
  if (kbnk_near(board)) solution_start(kbnk_solution, false);
  if (kqkr_near(board)) solution_start(kqkr_solution, false);
}
