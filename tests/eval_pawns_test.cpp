// Pawn structure: scores and flags of the pawn entry, and the rank-mask tables.
#include <gtest/gtest.h>

#include "tests/eval_test_support.h"

namespace {

struct PawnCase {
  const char* fen;
  int opening, endgame;
  int rank2_white, rank2_black;
  int passed_white, passed_black;
  int lone_white, lone_black;
};

const PawnCase PAWN_CASES[] = {
    // Symmetric start: nothing passed, both sides still on their second rank.
    {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 0, 0, 1, 1, 0, 0, 0, 0},
    // a2+a3: a3 doubled, isolated, open, passed (-10-20 / -20-20, attacks b4 4);
    // a2 isolated behind it (-10 / -20, attacks b3 2). Lone file square a3 = 0x64.
    {"4k3/8/8/8/8/P7/P7/4K3 w - - 0 1", -34, -60, 1, 0, 1, 0, 0x64, 0},
    // Black e5: its fourth rank; attacks d4 and f4 worth 10 and 6 from Black's side.
    {"4k3/8/8/4p3/8/8/8/4K3 w - - 0 1", 4, 20, 0, 0, 0, 0x10, 0, 0x78},
    // Both pawns cover d4: White's 7 counts (7 + 1) / 2 = 4, Black's 10 counts 5.
    {"4k3/8/8/4p3/8/2P5/8/4K3 w - - 0 1", -3, 0, 0, 0, 0x04, 0x10, 0x66, 0x78},
    // c6 a candidate on its sixth (35 / 70) backed by the passed b5; d7 isolated, and
    // each side's attack on c6 counts half.
    {"4k3/3p4/2P5/1P6/8/8/8/4K3 w - - 0 1", 98, 90, 0, 1, 0x02, 0, 0, 0},
    // e4 with d3 and f3 behind it: nobody backward.
    {"4k3/8/8/8/4P3/3P1P2/8/4K3 w - - 0 1", 39, 0, 0, 0, 0x38, 0, 0, 0},
    // e3 cannot join d4 because f5 guards e4: backward on an open file (-16 / -10).
    {"4k3/8/8/5p2/3P4/4P3/8/4K3 w - - 0 1", 17, 10, 0, 0, 0x08, 0, 0, 0},
};

TEST(EvalPawns, ScoresAndFlags) {
  for (const PawnCase& c : PAWN_CASES) {
    SCOPED_TRACE(c.fen);
    const PawnCacheEntry e = pawn_compute(board_of(c.fen));
    EXPECT_EQ(e.score_opening, c.opening);
    EXPECT_EQ(e.score_endgame, c.endgame);
    EXPECT_EQ(e.rank2_pawn[WHITE], c.rank2_white);
    EXPECT_EQ(e.rank2_pawn[BLACK], c.rank2_black);
    EXPECT_EQ(e.passed_files[WHITE], c.passed_white);
    EXPECT_EQ(e.passed_files[BLACK], c.passed_black);
    EXPECT_EQ(e.lone_file_square[WHITE], c.lone_white);
    EXPECT_EQ(e.lone_file_square[BLACK], c.lone_black);
  }
}

TEST(EvalPawns, RankMaskAndBitTables) {
  eval_test_init();
  EXPECT_EQ(rank_bit[1], 0x01);
  EXPECT_EQ(ranks_behind[3], 0x03);
  EXPECT_EQ(ranks_up_to[3], 0x07);
  EXPECT_EQ(ranks_ahead[3], 0xF8);
  EXPECT_EQ(ranks_from[3], 0xFC);
  EXPECT_EQ(next_rank[8], 0x00);
  EXPECT_EQ(next_two_ranks[7], 0x80);
  EXPECT_EQ(next_three_ranks[2], 0x1C);
  EXPECT_EQ(lowest_rank[0], 8);
  EXPECT_EQ(highest_rank[0], 1);
  EXPECT_EQ(lowest_rank[0x24], 3);
  EXPECT_EQ(highest_rank[0x24], 6);
  EXPECT_EQ(bit_count[0xF1], 5);
  EXPECT_EQ(bits_reversed[0x01], 0x80);
  EXPECT_EQ(bits_reversed[0x06], 0x60);
  const int factors[9] = {0, 0, 0, 0, 26, 77, 154, 256, 0};
  for (int r = 0; r < 9; r++) EXPECT_EQ(pawn_rank_factor[r], factors[r]) << r;
}

}  // namespace
