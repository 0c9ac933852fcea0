// Start-up tables, attack queries and the piece-square values.
#include <gtest/gtest.h>

#include <bit>
#include <random>

#include "board/internal.h"
#include "board_test_support.h"

namespace {

// Pins the start-up tables, the attack queries and the piece-square values to hand-worked numbers,
// and checks the fast bit and line lookups against slower references. The board is a 256-cell
// array 16 cells wide with a1 at 0x44 and h8 at 0xBB, so a step of 16 is one rank and a step of 1
// is one file. Tests that read tables directly call board_test_init first, while those that build
// a board get the same set-up through board_from. The random inputs come from fixed seeds, so a
// failure repeats.
TEST(BoardTables, SquaresPiecesAndMasks) {
  board_test_init();
  EXPECT_EQ(square_of_index[0], 0x44);
  EXPECT_EQ(square_of_index[63], 0xBB);
  int real = 0;
  for (int sq = 0; sq < 256; ++sq) real += index_of_square[sq] >= 0;
  EXPECT_EQ(real, 64);
  EXPECT_EQ(index_of_square[0x43], -1);
  // The longest knight step down from a1, 68 - 33 = 35, is still a valid index, so such a step
  // from the lowest square needs no bounds check.
  EXPECT_EQ(SQ_A1 - 33, 35);
  // Border cells carry neither side's flag, so a test for an own or enemy piece fails there
  // without a separate edge test.
  EXPECT_EQ(OFFBOARD & side_flag(WHITE), 0);
  EXPECT_EQ(OFFBOARD & side_flag(BLACK), 0);
  EXPECT_EQ(piece_value[WHITE_KING], 10000);
  EXPECT_EQ(piece_value[EMPTY], 0);
  EXPECT_EQ(piece_value[OFFBOARD], 0);
  EXPECT_EQ(piece_value[3], -1);
  EXPECT_EQ(kind_of_piece[BLACK_QUEEN], KIND_BLACK_QUEEN);
  EXPECT_EQ(type_of_piece[BLACK_QUEEN], TYPE_QUEEN);
  // The masks hold the castling bits that survive: 12 is binary 1100 and drops both White rights,
  // 14 drops one bit for h1, and 7 drops the top bit for a8.
  EXPECT_EQ(castle_keep_mask[SQ_E1], 12);
  EXPECT_EQ(castle_keep_mask[SQ_H1], 14);
  EXPECT_EQ(castle_keep_mask[SQ_A8], 7);
  // c8 and c1 count one each and 0x54, which is a2, counts nothing, so the table serves both
  // colours' last ranks.
  EXPECT_EQ(on_last_rank[SQ_C8] + on_last_rank[SQ_C1] + on_last_rank[0x54], 2);
  EXPECT_EQ(delta_attackers(17), WHITE_PAWN_FLAG | BISHOP_FLAG | KING_FLAG);
  // -31 is a knight's jump, two ranks down and one file right. It is its own step, but no line
  // joins the squares, hence the 0 below; -48 is three ranks down and gives the line step -16.
  EXPECT_EQ(delta_step(-31), -31);
  EXPECT_EQ(delta_line_step(-31), 0);
  EXPECT_EQ(delta_line_step(-48), -16);
  EXPECT_EQ(square_distance(SQ_A1, SQ_H8), 7);
  // A difference of 8 would mean eight files apart, which no two real squares are, so the entry
  // holds -1.
  EXPECT_EQ(square_distance_table[8 + DELTA_OFFSET], -1);
  // A knight on b1 near a king on d3 reaches d2 with +18 and c3 with +33.
  EXPECT_EQ(king_zone_steps[0][34 + DELTA_OFFSET][0], 18);
  EXPECT_EQ(king_zone_steps[0][34 + DELTA_OFFSET][1], 33);
  // The third knight target, a3, does not touch the king on d3, so the list ends here with a zero.
  EXPECT_EQ(king_zone_steps[0][34 + DELTA_OFFSET][2], 0);
}

TEST(BoardTables, SquareCountMatchesTheLibrary) {
  uint64_t set = 0x9E3779B97F4A7C15ull;
  // The empty set, the full set and the two end bits are cases the random sets below are unlikely
  // to reach.
  for (SquareSet edge : {SquareSet{0}, ~SquareSet{0}, square_bit(0), square_bit(63)})
    EXPECT_EQ(square_count(edge), std::popcount(edge));
  for (int i = 0; i < 1000; i++) {
    // Xorshift step: a nonzero state never becomes zero, so the sequence cannot get stuck.
    set ^= set << 13, set ^= set >> 7, set ^= set << 17;
    ASSERT_EQ(square_count(set), std::popcount(set)) << set;
  }
}

TEST(BoardAttacks, Queries) {
  auto board = board_from("4k3/3n4/8/1B6/8/8/8/4K2R w - - 0 1");
  EXPECT_TRUE(square_attacked_by(*board, WHITE, text_to_square("d2")));   // the king's step
  EXPECT_TRUE(square_attacked_by(*board, WHITE, text_to_square("h8")));   // any contents
  EXPECT_FALSE(square_attacked_by(*board, WHITE, text_to_square("d8")));  // the knight blocks
  EXPECT_TRUE(piece_is_pinned(*board, text_to_square("d7"), BLACK));
  auto rook = board_from("4k3/3n4/8/1R6/8/8/8/4K3 w - - 0 1");
  // The rook stands on the same b5-e8 diagonal as the bishop did but cannot move along it, so the
  // knight is free.
  EXPECT_FALSE(piece_is_pinned(*rook, text_to_square("d7"), BLACK));
  auto blocked = board_from("4k3/8/8/4n3/8/8/8/4R1K1 b - - 0 1");
  CheckSet checks;
  EXPECT_EQ(find_checkers(*blocked, checks), 0);
  auto twice = board_from("4k3/8/8/8/1b6/8/3p4/r3K3 w - - 0 1");
  // The pawn on d2 gives check and also blocks the bishop on b4, so only the pawn and the a1 rook
  // count.
  ASSERT_EQ(find_checkers(*twice, checks), 2);
  EXPECT_EQ(checks.from[0], text_to_square("d2"));
  // A contact checker has step 0 because nothing can be put in between. For the rook the step
  // leads from the king towards it, -1 along the rank, and a zero entry ends the list.
  EXPECT_EQ(checks.step[0], 0);
  EXPECT_EQ(checks.from[1], text_to_square("a1"));
  EXPECT_EQ(checks.step[1], -1);
  EXPECT_EQ(checks.from[2], 0);
  EXPECT_EQ(checks.step[2], 0);
}

TEST(BoardPst, TellingValues) {
  board_test_init();
  struct Case {
    int kind;
    const char* square;
    int opening, endgame;
  };
  const Case cases[] = {
      {KIND_WHITE_KNIGHT, "a1", -50, -40},  {KIND_WHITE_KNIGHT, "d4", 15, 10},
      {KIND_WHITE_KNIGHT, "a8", -135, -40}, {KIND_WHITE_KNIGHT, "e5", 20, 10},
      {KIND_WHITE_BISHOP, "a1", -18, -18},  {KIND_WHITE_BISHOP, "b1", -18, -12},
      {KIND_WHITE_BISHOP, "d4", 8, 6},      {KIND_WHITE_BISHOP, "c3", 4, 0},
      {KIND_WHITE_KING, "g1", 50, -48},     {KIND_WHITE_KING, "e1", 10, -24},
      {KIND_WHITE_KING, "e8", -70, -24},    {KIND_WHITE_KING, "d5", -40, 24},
      {KIND_WHITE_KING, "c1", 30, -36},     {KIND_WHITE_QUEEN, "d1", -5, -8},
      {KIND_WHITE_ROOK, "d7", 3, 0},        {KIND_WHITE_PAWN, "e4", 5, 0},
      {KIND_WHITE_PAWN, "a2", -15, 0},      {KIND_WHITE_PAWN, "a7", -15, 0},
      {KIND_BLACK_KNIGHT, "a1", 135, 40},
  };
  for (const Case& c : cases) {
    const int index = index_of_square[text_to_square(c.square)];
    EXPECT_EQ(pst_table[c.kind][index][0], c.opening) << c.kind << " " << c.square;
    EXPECT_EQ(pst_table[c.kind][index][1], c.endgame) << c.kind << " " << c.square;
  }
  // Even kinds are White and the next odd kind is the same piece in Black. sq ^ 56 flips the rank,
  // so a black knight on a1 scores 135, the negative of the white knight's -135 on a8.
  for (int kind = 0; kind < KIND_COUNT; kind += 2) {
    for (int sq = 0; sq < 64; ++sq) {
      EXPECT_EQ(pst_table[kind + 1][sq][0], -pst_table[kind][sq ^ 56][0]);
      EXPECT_EQ(pst_table[kind + 1][sq][1], -pst_table[kind][sq ^ 56][1]);
    }
  }
}

// The line tables against ray walks, on every square with sparse, dense and edge-heavy
// occupations (the edge squares are where a gathered index could go wrong).
TEST(BoardTables, LineReachesMatchTheRayWalks) {
  board_test_init();
  std::mt19937_64 rng(7);
  const SquareSet edges = 0xFF818181818181FFull;
  for (int round = 0; round < 400; round++) {
    // Three ANDed draws leave about 8 squares occupied, one draw about 32, and two ORed draws
    // about 48. The last set fills about half of the border.
    const SquareSet sparse = rng() & rng() & rng();
    const SquareSet occupations[] = {sparse, rng(), rng() | rng(), (rng() & edges) | sparse};
    for (const SquareSet occupied : occupations)
      for (int index = 0; index < 64; index++) {
        // The reference joins four single-ray walks, so a mismatch means the table lookup and the
        // walks disagree for this square and occupation.
        const SquareSet diagonal_walk =
            ray_reach<RAY_NORTH_EAST>(index, occupied) | ray_reach<RAY_NORTH_WEST>(index, occupied) |
            ray_reach<RAY_SOUTH_WEST>(index, occupied) | ray_reach<RAY_SOUTH_EAST>(index, occupied);
        const SquareSet straight_walk =
            ray_reach<RAY_NORTH>(index, occupied) | ray_reach<RAY_EAST>(index, occupied) |
            ray_reach<RAY_SOUTH>(index, occupied) | ray_reach<RAY_WEST>(index, occupied);
        ASSERT_EQ(diagonal_reach(index, occupied), diagonal_walk) << index << " " << occupied;
        ASSERT_EQ(straight_reach(index, occupied), straight_walk) << index << " " << occupied;
      }
  }
}

}  // namespace
