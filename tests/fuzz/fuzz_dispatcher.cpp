// Fuzz target: the whole command dispatcher fed an arbitrary byte stream on standard
// input, through the engine's own line reader, from a fresh session each time.
//
// The bytes reach the reader in pieces of 2^(size mod 17) bytes (at least size / 256),
// so the same text also arrives split at every kind of place (a read after the
// availability test of a running search gets at least half of the rest). Each input
// ends at the end of input (exit code 0), at "quit", or with a fatal message (exit
// code 1).
//
// What the harness changes, so that every input finishes quickly and the next one
// starts clean (each through a -Wl,--wrap of the fuzz link only):
// - every search is capped at FUZZ_DEPTH_MAX plies and FUZZ_TIME_MAX seconds;
// - the table is at most FUZZ_HASH_MEGABYTES_MAX megabytes; the processor count is 1,
//   or SORRELWICK_FUZZ_THREADS (at most 16), so "Max threads" gets at most that many,
//   and "Threads", taken as given, at most FUZZ_THREADS_MAX;
// - perft is capped at FUZZ_PERFT_DEPTH_MAX plies and bench does nothing;
// - "quit" leaves the worker threads parked, as the next session needs them;
// - BookFile starts as a small book of the harness (the start position, 1.e4, a
//   castling position), so that sessions also play book moves.
// Every move printed (principal variations, the current move, bestmove and its ponder
// move) must be legal in the position searched.
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "board/board.h"
#include "book/book.h"
#include "eval/pst.h"
#include "fuzz_support.h"
#include "platform/platform.h"
#include "search/records.h"
#include "search/search.h"
#include "search/ttable.h"
#include "shell/shell.h"

namespace {

constexpr int FUZZ_DEPTH_MAX = 2;
constexpr double FUZZ_TIME_MAX = 1.0;
constexpr int FUZZ_HASH_MEGABYTES_MAX = 4;
constexpr int FUZZ_THREADS_MAX = 16;
constexpr int FUZZ_PERFT_DEPTH_MAX = 2;
constexpr unsigned CHUNK_SHIFTS = 17;
constexpr size_t CHUNK_DIVISOR = 256;

constexpr int WORKER_WAIT_SPINS = 1000000;

int fuzz_processors = 1;
bool table_resized = false;
bool search_in_progress = false;  // inside driver_run_search (an exit may leave it there)
bool echo_output = false;         // SORRELWICK_FUZZ_ECHO set: the engine's lines go to stderr
std::string book_path;

struct BookLine {
  const char* fen;
  const char* move;  // the book's own text: castling as the king taking its rook
  uint16_t weight;
};

const BookLine BOOK_LINES[] = {
    {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "e2e4", 2},
    {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "d2d4", 1},
    {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "g1f3", 0},
    {"rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1", "e7e5", 1},
    {"rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1", "c7c5", 1},
    {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "e1h1", 1},
    {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "e1a1", 1},
};

void book_put(std::string& bytes, uint64_t value, int size) {
  for (int i = size - 1; i >= 0; i--) bytes.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// The book file, sorted by key as books are; in TMPDIR, removed at exit.
void book_write() {
  struct Entry {
    uint64_t key;
    uint16_t move, weight;
  };
  std::vector<Entry> entries;
  for (const BookLine& line : BOOK_LINES) {
    Board position;
    board_from_fen(position, line.fen);
    const int from = (line.move[0] - 'a') + 8 * (line.move[1] - '1');
    const int to = (line.move[2] - 'a') + 8 * (line.move[3] - '1');
    entries.push_back({position.key_full, static_cast<uint16_t>(from << 6 | to), line.weight});
  }
  std::stable_sort(entries.begin(), entries.end(),
                   [](const Entry& a, const Entry& b) { return a.key < b.key; });
  std::string bytes;
  for (const Entry& entry : entries) {
    book_put(bytes, entry.key, 8);
    book_put(bytes, entry.move, 2);
    book_put(bytes, entry.weight, 2);
    book_put(bytes, 0, 4);
  }
  const char* directory = std::getenv("TMPDIR");
  std::string pattern = std::string(directory != nullptr && directory[0] != '\0' ? directory : "/tmp") +
                        "/sorrelwick-fuzz-book-XXXXXX";
  const int fd = mkstemp(pattern.data());
  if (fd < 0 || write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()) || close(fd) != 0)
    fuzz_fail("cannot write the harness's book\n");
  book_path = pattern;
  std::atexit([] { unlink(book_path.c_str()); });
}

bool move_is_legal(Board& position, const char* text) {
  const Move move = text_to_move(text, position);
  if (move == MOVE_NONE) return false;
  MoveList legal;
  movegen_legal(position, legal);
  for (int i = 0; i < legal.count; i++) {
    if (legal.moves[i] == move) return true;
  }
  return false;
}

// Plays the moves of `text` (separated by blanks) from `position`; false at the first
// one that is not legal there.
bool line_is_legal(Board position, const char* text) {
  char move[8];
  int length = 0;
  for (const char* p = text;; p++) {
    if (*p != ' ' && *p != '\0') {
      if (length == 7) return false;
      move[length++] = *p;
      continue;
    }
    if (length > 0) {
      move[length] = '\0';
      if (!move_is_legal(position, move)) return false;
      UndoRecord undo;
      board_play_move(position, text_to_move(move, position), undo);
      board_compact_history(position);
      length = 0;
    }
    if (*p == '\0') return true;
  }
}

// While a search runs or its result is held, the dispatcher ignores "position", so the
// current position is the one searched when its lines and its bestmove are written.
void check_output_line(const std::string& line) {
  if (echo_output) std::fprintf(stderr, "> %s\n", line.c_str());
  if (line.compare(0, 5, "info ") == 0) {
    const size_t pv = line.find(" pv ");
    if (pv != std::string::npos && !line_is_legal(current_board, line.c_str() + pv + 4))
      fuzz_fail("illegal principal variation: \"%s\"\n", line.c_str());
    const size_t current = line.find("info currmove ");
    if (current == 0 && !line_is_legal(current_board, line.substr(14, line.find(' ', 14) - 14).c_str()))
      fuzz_fail("illegal current move: \"%s\"\n", line.c_str());
    return;
  }
  if (line.compare(0, 9, "bestmove ") != 0) return;
  if (line == "bestmove (none)") {
    Board position = current_board;
    MoveList legal;
    movegen_legal(position, legal);
    if (legal.count != 0) fuzz_fail("\"%s\" with %d legal moves\n", line.c_str(), legal.count);
    return;
  }
  std::string moves = line.substr(9);
  const size_t ponder = moves.find(" ponder ");
  if (ponder != std::string::npos) moves.replace(ponder, 8, " ");
  if (!line_is_legal(current_board, moves.c_str()))
    fuzz_fail("illegal bestmove line: \"%s\"\n", line.c_str());
}

// A fresh session: what the command loop sets up before its first line.
void session_reset() {
  option_table_reset();
  option_assign("BookFile", book_path.c_str());
  threads_configure();
  if (table_resized && shell_resources_built) ttable_create(option_hash_megabytes());
  table_resized = false;
  engine_initialised = false;
  search_running = false;
  hold_requested = false;
  result_held = false;
  startup_search_running = false;
  egbb_available = false;
  book_close();
  pst_build();
  driver_clear_search_state();
  board_from_fen(current_board, START_FEN);
}

// An exit in the middle of a search leaves its workers running: stop them before the
// next session starts its own. A stopped worker is done within one poll interval.
void session_stop_workers() {
  if (!search_in_progress) return;
  search_in_progress = false;
  driver_stop_all();
  for (int w = 1; w < workers_count(); w++) {
    for (int spins = 0; !thread_slots[w].finished.load() && spins < WORKER_WAIT_SPINS; spins++) sched_yield();
  }
}

}  // namespace

// The engine's functions carry C++ names: the link wraps them by their mangled names, which
// CMakeLists.txt reads from the FUZZ_WRAP lines below, so the two lists cannot drift apart.
// A wrap of a name that no longer exists would do nothing, silently: each line checks that
// the function still has the type its wrapper was written for, and keeps a reference to
// the real function under the mangled name, which fails the link when that name is gone.
#define FUZZ_WRAP(name, mangled, ...)                                                                 \
  static_assert(std::is_same_v<decltype(name), __VA_ARGS__>, #name " changed type: update its wrap"); \
  std::type_identity_t<__VA_ARGS__> real_##name __asm__("__real_" mangled);                           \
  std::type_identity_t<__VA_ARGS__> wrap_##name __asm__("__wrap_" mangled);                           \
  [[gnu::used]] static const std::add_pointer_t<__VA_ARGS__> keep_real_##name = real_##name

FUZZ_WRAP(driver_run_search, "_Z17driver_run_searchRK5BoardRK14SearchSettings",
          void(const Board&, const SearchSettings&));
FUZZ_WRAP(option_hash_megabytes, "_Z21option_hash_megabytesv", int());
FUZZ_WRAP(ttable_create, "_Z13ttable_createii", TableResult(int, int));
FUZZ_WRAP(threads_configure, "_Z17threads_configureb", void(bool));
FUZZ_WRAP(platform_processor_count, "_Z24platform_processor_countv", int());
FUZZ_WRAP(perft_divide, "_Z12perft_divideR5Boardi", uint64_t(Board&, int));
FUZZ_WRAP(bench_run, "_Z9bench_runb", void(bool));
FUZZ_WRAP(workers_release_for_quit, "_Z24workers_release_for_quitv", void());

void wrap_driver_run_search(const Board& root, const SearchSettings& settings) {
  if (!search_limits.depth_capped || search_limits.depth_cap > FUZZ_DEPTH_MAX) {
    search_limits.depth_capped = true;
    search_limits.depth_cap = FUZZ_DEPTH_MAX;
  }
  if (!search_limits.clock_limited || search_limits.hard_time > FUZZ_TIME_MAX) {
    search_limits.clock_limited = true;
    search_limits.hard_time = FUZZ_TIME_MAX;
  }
  if (search_limits.soft_time > FUZZ_TIME_MAX) search_limits.soft_time = FUZZ_TIME_MAX;
  search_in_progress = true;
  real_driver_run_search(root, settings);
  search_in_progress = false;
}

int wrap_option_hash_megabytes() {
  const int megabytes = real_option_hash_megabytes();
  return megabytes > FUZZ_HASH_MEGABYTES_MAX ? FUZZ_HASH_MEGABYTES_MAX : megabytes;
}

TableResult wrap_ttable_create(int megabytes, int threads) {
  table_resized = true;
  return real_ttable_create(megabytes, threads);
}

void wrap_threads_configure(bool given_count) {
  real_threads_configure(given_count);
  if (thread_count > FUZZ_THREADS_MAX) thread_count = FUZZ_THREADS_MAX;
}

int wrap_platform_processor_count() { return fuzz_processors; }

uint64_t wrap_perft_divide(Board& board, int depth) {
  return real_perft_divide(board, depth < FUZZ_PERFT_DEPTH_MAX ? depth : FUZZ_PERFT_DEPTH_MAX);
}

void wrap_bench_run(bool) {}

void wrap_workers_release_for_quit() {}

extern "C" {

int LLVMFuzzerInitialize(int*, char***) {
  const char* threads = std::getenv("SORRELWICK_FUZZ_THREADS");
  if (threads != nullptr) fuzz_processors = std::atoi(threads);
  if (fuzz_processors < 1 || fuzz_processors > FUZZ_THREADS_MAX) fuzz_processors = 1;
  // A wrap that the link missed would let searches run long: make sure they are in place.
  if (platform_processor_count() != fuzz_processors) fuzz_fail("the link wraps are not in effect\n");
  fuzz_engine_startup(fuzz_processors);
  book_write();
  echo_output = std::getenv("SORRELWICK_FUZZ_ECHO") != nullptr;
  return 0;
}

int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  session_reset();
  size_t chunk = size_t{1} << (size % CHUNK_SHIFTS);
  if (chunk < size / CHUNK_DIVISOR + 1) chunk = size / CHUNK_DIVISOR + 1;
  fuzz_stdin_begin(data, size, chunk);
  fuzz_stdout_begin(check_output_line);
  auto session = [] {
    for (;;) shell_dispatch_line();
  };
  const int code = fuzz_catch_exit(session);
  fuzz_stdout_end();
  fuzz_stdin_end();
  if (code != 0 && code != 1) fuzz_fail("the session ends with exit code %d\n", code);
  session_stop_workers();
  return 0;
}

}  // extern "C"
