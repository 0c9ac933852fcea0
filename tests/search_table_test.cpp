// The transposition table: sizing, the replacement rule, updates of a present key, the
// line save, stamps; and the conversion of scores to and from the table.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "search/records.h"
#include "search/ttable.h"
#include "search_tree_support.h"
#include "shell/output.h"

namespace {

// Keys that share a bucket: same low half, different high halves.
uint64_t key_in(uint32_t low, uint32_t high) { return static_cast<uint64_t>(high) << 32 | low; }

const uint32_t LOW = 0x1234;
// The made-up keys stand for no position, so these moves act as labels: the tests compare them to
// tell which save an entry came from.
const Move M1 = move_make(12, 28), M2 = move_make(6, 21), M3 = move_make(1, 18);

// The table is global, so the wipes before and after a test keep its entries from leaking into the
// next one. The size is not reset, because search_tables_ready creates the table only on its first
// call.
class TableTest : public ::testing::Test {
 protected:
  // As at the start of a search: the wiped entries now belong to an older stamp.
  void SetUp() override {
    search_tables_ready();
    ttable_wipe();
    ttable_next_stamp();
  }
  void TearDown() override { ttable_wipe(); }
};

bool present(uint64_t key) {
  TableHit hit;
  return ttable_lookup(key, hit);
}

// The hit starts zeroed because EXPECT_TRUE does not stop the test: after a failed lookup the
// caller still compares defined values.
TableHit hit_of(uint64_t key) {
  TableHit hit{};
  EXPECT_TRUE(ttable_lookup(key, hit));
  return hit;
}

TEST(TableSizing, EntriesForHashValues) {
  // The expected range is 65536 entries per megabyte, rounded down to a power of two so that a
  // mask can select the index. For 100 MB, 6553600 entries round down to 4194304; 1023 MB just
  // misses the next power and gets half the range of 1024 MB.
  const struct {
    int megabytes;
    uint32_t range;
  } cases[] = {
      {4, 262144},    {5, 262144},      {8, 524288},      {16, 1048576},
      {100, 4194304}, {1023, 33554432}, {1024, 67108864},
  };
  for (const auto& c : cases) EXPECT_EQ(ttable_index_range(c.megabytes), c.range) << c.megabytes << " MB";
}

// Past 2^32 entries a table must be used whole: keys spread over every part of it, no
// bucket runs past its entries, and keys alike in their low half are told apart. Checked on
// the sizes of such tables without allocating them.
TEST(TableSizing, BucketIndexPastTwoToTheThirtyTwo) {
  constexpr int SLICES = 8;
  constexpr int KEYS = 80000;
  for (int megabytes : {65536, 262144, 33554432}) {
    SCOPED_TRACE(megabytes);
    const uint64_t range = ttable_index_range(megabytes);
    ASSERT_GT(range, uint64_t{UINT32_MAX});
    const uint64_t entries = range + 3;  // the last bucket's overflow, as ttable_create adds
    int slices[SLICES] = {};
    uint64_t state = 0x9E3779B97F4A7C15ull;
    for (int i = 0; i < KEYS; i++) {
      state = state * 6364136223846793005ull + 1442695040888963407ull;
      const uint64_t index = ttable_bucket_index(state, range - 1);
      ASSERT_LE(index + 4, entries);
      slices[index / (range / SLICES)]++;
    }
    // Each eighth gets its share: a table cut to 2^32 entries would leave all but the first empty.
    for (int slice = 0; slice < SLICES; slice++) {
      EXPECT_GT(slices[slice], KEYS / SLICES * 9 / 10) << slice;
      EXPECT_LT(slices[slice], KEYS / SLICES * 11 / 10) << slice;
    }
    // Keys with the same low half and different high halves share a bucket no longer.
    std::vector<uint64_t> buckets;
    for (uint32_t high = 0; high < 64; high++)
      buckets.push_back(ttable_bucket_index(key_in(LOW, high), range - 1));
    std::sort(buckets.begin(), buckets.end());
    const size_t distinct = std::unique(buckets.begin(), buckets.end()) - buckets.begin();
    EXPECT_EQ(distinct, std::min<uint64_t>(64, range >> 32));
  }
}

TEST(TableSizing, CreateAddsOverflowEntriesAndKeepsItsSize) {
  search_tables_ready();
  ttable_create(8);
  // A bucket is four entries long, so one that starts at the last index needs three more entries
  // behind it.
  EXPECT_EQ(ttable_entry_count(), 524288u + 3);
  EXPECT_EQ(ttable_megabytes(), 8);
  // Finishing at 4 MB leaves the size that search_tables_ready makes, as its once-only guard would
  // not create the table again for later tests.
  ttable_create(4);
  EXPECT_EQ(ttable_entry_count(), 262144u + 3);
  EXPECT_EQ(ttable_megabytes(), 4);
  EXPECT_EQ(ttable_fill_count(), 0u);
}

// 32 TB is more than any machine the tests run on: refused before any memory is taken, and
// the table there is, entries and all, stays.
TEST(TableSizing, SizeBeyondTheMachineIsRefusedAndTheTableKept) {
  search_tables_ready();
  const uint64_t key = key_in(LOW, 77);
  ttable_save(key, M1, 5, TT_EXACT, 10, 0);
  EXPECT_EQ(ttable_create(33554432, 4), TABLE_TOO_LARGE);
  EXPECT_EQ(ttable_megabytes(), 4);
  EXPECT_EQ(ttable_entry_count(), 262144u + 3);
  TableHit hit{};
  ASSERT_TRUE(ttable_lookup(key, hit));
  EXPECT_EQ(hit.move, M1);
  ttable_wipe();
}

// The workers clear their parts of a large table at once; every part ends empty, the
// parts' edges and the overflow entries included.
TEST(TableSizing, ClearingOnSeveralThreadsEmptiesEveryPart) {
  search_tables_ready();
  workers_create(8);
  for (int threads : {1, 3, 8}) {
    SCOPED_TRACE(threads);
    ASSERT_EQ(ttable_create(256, threads), TABLE_BUILT);
    const uint32_t last = static_cast<uint32_t>(ttable_entry_count()) - 4;
    std::vector<uint64_t> keys;
    for (uint32_t low = 0; low <= last; low += last / 64) keys.push_back(key_in(low, 9));
    keys.push_back(key_in(last, 9));
    ttable_next_stamp();
    for (uint64_t key : keys) ttable_save(key, M1, 3, TT_LOWER, 0, 0);
    for (uint64_t key : keys) ASSERT_TRUE(present(key));
    ttable_wipe(threads);
    for (uint64_t key : keys) EXPECT_FALSE(present(key)) << std::hex << key;
    EXPECT_EQ(ttable_fill_count(), 0u);
  }
  ttable_create(4);
}

TEST_F(TableTest, LookupMatchesBothKeyHalves) {
  ttable_save(key_in(LOW, 7), M1, 5, TT_EXACT, -123, 0);
  const TableHit hit = hit_of(key_in(LOW, 7));
  EXPECT_EQ(hit.move, M1);
  EXPECT_EQ(hit.depth, 5);
  EXPECT_EQ(hit.bound, TT_EXACT);
  EXPECT_EQ(hit.score, -123);
  EXPECT_FALSE(present(key_in(LOW, 8)));
  EXPECT_FALSE(present(key_in(LOW + 1, 7)));
}

TEST_F(TableTest, BucketAtTheLastIndexUsesTheOverflowEntries) {
  const uint32_t last = ttable_entry_count() - 4;  // the mask: every index bit set
  // Eight keys fill two buckets, at the last index and at index 0. If the last bucket wrapped
  // round to the front instead of running into the extra entries, the M2 saves would push out M1
  // entries and the lookups below would fail.
  for (uint32_t high = 1; high <= 4; ++high) ttable_save(key_in(last, high), M1, 3, TT_LOWER, 0, 0);
  for (uint32_t high = 1; high <= 4; ++high) ttable_save(key_in(0, high), M2, 3, TT_LOWER, 0, 0);
  for (uint32_t high = 1; high <= 4; ++high) {
    EXPECT_EQ(hit_of(key_in(last, high)).move, M1);
    EXPECT_EQ(hit_of(key_in(0, high)).move, M2);
  }
}

// Fills the bucket with four current entries and saves a fifth key: which one went?
int replaced_among(const int depths[4], const int bounds[4]) {
  // Repeats the fixture's set-up because several cases run within one test; otherwise entries of
  // the previous case would still compete for the bucket.
  ttable_wipe();
  ttable_next_stamp();
  for (uint32_t i = 0; i < 4; ++i) ttable_save(key_in(LOW, i + 1), M1, depths[i], bounds[i], 0, 0);
  // At depth 1 the newcomer is shallower than all four entries in the cases below, yet one of them
  // must still give way: its own depth does not keep it out.
  ttable_save(key_in(LOW, 99), M2, 1, TT_EXACT, 0, 0);
  // Stays -1 if all four keys survive, which matches no expected index.
  int gone = -1;
  for (uint32_t i = 0; i < 4; ++i)
    if (!present(key_in(LOW, i + 1))) gone = static_cast<int>(i);
  return gone;
}

// The last row joins both tie rules: all depths are 6, TT_NONE ranks below TT_EXACT and TT_LOWER,
// and of the two TT_NONE entries the first, index 2, goes.
TEST_F(TableTest, ReplacementOrderWithinTheCurrentSearch) {
  const struct {
    int depths[4];
    int bounds[4];
    int replaced;
  } cases[] = {
      {{5, 3, 3, 7}, {TT_EXACT, TT_LOWER, TT_UPPER, TT_EXACT}, 2},  // shallowest, then lowest bound
      {{9, 8, 2, 4}, {TT_NONE, TT_NONE, TT_EXACT, TT_NONE}, 2},     // depth before bound
      {{4, 4, 4, 4}, {TT_UPPER, TT_UPPER, TT_UPPER, TT_UPPER}, 0},  // full tie: the first
      {{6, 6, 6, 6}, {TT_EXACT, TT_LOWER, TT_NONE, TT_NONE}, 2},
  };
  for (const auto& c : cases) EXPECT_EQ(replaced_among(c.depths, c.bounds), c.replaced);
}

TEST_F(TableTest, OlderSearchIsReplacedFirstWhateverItsDepth) {
  ttable_save(key_in(LOW, 1), M1, 60, TT_EXACT, 0, 0);
  ttable_next_stamp();
  for (uint32_t high = 2; high <= 4; ++high) ttable_save(key_in(LOW, high), M1, 1, TT_NONE, 0, 0);
  ttable_save(key_in(LOW, 5), M2, 1, TT_NONE, 0, 0);
  EXPECT_FALSE(present(key_in(LOW, 1)));
  for (uint32_t high = 2; high <= 5; ++high) EXPECT_TRUE(present(key_in(LOW, high)));
  // The new stamp started the count at 0, and the four saves since then count once each, including
  // the one that took over the old entry.
  EXPECT_EQ(ttable_fill_count(), 4u);
}

TEST_F(TableTest, DeeperEntryKeepsItsResult) {
  const uint64_t key = key_in(LOW, 3);
  ttable_save(key, M1, 10, TT_EXACT, 50, 0);
  ttable_save(key, M2, 5, TT_UPPER, -20, 0);
  TableHit hit = hit_of(key);
  EXPECT_EQ(hit.move, M1);
  EXPECT_EQ(hit.depth, 10);
  EXPECT_EQ(hit.bound, TT_EXACT);
  EXPECT_EQ(hit.score, 50);
  EXPECT_EQ(ttable_fill_count(), 1u);  // already current: not counted again

  // Without a move of its own it takes the shallower save's move, and an old stamp counts.
  const uint64_t bare = key_in(LOW, 4);
  ttable_save(bare, MOVE_NONE, 10, TT_LOWER, 70, 0);
  ttable_next_stamp();
  ttable_save(bare, M3, 2, TT_UPPER, 0, 0);
  hit = hit_of(bare);
  EXPECT_EQ(hit.move, M3);
  EXPECT_EQ(hit.depth, 10);
  EXPECT_EQ(hit.bound, TT_LOWER);
  EXPECT_EQ(hit.score, 70);
  // The count restarted with the new stamp, and this save raises it to 1 although depth 2 was too
  // shallow to change the stored depth, bound or score.
  EXPECT_EQ(ttable_fill_count(), 1u);
}

TEST_F(TableTest, EqualDepthOverwritesAndNoMoveKeepsTheOldOne) {
  const uint64_t key = key_in(LOW, 5);
  ttable_save(key, M1, 6, TT_LOWER, 300, 0);
  ttable_save(key, M2, 6, TT_UPPER, -40, 0);
  TableHit hit = hit_of(key);
  EXPECT_EQ(hit.move, M2);
  EXPECT_EQ(hit.bound, TT_UPPER);
  EXPECT_EQ(hit.score, -40);
  // The deeper result replaces depth, bound and score, but having no move it must not erase M2,
  // which is still worth trying first.
  ttable_save(key, MOVE_NONE, 7, TT_EXACT, 12, 0);
  hit = hit_of(key);
  EXPECT_EQ(hit.move, M2);
  EXPECT_EQ(hit.depth, 7);
  EXPECT_EQ(hit.bound, TT_EXACT);
  EXPECT_EQ(hit.score, 12);
}

TEST_F(TableTest, StampsWrapAfterSixteenSearches) {
  const uint64_t key = key_in(LOW, 6);
  ttable_save(key, M1, 4, TT_EXACT, 0, 0);
  EXPECT_EQ(ttable_fill_count(), 1u);
  for (int i = 0; i < 15; ++i) ttable_next_stamp();
  EXPECT_EQ(ttable_fill_count(), 0u);
  ttable_save(key, M1, 4, TT_EXACT, 0, 0);  // written 15 searches ago: old, counted again
  EXPECT_EQ(ttable_fill_count(), 1u);
  // Sixteen steps bring the stamp back to the value the entry was written with, so the next save
  // takes it for current and the count stays 0.
  for (int i = 0; i < 16; ++i) ttable_next_stamp();
  ttable_save(key, M2, 4, TT_EXACT, 0, 0);  // written 16 searches ago: current
  EXPECT_EQ(ttable_fill_count(), 0u);

  // For replacement it has age 0 too: a current shallow entry goes before it.
  const uint32_t low = LOW + 1;
  ttable_set_stamp(3);
  ttable_save(key_in(low, 20), M1, 30, TT_EXACT, 0, 0);
  for (int i = 0; i < 16; ++i) ttable_next_stamp();
  // Keys 21 to 23 fill the bucket beside key 20. Key 24 then finds four entries of age 0 and
  // replaces the first of the shallowest, key 21 at depth 2, rather than key 20 at depth 30.
  for (uint32_t high = 21; high <= 24; ++high) ttable_save(key_in(low, high), M1, 2, TT_EXACT, 0, 0);
  EXPECT_TRUE(present(key_in(low, 20)));
  EXPECT_FALSE(present(key_in(low, 21)));
}

TEST_F(TableTest, WipeEmptiesAndResetsTheCount) {
  thread_records_reserve(6);
  ttable_save(key_in(LOW, 1), M1, 4, TT_EXACT, 0, 0);
  ttable_save(key_in(LOW, 2), M1, 4, TT_EXACT, 0, 5);  // counted in thread 5's slot
  EXPECT_EQ(ttable_fill_count(), 2u);
  // Entries two threads claimed at once are counted twice; the fill never passes the table.
  thread_slots[5].table_fill += static_cast<int64_t>(ttable_entry_count());
  EXPECT_EQ(ttable_fill_count(), ttable_entry_count());
  ttable_wipe();
  EXPECT_FALSE(present(key_in(LOW, 1)));
  EXPECT_EQ(ttable_fill_count(), 0u);
}

// ---- The line save ----------------------------------------------------------------------------

TEST_F(TableTest, LineIsSavedUnderEachPositionAndTheBoardComesBack) {
  Board board = board_at(START_FEN);
  Move line[4];
  Board walk = board;
  const char* texts[] = {"e2e4", "e7e5", "g1f3"};
  for (int i = 0; i < 3; ++i) {
    // A move text is read against the position it is played in, so the copy advances along with
    // the line.
    line[i] = move_of(walk, texts[i]);
    play_moves(walk, texts[i]);
  }
  line[3] = MOVE_NONE;

  // The line save takes the caller's board itself, so it must hand it back as it was; the copy
  // gives the keys to compare with.
  const Board before = board;
  ttable_save_line(line, board, 0);
  EXPECT_EQ(board.key_full, before.key_full);
  EXPECT_EQ(board.key_top, before.key_top);
  EXPECT_TRUE(board_is_ok(board));

  walk = board;
  for (int i = 0; i < 3; ++i) {
    const TableHit hit = hit_of(walk.key_full);
    EXPECT_EQ(hit.move, line[i]);
    // TT_NONE claims no bound, so the entry offers just a move. As the shallowest current entry is
    // replaced first, depth 129 holds it in its bucket against shallower ones despite the
    // lowest-ranked bound.
    EXPECT_EQ(hit.depth, 129);
    EXPECT_EQ(hit.bound, TT_NONE);
    EXPECT_EQ(hit.score, -30000);
    UndoRecord undo;
    board_play_move(walk, line[i], undo);
  }
  // The position after the last move has no move to store, so three moves make three entries.
  EXPECT_FALSE(present(walk.key_full));
  EXPECT_EQ(ttable_fill_count(), 3u);
}

TEST_F(TableTest, LineSaveNeverOverridesResults) {
  Board board = board_at(START_FEN);
  const Move e4 = move_of(board, "e2e4");
  Board after = board;
  play_moves(after, "e2e4");
  const Move e5 = move_of(after, "e7e5");
  ttable_save(board.key_full, MOVE_NONE, 7, TT_LOWER, 35, 0);
  // M1 differs from the line's reply e5, so the check below can tell a kept move from an
  // overwritten one.
  ttable_save(after.key_full, M1, 6, TT_UPPER, -10, 0);
  const Move line[] = {e4, e5, MOVE_NONE};
  ttable_save_line(line, board, 0);

  TableHit hit = hit_of(board.key_full);
  EXPECT_EQ(hit.move, e4);  // had no move: receives it
  EXPECT_EQ(hit.depth, 7);
  EXPECT_EQ(hit.bound, TT_LOWER);
  EXPECT_EQ(hit.score, 35);
  hit = hit_of(after.key_full);
  EXPECT_EQ(hit.move, M1);  // keeps its own move
  EXPECT_EQ(hit.depth, 6);
  EXPECT_EQ(hit.score, -10);
}

TEST_F(TableTest, EmptyOrNullLineWritesNothing) {
  Board board = board_at(START_FEN);
  const Move empty[] = {MOVE_NONE};
  // A null move ends the line just as MOVE_NONE does, so the e2e4 behind it is not stored under
  // the starting position.
  const Move null_first[] = {MOVE_NULL, move_of(board, "e2e4"), MOVE_NONE};
  ttable_save_line(empty, board, 0);
  ttable_save_line(null_first, board, 0);
  EXPECT_EQ(ttable_fill_count(), 0u);
  EXPECT_FALSE(present(board.key_full));
}

// ---- Scores in the table ----------------------------------------------------------------------------

TEST(TableScores, ConversionBothWays) {
  // Mate scores shift by one per ply of height, turning distance from the root into distance from
  // the node: 29990 at height 5 is stored as 29995. Decided scores beyond 3000 either way shift by
  // 40 per ply, so 4600 at height 10 becomes 5000. Scores up to 3000 and 29744 itself stay
  // unchanged, and negative scores mirror positive ones.
  const struct {
    int score, height, stored;
  } cases[] = {
      {4600, 10, 5000},  {2700, 10, 2700},     {3000, 10, 3000},    {3001, 10, 3401},    {-3001, 10, -3401},
      {-3000, 7, -3000}, {29744, 9, 29744},    {-29744, 9, -29744}, {29700, 1, 29740},   {-29700, 1, -29740},
      {29990, 5, 29995}, {-29790, 10, -29800}, {0, 200, 0},         {-29999, 1, -30000},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(score_to_table(c.score, c.height), c.stored) << c.score << " at " << c.height;
    EXPECT_EQ(score_from_table(c.stored, c.height), c.score) << c.stored << " at " << c.height;
  }
  // A stored 3100 read far from the root becomes an ordinary score and stays one.
  EXPECT_EQ(score_from_table(3100, 10), 2700);
  // 2700 is not above 3000, so the 400 taken off at height 10 is not added back and 3100 does not
  // return.
  EXPECT_EQ(score_to_table(2700, 10), 2700);
  EXPECT_EQ(score_from_table(5000, 10), 4600);
}

}  // namespace

// Threads that fill one entry at once each count it, so the count may pass the table's size.
TEST(TableFill, HashfullIsPerMilleAndNeverAboveAThousand) {
  struct Case {
    uint64_t filled, count;
    int permille;
  } cases[] = {{0, 0, 0},
               {0, 1024, 0},
               {512, 1024, 500},
               {1023, 1024, 999},
               {1024, 1024, 1000},
               {1100, 1024, 1000},
               {uint64_t{3} << 40, uint64_t{1} << 40, 1000}};
  for (const Case& c : cases)
    EXPECT_EQ(report_hashfull_permille(c.filled, c.count), c.permille) << c.filled << " of " << c.count;
}
