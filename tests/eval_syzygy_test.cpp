// Syzygy glue: table scores against the other score bands at every height, rank outcomes,
// and, with the probing library built in, WDL probes and root ranks from the test tables.
#include <gtest/gtest.h>

#include "board_test_support.h"
#include "eval/syzygy.h"
#include "search/records.h"
#include "search/tree.h"

namespace {

TEST(SyzygyScores, WinsStayBetweenEvaluationAndMateAtEveryHeight) {
  for (int height = 0; height <= MAX_HEIGHT; height++) {
    const int win = syzygy_score(SYZYGY_WIN, height, true);
    EXPECT_GT(win, SCORE_DECIDED) << height;
    EXPECT_LE(win, SCORE_MATE_BOUND) << height;
    EXPECT_EQ(syzygy_score(SYZYGY_LOSS, height, true), -win);
    // Stored height-independent and within 16 bits, read back the same at any height.
    const int stored = score_to_table(win, height);
    EXPECT_EQ(stored, SYZYGY_WIN_SCORE);
    EXPECT_EQ(score_from_table(stored, height), win);
    EXPECT_EQ(score_from_table(score_to_table(-win, height), height), -win);
  }
  // A shorter way to the win scores higher.
  EXPECT_GT(syzygy_score(SYZYGY_WIN, 3, true), syzygy_score(SYZYGY_WIN, 5, true));
}

TEST(SyzygyScores, FiftyMoveDrawsByTheRule) {
  struct Case {
    int wdl;
    bool rule50;
    int score;
  } cases[] = {
      {SYZYGY_DRAW, true, 0},
      {SYZYGY_DRAW, false, 0},
      {SYZYGY_CURSED_WIN, true, 0},
      {SYZYGY_BLESSED_LOSS, true, 0},
      {SYZYGY_CURSED_WIN, false, SYZYGY_CURSED_SCORE},
      {SYZYGY_BLESSED_LOSS, false, -SYZYGY_CURSED_SCORE},
  };
  for (const Case& c : cases)
    EXPECT_EQ(syzygy_score(c.wdl, 7, c.rule50), c.score) << c.wdl << " " << c.rule50;
  EXPECT_LT(SYZYGY_CURSED_SCORE, SCORE_DECIDED);
}

TEST(SyzygyScores, RanksGiveTheOutcomeKept) {
  struct Case {
    int rank;
    bool rule50;
    int wdl;
  } cases[] = {
      {1000, true, SYZYGY_WIN},          {900, true, SYZYGY_WIN},   {899, true, SYZYGY_CURSED_WIN},
      {1, true, SYZYGY_CURSED_WIN},      {0, true, SYZYGY_DRAW},    {-1, true, SYZYGY_BLESSED_LOSS},
      {-899, true, SYZYGY_BLESSED_LOSS}, {-900, true, SYZYGY_LOSS}, {-1000, true, SYZYGY_LOSS},
      {895, false, SYZYGY_WIN},          {0, false, SYZYGY_DRAW},   {-895, false, SYZYGY_LOSS},
  };
  for (const Case& c : cases)
    EXPECT_EQ(syzygy_rank_wdl(c.rank, c.rule50), c.wdl) << c.rank << " " << c.rule50;
}

class SyzygyTables : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!syzygy_built()) GTEST_SKIP() << "built without the probing library";
    board_test_init();
    const SyzygyLoad load = syzygy_load(TEST_DATA_DIR "/syzygy", nullptr);
    ASSERT_EQ(load.wdl_tables, 10);
    ASSERT_EQ(load.largest, 5);
  }
  void TearDown() override {
    if (syzygy_built()) syzygy_load("<empty>", nullptr);
  }
};

TEST_F(SyzygyTables, WdlOfTheSideToMove) {
  struct Case {
    const char* fen;
    int wdl;
  } cases[] = {
      {"8/8/3k4/8/8/8/1P6/K7 w - - 0 1", SYZYGY_WIN},
      {"8/8/8/8/8/8/8/3QK2k b - - 0 1", SYZYGY_LOSS},
      {"8/4k3/8/4P3/4K3/8/8/8 b - - 0 1", SYZYGY_DRAW},
      {"3K3k/6R1/8/8/3B4/8/3r4/8 w - - 0 1", SYZYGY_CURSED_WIN},
      // Only the en passant capture wins; without the right the pawns draw.
      {"8/1K6/8/1Pp5/8/4k3/8/8 w - c6 0 1", SYZYGY_WIN},
      {"8/1K6/8/1Pp5/8/4k3/8/8 w - - 0 1", SYZYGY_DRAW},
  };
  for (const Case& c : cases) {
    int wdl = -1;
    EXPECT_TRUE(syzygy_probe_wdl(*board_from(c.fen), wdl)) << c.fen;
    EXPECT_EQ(wdl, c.wdl) << c.fen;
  }
  // No table for six men, none for KQvKQ here (and no capture that decides it).
  int wdl;
  EXPECT_FALSE(syzygy_probe_wdl(*board_from("8/8/3k4/8/8/8/1PP3q1/K6Q w - - 0 1"), wdl));
  EXPECT_FALSE(syzygy_probe_wdl(*board_from("3q4/8/3k4/8/8/8/8/K6Q w - - 0 1"), wdl));
}

TEST_F(SyzygyTables, RootRanksSetTheWinningUnderPromotionApart) {
  auto board = board_from("8/k1P5/8/K7/8/8/8/8 w - - 0 1");
  MoveList legal;
  movegen_legal(*board, legal);
  int ranks[MOVE_LIST_CAPACITY];
  ASSERT_TRUE(syzygy_rank_root(*board, true, legal.moves, legal.count, ranks));
  for (int i = 0; i < legal.count; i++) {
    const bool rook = legal.moves[i] == (move_make(50, 58) | MOVE_PROMOTE_ROOK);
    EXPECT_EQ(syzygy_rank_wdl(ranks[i], true), rook ? SYZYGY_WIN : SYZYGY_DRAW) << move_text(legal.moves[i]);
  }
  // Castling rights: the tables do not answer.
  auto castling = board_from("4k3/8/8/8/8/8/4P3/4K2R w K - 0 1");
  movegen_legal(*castling, legal);
  EXPECT_FALSE(syzygy_rank_root(*castling, true, legal.moves, legal.count, ranks));
}

}  // namespace
