// What the endings solved at run time cost: each solution built on this thread, with the
// seconds it takes and the memory it allocates at its peak and keeps. Run it on one
// processor (taskset -c N build/solver_bench) for the figures of docs/architecture.md.
#include <chrono>
#include <cstdint>
#include <cstdio>

#include "eval/eval_internal.h"
#include "eval/solver.h"

int main() {
  struct Ending {
    const char* name;
    Solution* solution;
  };
  for (const Ending& ending :
       {Ending{"bishop and knight", &kbnk_solution}, Ending{"queen against rook", &kqkr_solution}}) {
    const Solution& solution = *ending.solution;
    const auto start = std::chrono::steady_clock::now();
    solution_start(*ending.solution, true);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Both results and the open moves, one byte a position each, and the two lists of a ply.
    const double peak = double(3 * solution.entries + 2 * solution.list_capacity * sizeof(uint32_t)) / 1e6;
    const double kept = double(2 * solution.entries) / 1e6;
    std::printf("%s: %s, %.2f s, %zu positions a side, %.1f MB at the peak, %.1f MB kept\n", ending.name,
                solution_ready(solution) ? "solved" : "FAILED", seconds, solution.entries, peak, kept);
  }
  return 0;
}
