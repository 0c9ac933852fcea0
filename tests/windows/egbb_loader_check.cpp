// The bitbase loader of the Windows build against the recording egbbdll.dll: file
// name, exports, the load call and the probe's argument order and piece numbering.
// Run under wine by the Windows test runner with the recorder's directory as argument
// (written with a trailing separator); prints one line per failure and a summary.
#include <cstdio>
#include <cstring>
#include <string>

#include "board/board.h"
#include "eval/egbb.h"
#include "platform/platform.h"

namespace {

// Checks egbb_load and egbb_probe from outside, by letting them use a library that records its
// calls and reading the records through a second handle. main builds the board tables, then checks
// a good load, failed loads and the probe arguments. check_load comes first and expects a load
// count of exactly one. Each check adds to one of two counters, and these decide the summary and
// the exit code.
int passed = 0;
int failed = 0;

// A failure is counted and printed but does not stop the run, so one run reports the failures of
// several checks.
void check(bool ok, const std::string& what) {
  if (ok) {
    passed++;
  } else {
    failed++;
    std::printf("FAILED: %s\n", what.c_str());
  }
}

// The function pointers are usable only while library is open. The arrays they return belong to
// the library and change with its next recorded call, so they are read before another call is
// made.
struct Recorder {
  void* library = nullptr;
  const char* (*directory)() = nullptr;
  const int* (*load_args)() = nullptr;
  const int* (*probe_args)() = nullptr;
  int (*load_calls)() = nullptr;
  int (*probe_calls)() = nullptr;
  void (*set_answer)(int) = nullptr;
};

template <typename Function>
Function recorder_symbol(void* library, const char* name) {
  // The cast takes the signature on the caller's word. A template argument that differs from the
  // export's real type is not noticed here.
  return reinterpret_cast<Function>(platform_library_symbol(library, name));
}

// A second handle on the library egbb_load opened: the same loaded copy, so its records.
bool recorder_open(const std::string& directory, Recorder& r) {
  // The parts are joined without a separator, hence the trailing one required of the argument.
  r.library = platform_library_open((directory + PLATFORM_EGBB_LIBRARY_NAME).c_str());
  if (r.library == nullptr) return false;
  r.directory = recorder_symbol<const char* (*)()>(r.library, "recorder_directory");
  r.load_args = recorder_symbol<const int* (*)()>(r.library, "recorder_load_args");
  r.probe_args = recorder_symbol<const int* (*)()>(r.library, "recorder_probe_args");
  r.load_calls = recorder_symbol<int (*)()>(r.library, "recorder_load_calls");
  r.probe_calls = recorder_symbol<int (*)()>(r.library, "recorder_probe_calls");
  r.set_answer = recorder_symbol<void (*)(int)>(r.library, "recorder_set_answer");
  // One missing export fails the whole open, so callers use the pointers without testing each.
  return r.directory && r.load_args && r.probe_args && r.load_calls && r.probe_calls && r.set_answer;
}

void check_load(const std::string& recorder_dir) {
  // 24 MB is 25165824 bytes, and the same number must reach the library, as checked below.
  check(egbb_load(recorder_dir.c_str(), 24u << 20), "egbb_load of the recorder");
  Recorder r;
  if (!recorder_open(recorder_dir, r)) {
    check(false, "recorder library reopened");
    return;
  }
  check(r.load_calls() == 1, "load_egbb_5men called once");
  check(std::strcmp(r.directory(), recorder_dir.c_str()) == 0, "load_egbb_5men gets the directory as given");
  check(r.load_args()[0] == 24 << 20, "load_egbb_5men gets the cache size in bytes");
  check(r.load_args()[1] == 1, "load_egbb_5men gets load options 1");
  platform_library_close(r.library);
}

// Each bad directory is tried right after a good load. A loader that kept the earlier library
// after failing would still answer the probe, and the third check would catch it.
void check_failed_loads(const std::string& recorder_dir, const std::string& no_probe_dir) {
  Board board;
  board_from_fen(board, "7k/8/8/8/8/8/8/KQ6 w - - 0 1");
  int score = 0;
  // For a library name of n characters the full path has (256 - n) + 1 + n = 257 characters.
  std::string too_long(256 - std::strlen(PLATFORM_EGBB_LIBRARY_NAME), 'x');
  for (const std::string& directory :
       {std::string("c:/nonexistent-directory/"), no_probe_dir, too_long + "/"}) {
    check(egbb_load(recorder_dir.c_str(), 16u << 20), "egbb_load of the recorder before " + directory);
    check(!egbb_load(directory.c_str(), 16u << 20), "egbb_load fails for " + directory);
    check(!egbb_probe(board, score), "nothing to probe after a failed load of " + directory);
  }
}

// args holds the side to move (0 White, 1 Black), the white king, the black king, then three pairs
// of piece and square. Unused pairs are 0, 0. Squares count from a1 = 0 by file + 8 * rank, so d3
// is 3 + 16 = 19.
struct ProbeCase {
  const char* fen;
  int args[9];
};

void check_probe_arguments(const std::string& recorder_dir) {
  const ProbeCase cases[] = {
      // One man besides the kings, on d3 (index 19): the piece numbering.
      {"7k/8/8/8/8/3Q4/8/K7 w - - 0 1", {0, 0, 63, 2, 19, 0, 0, 0, 0}},
      {"7k/8/8/8/8/3R4/8/K7 w - - 0 1", {0, 0, 63, 3, 19, 0, 0, 0, 0}},
      {"7k/8/8/8/8/3B4/8/K7 w - - 0 1", {0, 0, 63, 4, 19, 0, 0, 0, 0}},
      {"7k/8/8/8/8/3N4/8/K7 w - - 0 1", {0, 0, 63, 5, 19, 0, 0, 0, 0}},
      {"7k/8/8/8/8/3P4/8/K7 w - - 0 1", {0, 0, 63, 6, 19, 0, 0, 0, 0}},
      {"7k/8/8/8/8/3q4/8/K7 b - - 0 1", {1, 0, 63, 8, 19, 0, 0, 0, 0}},
      {"7k/8/8/8/8/3r4/8/K7 b - - 0 1", {1, 0, 63, 9, 19, 0, 0, 0, 0}},
      {"7k/8/8/8/8/3b4/8/K7 b - - 0 1", {1, 0, 63, 10, 19, 0, 0, 0, 0}},
      {"7k/8/8/8/8/3n4/8/K7 b - - 0 1", {1, 0, 63, 11, 19, 0, 0, 0, 0}},
      {"7k/8/8/8/8/3p4/8/K7 b - - 0 1", {1, 0, 63, 12, 19, 0, 0, 0, 0}},
      // Order: White's pieces, White's pawns, Black's pieces, Black's pawns.
      {"8/8/4k3/8/2N5/1P6/8/K2n4 w - - 0 1", {0, 0, 44, 5, 26, 6, 17, 11, 3}},
      {"8/8/8/4k3/3p4/8/8/KR6 b - - 0 1", {1, 0, 36, 3, 1, 12, 27, 0, 0}},
      {"8/3p4/8/4k3/8/8/P7/1K6 w - - 0 1", {0, 1, 36, 6, 8, 12, 51, 0, 0}},
  };
  check(egbb_load(recorder_dir.c_str(), 16u << 20), "egbb_load of the recorder for probing");
  Recorder r;
  if (!recorder_open(recorder_dir, r)) {
    check(false, "recorder library reopened");
    return;
  }
  // Rows with either side to move expect this same number, so the probe must pass the answer on
  // without changing its sign.
  r.set_answer(-1234);
  for (const ProbeCase& c : cases) {
    Board board;
    board_from_fen(board, c.fen);
    int score = 0;
    // The library's counter runs on across rows, so only the difference is checked.
    int calls = r.probe_calls();
    check(egbb_probe(board, score) && score == -1234, std::string("probe answers -1234 for ") + c.fen);
    check(r.probe_calls() == calls + 1, std::string("one library call for ") + c.fen);
    for (int i = 0; i < 9; i++) {
      check(r.probe_args()[i] == c.args[i], std::string("argument ") + std::to_string(i) + " for " + c.fen +
                                                ": got " + std::to_string(r.probe_args()[i]));
    }
  }
  Board board;
  board_from_fen(board, "7k/8/8/8/8/3Q4/8/K7 w - - 0 1");
  // 77 is a marker that must survive a probe without an answer.
  int score = 77;
  r.set_answer(EGBB_NO_ANSWER);
  check(!egbb_probe(board, score) && score == 77, "no answer leaves the score alone");
  platform_library_close(r.library);
}

}  // namespace

int main(int argc, char** argv) {
  // Code 2 tells a wrong call from failed checks, which give 1.
  if (argc != 3) {
    std::fprintf(stderr, "usage: egbb_loader_check RECORDER_DIR/ NO_PROBE_DIR/\n");
    return 2;
  }
  board_tables_init_squares();
  board_tables_init_pieces();
  board_tables_init_values();
  square_distance_init();
  attack_tables_init();
  board_tables_init_castling();
  castle_key_init();

  check_load(argv[1]);
  check_failed_loads(argv[1], argv[2]);
  check_probe_arguments(argv[1]);
  egbb_load("", 0);
  std::printf("egbb_loader_check: %d passed, %d failed\n", passed, failed);
  return failed == 0 ? 0 : 1;
}
