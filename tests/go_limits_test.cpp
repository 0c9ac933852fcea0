// The go command's parameters and the time and depth limits computed from them.
#include <gtest/gtest.h>

#include <string>

#include "shell/go.h"

namespace {

struct LimitCase {
  const char* line;
  int side;
  int search_time_option;
  int search_depth_option;
  bool clock_limited;
  double soft_time;
  double hard_time;
  bool depth_capped;
  int depth_cap;
  bool open_ended;
};

const LimitCase LIMIT_CASES[] = {
    // Clock only: 56 s available, a thirtieth of it, half of it as the hard limit.
    {"go wtime 60000 btime 60000", WHITE, 0, 0, true, 56.0 / 30, 28, false, 0, false},
    {"go wtime 60000 btime 60000 winc 1000 binc 1000", WHITE, 0, 0, true, 85.0 / 30, 42.5, false, 0, false},
    {"go wtime 10000 btime 10000 winc 2000 binc 2000 movestogo 5", WHITE, 0, 0, true, 3.3, 8.25, false, 0,
     false},
    // Black's own clock is the one that counts.
    {"go wtime 1000 btime 60000 winc 5000", BLACK, 0, 0, true, 56.0 / 30, 28, false, 0, false},
    // Up to 1052 ms nothing is left after the reserve; 1053 ms leaves a sliver.
    {"go wtime 1052", WHITE, 0, 0, true, 0, 0, false, 0, false},
    {"go wtime 1053", WHITE, 0, 0, true, 0.00035 / 30, 0.00035 / 2, false, 0, false},
    // A clock that ran over arrives negative: no time left, not an unlimited search.
    {"go wtime -40 btime 5000", WHITE, 0, 0, true, 0, 0, false, 0, false},
    {"go btime 5000", WHITE, 0, 0, false, 0, 0, false, 0, false},
    // movestogo above 30, or 0, counts as 30.
    {"go wtime 60000 movestogo 45", WHITE, 0, 0, true, 56.0 / 30, 28, false, 0, false},
    {"go wtime 60000 movestogo 0", WHITE, 0, 0, true, 56.0 / 30, 28, false, 0, false},
    // A negative increment counts as none.
    {"go wtime 60000 winc -500", WHITE, 0, 0, true, 56.0 / 30, 28, false, 0, false},
    // Fixed time: the hard limit is the time, the soft one five times it.
    {"go movetime 2000", WHITE, 0, 0, true, 10, 2, false, 0, false},
    {"go movetime 2000 wtime 60000", WHITE, 0, 0, true, 10, 2, false, 0, false},
    {"go movetime 2000 wtime 60000", WHITE, 3, 0, true, 15, 3, false, 0, false},
    {"go movetime -5", WHITE, 0, 0, true, 0, 0, false, 0, false},
    // Depth and mate limits.
    {"go depth 5", WHITE, 0, 0, false, 0, 0, true, 5, false},
    {"go mate 3", WHITE, 0, 0, false, 0, 0, true, 5, false},
    {"go depth 0", WHITE, 0, 0, false, 0, 0, true, 0, false},
    {"go mate 0", WHITE, 0, 0, false, 0, 0, true, -1, false},
    {"go depth 4 mate 3", WHITE, 0, 0, false, 0, 0, true, 4, false},
    {"go depth 3", WHITE, 0, 8, false, 0, 0, true, 8, false},
    {"go infinite", WHITE, 0, 8, false, 0, 0, true, 8, true},
    // Open-ended searches still carry their limits, for a later ponderhit.
    {"go infinite wtime 60000", WHITE, 0, 0, true, 56.0 / 30, 28, false, 0, true},
    {"go ponder wtime 60000 btime 60000", BLACK, 0, 0, true, 56.0 / 30, 28, false, 0, true},
    {"go infinite depth 3", WHITE, 0, 0, false, 0, 0, true, 3, true},
    {"go", WHITE, 0, 0, false, 0, 0, false, 0, false},
};

TEST(GoLimits, TimeAndDepthFromCommandAndOptions) {
  for (const LimitCase& c : LIMIT_CASES) {
    SCOPED_TRACE(c.line);
    GoParams params;
    go_params_read(c.line, params);
    GoLimits limits;
    go_limits_compute(params, c.side, GoOptions{c.search_time_option, c.search_depth_option, 1000}, limits);
    EXPECT_EQ(limits.clock_limited, c.clock_limited);
    EXPECT_NEAR(limits.soft_time, c.soft_time, 1e-9);
    EXPECT_NEAR(limits.hard_time, c.hard_time, 1e-9);
    EXPECT_EQ(limits.depth_capped, c.depth_capped);
    if (c.depth_capped) {
      EXPECT_EQ(limits.depth_cap, c.depth_cap);
    }
    EXPECT_EQ(limits.open_ended, c.open_ended);
  }
}

// The clock's reserve is the Move Overhead; the default of 1000 ms is the table above.
TEST(GoLimits, MoveOverheadIsTheClockReserve) {
  const struct {
    const char* line;
    int overhead_ms;
    double soft_time, hard_time;
  } cases[] = {
      {"go wtime 1000", 50, 0.9 / 30, 0.45},
      {"go wtime 1000 winc 10", 30, 1.21 / 30, 0.605},
      {"go wtime 2000 winc 20", 0, 2.48 / 30, 1.24},
      {"go wtime 4000", 5000, 0, 0},
      {"go wtime 1053", 1000, 0.00035 / 30, 0.00035 / 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    GoParams params;
    go_params_read(c.line, params);
    GoLimits limits;
    go_limits_compute(params, WHITE, GoOptions{0, 0, c.overhead_ms}, limits);
    EXPECT_TRUE(limits.clock_limited);
    EXPECT_NEAR(limits.soft_time, c.soft_time, 1e-9);
    EXPECT_NEAR(limits.hard_time, c.hard_time, 1e-9);
  }
}

TEST(GoLimits, NodeLimitOnlyAboveZero) {
  const struct {
    const char* line;
    uint64_t node_limit;
  } cases[] = {
      {"go nodes 99", 99},
      {"go nodes 1", 1},
      {"go nodes 0", 0},
      {"go nodes -5", 0},
      {"go nodes 99999999999 depth 3", 99999999999ULL},
      {"go depth 3", 0},
  };
  for (const auto& c : cases) {
    GoParams params;
    go_params_read(c.line, params);
    GoLimits limits;
    go_limits_compute(params, WHITE, GoOptions{0, 0, 1000}, limits);
    EXPECT_EQ(limits.node_limit, c.node_limit) << c.line;
  }
}

TEST(GoLimits, ParametersReadAsTokens) {
  GoParams p;
  go_params_read("go  wtime 1000 btime 2000  winc 10 binc 20 movestogo 7 movetime 5 depth 3 mate 2 nodes 99",
                 p);
  EXPECT_DOUBLE_EQ(p.white_time, 1.0);
  EXPECT_DOUBLE_EQ(p.black_time, 2.0);
  EXPECT_DOUBLE_EQ(p.white_increment, 0.01);
  EXPECT_DOUBLE_EQ(p.black_increment, 0.02);
  EXPECT_EQ(p.moves_to_go, 7);
  EXPECT_DOUBLE_EQ(p.move_time, 0.005);
  EXPECT_EQ(p.depth, 3);
  EXPECT_EQ(p.mate, 2);
  EXPECT_FALSE(p.infinite);
  EXPECT_FALSE(p.ponder);

  // searchmoves takes the words up to the next keyword; the last of a repeated keyword
  // wins; a malformed number reads as its leading digits, or 0.
  const char* line = "go searchmoves e2e4 d2d4 ponder depth 4 depth 9 infinite wtime 12abc btime x";
  go_params_read(line, p);
  EXPECT_TRUE(p.searchmoves);
  ASSERT_EQ(p.searchmove_count, 2);
  EXPECT_EQ(std::string(line + p.searchmove_tokens[1].start, p.searchmove_tokens[1].length), "d2d4");
  EXPECT_TRUE(p.ponder);
  EXPECT_TRUE(p.infinite);
  EXPECT_EQ(p.depth, 9);
  EXPECT_DOUBLE_EQ(p.white_time, 0.012);
  EXPECT_DOUBLE_EQ(p.black_time, 0.0);
  EXPECT_EQ(p.mate, -1);
  EXPECT_DOUBLE_EQ(p.move_time, -1);

  go_params_read("go depth 3 searchmoves", p);
  EXPECT_TRUE(p.searchmoves);
  EXPECT_EQ(p.searchmove_count, 0);
  go_params_read("go searchmoves x1 y2 movetime 5 z3", p);  // z3 after the keyword's number: skipped
  EXPECT_EQ(p.searchmove_count, 2);

  // Keywords are case-sensitive and a tab is part of a token.
  go_params_read("go Depth 3 depth\t4", p);
  EXPECT_EQ(p.depth, -1);
}

TEST(GoLimitsDeathTest, KeywordWithoutNumberIsFatal) {
  GoParams p;
  EXPECT_EXIT(go_params_read("go depth 3 wtime", p), testing::ExitedWithCode(1),
              "parse_go\\(\\): missing argument");
  EXPECT_EXIT(go_params_read("go nodes", p), testing::ExitedWithCode(1), "parse_go\\(\\): missing argument");
}

}  // namespace
