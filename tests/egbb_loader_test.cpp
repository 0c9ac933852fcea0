// The bitbase loader against the recording stand-in library: file name, exports,
// the load call and the probe's argument order and piece numbering.
#include <gtest/gtest.h>

#include <string>

#include "board/board.h"
#include "eval/egbb.h"
#include "platform/platform.h"
#include "shell/shell.h"

namespace {

// The recorder's read-back functions, found by name, together with the handle they came from.
// Whoever calls recorder_open must close library. The arrays and the string they return live
// inside the library, so they have to be read before that.
struct Recorder {
  void* library = nullptr;
  const char* (*directory)() = nullptr;
  // Two numbers: the cache size in bytes, then the load options.
  const int* (*load_args)() = nullptr;
  // Nine numbers: side to move, white king, black king, then three pairs of piece and square.
  const int* (*probe_args)() = nullptr;
  int (*load_calls)() = nullptr;
  int (*probe_calls)() = nullptr;
  void (*set_answer)(int) = nullptr;
};

// A second handle on the library egbb_load opened: the same loaded copy, so its records.
Recorder recorder_open() {
  Recorder r;
  // The directory and the file name are joined without a separator, so EGBB_RECORDER_DIR has to
  // end in one.
  r.library = platform_library_open((std::string(EGBB_RECORDER_DIR) + PLATFORM_EGBB_LIBRARY_NAME).c_str());
  // EXPECT and not ASSERT, because a fatal assertion cannot be used in a function that returns a
  // value.
  EXPECT_NE(r.library, nullptr);
  // The lookup knows nothing of types, so each cast must match the signature in egbb_recorder.cpp
  // by hand.
  r.directory = reinterpret_cast<const char* (*)()>(platform_library_symbol(r.library, "recorder_directory"));
  r.load_args = reinterpret_cast<const int* (*)()>(platform_library_symbol(r.library, "recorder_load_args"));
  r.probe_args =
      reinterpret_cast<const int* (*)()>(platform_library_symbol(r.library, "recorder_probe_args"));
  r.load_calls = reinterpret_cast<int (*)()>(platform_library_symbol(r.library, "recorder_load_calls"));
  r.probe_calls = reinterpret_cast<int (*)()>(platform_library_symbol(r.library, "recorder_probe_calls"));
  r.set_answer = reinterpret_cast<void (*)(int)>(platform_library_symbol(r.library, "recorder_set_answer"));
  return r;
}

class EgbbLoaderTest : public testing::Test {
 protected:
  // Runs once, before the first test of the suite sets up a board.
  static void SetUpTestSuite() { shell_tables_init(); }
  void TearDown() override { egbb_load("/nonexistent-directory/", 0); }  // nothing stays loaded
};

TEST_F(EgbbLoaderTest, LoadsLibraryFromDirectoryAndCallsLoadOnce) {
  ASSERT_TRUE(egbb_load(EGBB_RECORDER_DIR, 24u << 20));
  Recorder r = recorder_open();
  // The counter lives in the library and starts at zero when it is loaded. A handle left open by
  // another test could keep the old copy and its count, which is why the tests close theirs.
  EXPECT_EQ(r.load_calls(), 1);
  EXPECT_STREQ(r.directory(), EGBB_RECORDER_DIR);
  // The cache size is passed on in bytes: 24 << 20 is 25165824.
  EXPECT_EQ(r.load_args()[0], 24 << 20);
  EXPECT_EQ(r.load_args()[1], 1);
  platform_library_close(r.library);
}

TEST_F(EgbbLoaderTest, FailedLoadsLeaveNothingToProbe) {
  Board board;
  // Only three men, so a refused probe below cannot be put down to the number of pieces.
  board_from_fen(board, "7k/8/8/8/8/8/8/KQ6 w - - 0 1");
  int score = 0;
  // Each failing load releases the library loaded before it.
  std::string too_long(256 - std::string(PLATFORM_EGBB_LIBRARY_NAME).size(), 'x');
  // Three ways to fail: no such directory, a library without the probe export, and a path that is
  // too long. The last comes to 256 characters for too_long and the library name together, plus
  // the slash, which makes 257.
  for (const std::string& directory :
       {std::string("/nonexistent-directory/"), std::string(EGBB_NO_PROBE_DIR), too_long + "/"}) {
    SCOPED_TRACE(directory);
    // A working library is loaded again for each case, so that the failing load has something to
    // release.
    ASSERT_TRUE(egbb_load(EGBB_RECORDER_DIR, 16u << 20));
    EXPECT_FALSE(egbb_load(directory.c_str(), 16u << 20));
    EXPECT_FALSE(egbb_probe(board, score));
  }
}

// The position and the nine arguments expected for it. Pairs without a man are zero.
struct ProbeCase {
  const char* fen;
  int args[9];
};

TEST_F(EgbbLoaderTest, ProbeArgumentsFollowTheLibraryConvention) {
  // Squares count from a1 = 0, and a black man's number is the white one's plus 6. In
  // "8/8/4k3/8/2N5/1P6/8/K2n4" the black king on e6 is 44, followed by knight 5 on c4 (26), pawn 6
  // on b3 (17) and black knight 11 on d1 (3).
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
  ASSERT_TRUE(egbb_load(EGBB_RECORDER_DIR, 16u << 20));
  Recorder r = recorder_open();
  // The same answer is expected back with White and with Black to move, so the loader must not
  // change its sign.
  r.set_answer(-1234);
  for (const ProbeCase& c : cases) {
    SCOPED_TRACE(c.fen);
    Board board;
    board_from_fen(board, c.fen);
    int score = 0;
    int calls = r.probe_calls();
    EXPECT_TRUE(egbb_probe(board, score));
    EXPECT_EQ(score, -1234);
    // Fatal, because without a new call the arguments compared below would be those of the case
    // before.
    ASSERT_EQ(r.probe_calls(), calls + 1);
    for (int i = 0; i < 9; i++) EXPECT_EQ(r.probe_args()[i], c.args[i]) << "argument " << i;
  }
  platform_library_close(r.library);
}

TEST_F(EgbbLoaderTest, NoAnswerAndTooManyMen) {
  ASSERT_TRUE(egbb_load(EGBB_RECORDER_DIR, 16u << 20));
  Recorder r = recorder_open();
  Board board;
  // A marker value: a probe without an answer must leave the caller's score alone.
  int score = 77;
  board_from_fen(board, "7k/8/8/8/8/3Q4/8/K7 w - - 0 1");
  r.set_answer(EGBB_NO_ANSWER);
  EXPECT_FALSE(egbb_probe(board, score));
  EXPECT_EQ(score, 77);
  // Six men never reach the library.
  board_from_fen(board, "7k/8/8/8/8/1PPQP3/8/K7 w - - 0 1");
  int calls = r.probe_calls();
  // Replaces the no-answer value, so that the refusal below cannot come from it.
  r.set_answer(5);
  EXPECT_FALSE(egbb_probe(board, score));
  EXPECT_EQ(r.probe_calls(), calls);
  platform_library_close(r.library);
}

}  // namespace
