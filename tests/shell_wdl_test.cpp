// The win/draw/loss model: per-mille sums, symmetry, monotony and the certain results.
#include <gtest/gtest.h>

#include "board_test_support.h"
#include "shell/wdl.h"

namespace {

// Checks the model that turns a score and a material count into win, draw and loss shares of a
// thousand. Two tests sweep scores over these counts, which run from bare kings at 0 past the full
// starting set at 78. The others pin the results that must be certain and the way material is
// counted from a board. wdl_from_score is used only up to SCORE_DECIDED either way, while
// wdl_from_any_score also takes mates and decided endings.
constexpr int MATERIALS[] = {0, 4, 10, 20, 30, 40, 50, 58, 66, 78, 90};

// Scores from -399 to 399 advance by 1 and the rest by 37, which keeps the sweep short.
TEST(WdlModel, SumsToOneThousandAndMirrorsTheScore) {
  for (int material : MATERIALS)
    for (int score = -SCORE_MATE; score <= SCORE_MATE; score += score > -400 && score < 400 ? 1 : 37) {
      const WinDrawLoss wdl = wdl_from_any_score(score, material);
      const WinDrawLoss mirror = wdl_from_any_score(-score, material);
      ASSERT_EQ(wdl.win + wdl.draw + wdl.loss, 1000) << score << " at " << material;
      ASSERT_TRUE(wdl.win >= 0 && wdl.draw >= 0 && wdl.loss >= 0) << score << " at " << material;
      // The comparison is exact, so rounding must treat both sides alike.
      ASSERT_EQ(wdl.win, mirror.loss) << score << " at " << material;
      ASSERT_EQ(wdl.draw, mirror.draw) << score << " at " << material;
    }
}

TEST(WdlModel, WinRisesWithTheScoreAtEveryMaterial) {
  for (int material : MATERIALS) {
    WinDrawLoss previous = wdl_from_score(-SCORE_DECIDED, material);
    for (int score = -SCORE_DECIDED + 1; score <= SCORE_DECIDED; score++) {
      const WinDrawLoss wdl = wdl_from_score(score, material);
      // Equal neighbours are allowed, since shares in whole thousandths cannot change at each
      // single score.
      ASSERT_GE(wdl.win, previous.win) << score << " at " << material;
      ASSERT_LE(wdl.loss, previous.loss) << score << " at " << material;
      previous = wdl;
    }
    // Not flat: a pawn and a half up is a clear favourite, level is mostly not a win.
    EXPECT_GT(wdl_from_score(150, material).win, wdl_from_score(0, material).win) << material;
    EXPECT_LT(wdl_from_score(0, material).win, 500) << material;
  }
}

TEST(WdlModel, MatesAndDecidedEndingsAreCertain) {
  struct Case {
    int score;
    WinDrawLoss expected;
  };
  // SCORE_DECIDED + 1 is the first certain score; SCORE_DECIDED itself still belongs to the curve.
  const Case cases[] = {
      {SCORE_MATE - 1, {1000, 0, 0}},       {-SCORE_MATE + 2, {0, 0, 1000}},
      {SCORE_MATE_BOUND + 1, {1000, 0, 0}}, {SCORE_MATE_BOUND, {1000, 0, 0}},
      {SCORE_DECIDED + 1, {1000, 0, 0}},    {-SCORE_DECIDED - 1, {0, 0, 1000}},
      {-SCORE_MATE_BOUND, {0, 0, 1000}},
  };
  for (const Case& c : cases)
    for (int material : MATERIALS) {
      const WinDrawLoss wdl = wdl_from_any_score(c.score, material);
      EXPECT_EQ(wdl.win, c.expected.win) << c.score << " at " << material;
      // The draw share needs no check of its own: shares add up to 1000, so a win or loss of 1000
      // leaves none.
      EXPECT_EQ(wdl.loss, c.expected.loss) << c.score << " at " << material;
    }
}

TEST(WdlModel, MaterialCountsBothSides) {
  struct Case {
    const char* fen;
    int material;
  };
  // Pawns count 1, knights and bishops 3, rooks 5, queens 9 and kings nothing. The starting
  // position has 8 + 6 + 6 + 10 + 9 = 39 a side, so 78.
  const Case cases[] = {
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 78},
      {"8/8/4k3/8/3b4/3NK3/8/8 w - - 0 1", 6},
      {"4k3/8/8/8/8/8/4P3/4K3 b - - 0 1", 1},
      {"3qk3/8/8/8/8/8/8/R3K3 w - - 0 1", 14},
  };
  for (const Case& c : cases) EXPECT_EQ(wdl_material(*board_from(c.fen)), c.material) << c.fen;
}

}  // namespace
