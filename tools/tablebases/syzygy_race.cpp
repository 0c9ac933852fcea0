// Threads probing the Syzygy tables of a folder at once, for the thread sanitizer over a
// probing library built with it: "syzygy_race [--no-warmup] [--threads N] [--probes N] FOLDER".
// By default the tables are loaded as the engine loads them, warm-up included, and there must
// be no race. With --no-warmup the library only learns the folder, so the threads meet each
// table for the first time together: that run must show the race the warm-up prevents.
// Prints the probes made, how many the tables answered, and the rate.
#include <dirent.h>
#include <tbprobe.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "board/board.h"
#include "eval/pst.h"
#include "eval/syzygy.h"
#include "shell/shell.h"

namespace {

// Random walks of at most this many plies from a capture-free start; captures lead into
// the smaller tables.
constexpr int WALK_PLIES = 10;

struct Walker {
  uint64_t random;
  uint64_t probes = 0, answered = 0;
};

uint64_t walker_next(Walker& walker) {
  walker.random ^= walker.random << 13;
  walker.random ^= walker.random >> 7;
  walker.random ^= walker.random << 17;
  return walker.random;
}

// Every thread waits here until all have started, so that none ends before the others probe:
// the sanitizer reuses a finished thread's slot and would then miss its race. The counter is
// relaxed, so the gate itself orders nothing between the threads.
std::atomic<int> gate_count{0};

void walker_run(Walker& walker, const std::vector<std::unique_ptr<Board>>& starts, uint64_t probes,
                int threads) {
  gate_count.fetch_add(1, std::memory_order_relaxed);
  while (gate_count.load(std::memory_order_relaxed) < threads) std::this_thread::yield();
  auto board = std::make_unique<Board>();
  MoveList legal;
  UndoRecord undo;
  bool first = true;
  while (walker.probes < probes) {
    // Every thread opens with the same table, so that without the warm-up two of them meet
    // its first use together.
    *board = *starts[first ? 0 : walker_next(walker) % starts.size()];
    first = false;
    const int plies = static_cast<int>(walker_next(walker) % (WALK_PLIES + 1));
    for (int ply = 0; ply <= plies && walker.probes < probes; ply++) {
      int wdl;
      ++walker.probes;
      if (syzygy_probe_wdl(*board, wdl)) ++walker.answered;
      movegen_legal(*board, legal);
      if (legal.count == 0) break;
      board_play_move(*board, legal.moves[walker_next(walker) % legal.count], undo);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  bool warm_up = true;
  int threads = 8;
  uint64_t probes = 20000;
  const char* folder = nullptr;
  for (int i = 1; i < argc; i++) {
    if (std::strcmp(argv[i], "--no-warmup") == 0) {
      warm_up = false;
    } else if (std::strcmp(argv[i], "--threads") == 0 && i + 1 < argc) {
      threads = std::atoi(argv[++i]);
    } else if (std::strcmp(argv[i], "--probes") == 0 && i + 1 < argc) {
      probes = std::strtoull(argv[++i], nullptr, 10);
    } else {
      folder = argv[i];
    }
  }
  if (folder == nullptr || threads < 1 || !syzygy_built()) {
    std::fprintf(stderr, "usage: syzygy_race [--no-warmup] [--threads N] [--probes N] FOLDER\n");
    return 2;
  }
  shell_tables_init();
  pst_build();

  std::vector<std::unique_ptr<Board>> starts;
  DIR* directory = opendir(folder);
  if (directory == nullptr) {
    std::perror(folder);
    return 2;
  }
  while (const dirent* entry = readdir(directory)) {
    const std::string name = entry->d_name;
    if (name.size() < 6 || name.compare(name.size() - 5, 5, ".rtbw") != 0) continue;
    auto board = std::make_unique<Board>();
    if (syzygy_warmup_board(name.substr(0, name.size() - 5).c_str(), WHITE, *board))
      starts.push_back(std::move(board));
  }
  closedir(directory);
  if (starts.empty()) {
    std::fprintf(stderr, "syzygy_race: no WDL tables in %s\n", folder);
    return 2;
  }
  if (warm_up) {
    const SyzygyLoad load = syzygy_load(folder, nullptr);
    std::printf("loaded %d WDL and %d DTZ tables, up to %d men\n", load.wdl_tables, load.dtz_tables,
                load.largest);
  } else if (!tb_init(folder)) {
    std::fprintf(stderr, "syzygy_race: the library refused %s\n", folder);
    return 2;
  }

  std::vector<Walker> walkers(threads);
  for (int t = 0; t < threads; t++) walkers[t].random = 0x9E3779B97F4A7C15ull * (t + 1);
  const auto start = std::chrono::steady_clock::now();
  std::vector<std::thread> running;
  for (int t = 0; t < threads; t++)
    running.emplace_back(walker_run, std::ref(walkers[t]), std::cref(starts), probes, threads);
  for (std::thread& thread : running) thread.join();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  uint64_t total = 0, answered = 0;
  for (const Walker& walker : walkers) {
    total += walker.probes;
    answered += walker.answered;
  }
  std::printf("%d threads, %s warm-up: %llu probes, %llu answered, %.2f M probes/s\n", threads,
              warm_up ? "with" : "without", static_cast<unsigned long long>(total),
              static_cast<unsigned long long>(answered), total / seconds / 1e6);
  syzygy_load("<empty>", nullptr);
  return 0;
}
