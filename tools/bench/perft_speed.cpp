// Perft from the library: "perft_speed <depth> [FEN [960]]" prints the node count, the time
// and the speed (960 reads the FEN as Chess960); "perft_speed suite <epd> [max nodes] [960]"
// checks every listed depth.
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "board/board.h"
#include "eval/pst.h"
#include "shell/shell.h"

// Counts perft nodes either for one position, with the time and speed, or for the depths listed in
// a suite file, compared with the counts given there. main builds the tables before anything else,
// and both modes then set up the one file-level board from a FEN before each count. The exit code
// is 0 on success, 1 when a suite count differs, and 2 for wrong usage or a suite that cannot be
// opened.
static void tables_init() {
  shell_tables_init();
  pst_build();
}

static Board board;

static int run_suite(const char* path, uint64_t max_nodes, bool chess960) {
  FILE* file = std::fopen(path, "r");
  if (file == nullptr) {
    std::perror(path);
    return 2;
  }
  char line[1024];
  int failures = 0;
  while (std::fgets(line, sizeof line, file) != nullptr) {
    std::string text(line);
    const size_t semi = text.find(';');
    if (semi == std::string::npos) continue;
    const std::string fen = text.substr(0, semi);
    size_t at = semi;
    // For "FEN ;D1 20 ;D2 400" the first ';' ends the FEN, and each ";D" gives a depth and, after
    // the next space, its count.
    while ((at = text.find(";D", at)) != std::string::npos) {
      const int depth = std::atoi(text.c_str() + at + 2);
      const uint64_t expected = std::strtoull(text.c_str() + text.find(' ', at) + 1, nullptr, 10);
      at += 2;
      if (expected > max_nodes) continue;
      board_from_fen(board, fen.c_str(), chess960);
      const uint64_t nodes = perft_count(board, depth);
      if (nodes != expected) {
        std::printf("FAIL %s depth %d: %" PRIu64 " expected %" PRIu64 "\n", fen.c_str(), depth, nodes,
                    expected);
        failures++;
      }
    }
  }
  std::fclose(file);
  std::printf("%d failures\n", failures);
  return failures ? 1 : 0;
}

int main(int argc, char** argv) {
  tables_init();
  if (argc >= 3 && std::strcmp(argv[1], "suite") == 0) {
    const bool chess960 = argc >= 5 && std::strcmp(argv[4], "960") == 0;
    // Without a limit no depth is skipped. "960" is looked for only after the node limit, so a
    // Chess960 suite needs both.
    return run_suite(argv[2], argc >= 4 ? std::strtoull(argv[3], nullptr, 10) : UINT64_MAX, chess960);
  }
  if (argc < 2) {
    std::fprintf(stderr,
                 "usage: perft_speed <depth> [FEN [960]] | perft_speed suite <epd> [max nodes] [960]\n");
    return 2;
  }
  const int depth = std::atoi(argv[1]);
  board_from_fen(board, argc >= 3 ? argv[2] : START_FEN, argc >= 4 && std::strcmp(argv[3], "960") == 0);
  const auto start = std::chrono::steady_clock::now();
  const uint64_t nodes = perft_count(board, depth);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("nodes %" PRIu64 " time %.3f nps %.0f\n", nodes, seconds, nodes / seconds);
  return 0;
}
