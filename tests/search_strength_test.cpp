// Strength levels: the level table and the choice of the line to play.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "search/records.h"
#include "search/strength.h"
#include "search/ttable.h"
#include "shell/shell.h"

namespace {

// Above this level a move that leaves a piece hanging must never be chosen: the margin
// stays below what such a move costs (a minor piece for a pawn scores about 180 below
// its rescue in a plain ending).
constexpr int SAFE_FROM_ELO = 1200;
constexpr int HANGING_PIECE_COST = 160;

TEST(StrengthLevels, BudgetRisesAndMarginFallsWithTheLevel) {
  StrengthLevel previous = strength_level(STRENGTH_ELO_MIN);
  EXPECT_GT(previous.nodes, 0u);
  for (int elo = STRENGTH_ELO_MIN + 10; elo <= STRENGTH_ELO_MAX; elo += 10) {
    SCOPED_TRACE(elo);
    StrengthLevel level = strength_level(elo);
    EXPECT_EQ(level.elo, elo);
    EXPECT_GE(level.nodes, previous.nodes);
    EXPECT_LE(level.margin, previous.margin);
    EXPECT_LE(level.lines, previous.lines);
    EXPECT_GE(level.lines, 1);
    EXPECT_GE(level.margin, 0);
    if (elo >= SAFE_FROM_ELO) {
      EXPECT_LT(level.margin, HANGING_PIECE_COST);
    }
    previous = level;
  }
}

TEST(StrengthLevels, OutOfRangeEloIsClamped) {
  EXPECT_EQ(strength_level(0).nodes, strength_level(STRENGTH_ELO_MIN).nodes);
  EXPECT_EQ(strength_level(-5000).margin, strength_level(STRENGTH_ELO_MIN).margin);
  EXPECT_EQ(strength_level(99999).nodes, strength_level(STRENGTH_ELO_MAX).nodes);
}

TEST(StrengthOptions, ListingAndReaderFollowTheLevelRange) {
  option_table_reset();
  testing::internal::CaptureStdout();
  option_print_all();
  const std::string listing = testing::internal::GetCapturedStdout();
  const std::string elo = "option name UCI_Elo type spin default " + std::to_string(STRENGTH_ELO_MIN) +
                          " min " + std::to_string(STRENGTH_ELO_MIN) + " max " +
                          std::to_string(STRENGTH_ELO_MAX) + "\n";
  EXPECT_NE(listing.find(elo), std::string::npos) << listing;

  const std::pair<const char*, int> cases[] = {{"1500", 1500},
                                               {"0", STRENGTH_ELO_MIN},
                                               {"-40", STRENGTH_ELO_MIN},
                                               {"99999", STRENGTH_ELO_MAX},
                                               {"x", STRENGTH_ELO_MIN}};
  for (const auto& [value, expected] : cases) {
    SCOPED_TRACE(value);
    option_assign("UCI_Elo", value);
    option_assign("UCI_LimitStrength", "false");
    EXPECT_EQ(option_strength_elo(), 0);
    option_assign("UCI_LimitStrength", "true");
    EXPECT_EQ(option_strength_elo(), expected);
  }
  option_table_reset();
}

// The fake generator: returns the draw set by the test and records the range asked for.
uint64_t next_draw = 0;
uint64_t asked_range = 0;
uint64_t fixed_uniform(uint64_t n) {
  asked_range = n;
  return next_draw;
}

struct PickCase {
  const char* what;
  std::vector<int> scores;
  std::vector<int> bounds;
  int margin;
  std::vector<uint64_t> weights;  // expected weight of each row
};

TEST(StrengthPick, RowsWeighByTheirDistanceInsideTheMargin) {
  const int X = TT_EXACT, U = TT_UPPER, L = TT_LOWER;
  const PickCase cases[] = {
      {"margin 0: only rows as good as the best", {40, 40, 10}, {X, X, X}, 0, {1, 1, 0}},
      {"the best row is the likeliest", {50, 49, 48, 47}, {X, X, X, X}, 2, {3, 2, 1, 0}},
      {"a row beyond the margin is never picked", {50, 48, -300}, {X, X, X}, 2, {3, 1, 0}},
      {"a fail-low row is never picked", {50, 50, 50}, {X, U, X}, 1, {2, 0, 2}},
      {"a fail-high row counts at its bound", {50, 49}, {X, L}, 1, {2, 1}},
      {"a decided ending is not traded for an ordinary score",
       {100, 90, -3500},
       {X, X, X},
       5000,
       {5001, 4991, 0}},
      {"one row", {-120}, {X}, 300, {1}},
  };
  for (const PickCase& c : cases) {
    SCOPED_TRACE(c.what);
    const int count = static_cast<int>(c.scores.size());
    uint64_t total = 0;
    for (uint64_t w : c.weights) total += w;
    // Each row owns the draws from the running sum of the weights before it, for its weight.
    uint64_t first = 0;
    for (int row = 0; row < count; row++) {
      SCOPED_TRACE(row);
      uint64_t weight = c.weights[static_cast<size_t>(row)];
      for (uint64_t draw : {first, first + weight - 1}) {
        if (weight == 0) break;
        next_draw = draw;
        asked_range = 0;
        EXPECT_EQ(strength_pick(c.scores.data(), c.bounds.data(), count, c.margin, fixed_uniform), row);
        if (count > 1) {
          EXPECT_EQ(asked_range, total);
        }
      }
      first += weight;
    }
  }
}

TEST(StrengthPick, MatesArePlayedAsFound) {
  // A slower mate chosen again and again could put the win off for ever.
  const int scores[] = {29990, 29980, 50};
  const int bounds[] = {TT_EXACT, TT_EXACT, TT_EXACT};
  for (uint64_t draw : {0, 5, 100}) {
    next_draw = draw;
    EXPECT_EQ(strength_pick(scores, bounds, 3, 100000, fixed_uniform), 0);
  }
}

}  // namespace
