// Perft counts of the reference suite: every position at every listed depth. The
// deepest counts run only with SORRELWICK_PERFT_DEEP set (the slow CTest entry).
#include <gtest/gtest.h>

#include <cstdlib>

#include "board_test_support.h"

namespace {

// The work of a depth is about the count of the depth before it (the last ply is
// counted from the move list); depths whose previous count is above this run slow.
constexpr uint64_t NORMAL_RUN_WORK_LIMIT = 100000;

bool perft_is_slow(const PerftCase& entry, size_t index) {
  return index > 0 && entry.depths[index - 1].second > NORMAL_RUN_WORK_LIMIT;
}

std::vector<PerftCase> perft_suite() { return perft_cases_read(TEST_DATA_DIR "/perft.epd"); }

class BoardPerft : public testing::TestWithParam<PerftCase> {};

TEST_P(BoardPerft, CountsUpToNormalLimit) {
  const PerftCase& entry = GetParam();
  auto board = board_from(entry.fen.c_str());
  for (size_t i = 0; i < entry.depths.size(); ++i) {
    if (perft_is_slow(entry, i)) continue;
    EXPECT_EQ(perft_count(*board, entry.depths[i].first), entry.depths[i].second)
        << "depth " << entry.depths[i].first;
  }
  EXPECT_TRUE(board_is_ok(*board));
}

INSTANTIATE_TEST_SUITE_P(Suite, BoardPerft, testing::ValuesIn(perft_suite()),
                         [](const testing::TestParamInfo<PerftCase>& param) {
                           return "Position" + std::to_string(param.index + 1);
                         });

TEST(BoardPerftDeep, CountsAboveNormalLimit) {
  if (std::getenv("SORRELWICK_PERFT_DEEP") == nullptr) GTEST_SKIP() << "slow run only";
  for (const PerftCase& entry : perft_suite()) {
    auto board = board_from(entry.fen.c_str());
    for (size_t i = 0; i < entry.depths.size(); ++i) {
      if (!perft_is_slow(entry, i)) continue;
      EXPECT_EQ(perft_count(*board, entry.depths[i].first), entry.depths[i].second)
          << entry.fen << " depth " << entry.depths[i].first;
    }
  }
}

TEST(BoardPerft, DivideListsRootMovesInLegalOrder) {
  auto board = board_from("4k3/8/8/8/8/8/4P3/4K3 w - - 0 1");
  testing::internal::CaptureStdout();
  const uint64_t total = perft_divide(*board, 2);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(total, perft_count(*board, 2));
  MoveList legal;
  movegen_legal(*board, legal);
  std::string expected;
  for (int i = 0; i < legal.count; ++i) {
    UndoRecord undo;
    board_play_move(*board, legal.moves[i], undo);
    expected += move_text(legal.moves[i]) + ": " + std::to_string(perft_count(*board, 1)) + "\n";
    board_take_back(*board, undo, legal.moves[i]);
  }
  expected += "\nNodes searched: " + std::to_string(total) + "\n";
  EXPECT_EQ(out, expected);
}

}  // namespace
