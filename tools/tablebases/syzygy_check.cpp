// Checks a set of Syzygy tables whole: "syzygy_check PATH", PATH a SyzygyPath value (folders
// separated by ':', by ';' on Windows). Every table file of the folders is read through the
// checked probing library: its header, its sizes against its length, every index entry and
// every block. Prints "NAME: OK" or "NAME: what is wrong" per file, a line per folder left
// out, and a summary; exits with 0 when all is sound, 1 otherwise, 2 on wrong use.
#include <chrono>
#include <cstdio>
#include <cstring>

#include "eval/syzygy.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: syzygy_check PATH\n");
    return 2;
  }
  if (!syzygy_built()) {
    std::fprintf(stderr, "syzygy_check: built without the probing library\n");
    return 2;
  }
  static int files = 0;
  const auto start = std::chrono::steady_clock::now();
  const int bad = syzygy_check(argv[1], [](const char* line) {
    std::printf("%s\n", line);
    // The lines of folders left out start "Syzygy: "; the others name a file.
    if (std::strncmp(line, "Syzygy: ", 8) != 0) ++files;
  });
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("%d files checked, %d files or folders with faults, %.2f s\n", files, bad, seconds);
  return bad == 0 ? 0 : 1;
}
