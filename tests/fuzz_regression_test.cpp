// Inputs the fuzz targets (tests/fuzz) found faults with, replayed through the same
// entry points: the go parser, and the engine itself reading the input on standard
// input. Under the sanitizer build these fail on the faults the fuzzers saw.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "shell/go.h"

namespace {

struct EngineRun {
  int exit_code;
  std::string output;
  std::string errors;
};

std::string file_text(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// The engine binary with `input` as its whole standard input.
EngineRun engine_run(const std::string& input) {
  char directory[] = "/tmp/sorrelwick-fuzz-regression-XXXXXX";
  if (mkdtemp(directory) == nullptr) return {-1, "", "mkdtemp failed"};
  const std::string base = directory;
  {
    std::ofstream file(base + "/input", std::ios::binary);
    file << input;
  }
  const std::string command =
      "cd '" + base + "' && " ENGINE_RUNNER "'" ENGINE_BINARY "' <input >output 2>errors";
  const int status = std::system(command.c_str());
  EngineRun run{WIFEXITED(status) ? WEXITSTATUS(status) : -1, file_text(base + "/output"),
                file_text(base + "/errors")};
  for (const char* name : {"/input", "/output", "/errors"}) unlink((base + name).c_str());
  rmdir(directory);
  return run;
}

// "go mate N" doubles N into a depth: past 2^30 moves that overflowed an int.
TEST(FuzzRegressionTest, HugeMateDistanceCapsTheDepthWithoutOverflow) {
  for (const char* line : {"go mate 99999999999", "go mate 2147483647", "go mate 1073741824"}) {
    GoParams params;
    go_params_read(line, params);
    GoLimits limits;
    go_limits_compute(params, WHITE, GoOptions{0, 0, 1000}, limits);
    EXPECT_TRUE(limits.depth_capped) << line;
    EXPECT_EQ(limits.depth_cap, INT_MAX) << line;
  }
  GoParams params;
  go_params_read("go mate 1073741823", params);
  GoLimits limits;
  go_limits_compute(params, WHITE, GoOptions{0, 0, 1000}, limits);
  EXPECT_EQ(limits.depth_cap, 2147483645);

  const EngineRun run = engine_run(
      "setoption name OwnBook value false\nposition startpos\ngo mate 99999999999\nisready\nstop\nquit\n");
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.errors, "");
  EXPECT_NE(run.output.find("\nbestmove "), std::string::npos) << run.output;
}

}  // namespace
