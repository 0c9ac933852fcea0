// The search driver, the root search's rules and the reported lines, and the worker
// threads' hand-over, searched in-process without an interface.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include "board/board.h"
#include "eval/eval.h"
#include "eval/eval_internal.h"
#include "platform/platform.h"
#include "search/picker.h"
#include "search/records.h"
#include "search/rules.h"
#include "search/search.h"
#include "search/ttable.h"
#include "shell/go.h"
#include "shell/output.h"
#include "shell/shell.h"

namespace {

// The start-up tables and the first-use set-up, once per test process.
void engine_ready() {
  // The flag is set before the start-up calls, so a second call from a later test in the same
  // process returns at once. The start-up runs with one thread; tests that need more change
  // thread_count themselves and put it back to 1.
  static bool ready = false;
  if (ready) return;
  ready = true;
  option_table_reset();
  shell_tables_init();
  thread_count = 1;
  shell_first_use_init();
  option_assign("OwnBook", "false");
}

// Searches fen on the global current_board and leaves everything in globals: the board for
// move_is_legal_here, the limits in search_limits, the lines in thread_lines and the chosen row
// behind report_result_row. The thread number is not an argument; the caller sets thread_count
// first.
void search_to_depth(const char* fen, int depth) {
  board_from_fen(current_board, fen);
  driver_clear_search_state();
  search_limits.depth_capped = true;
  search_limits.depth_cap = depth;
  // No interface: nothing is printed and standard input is never read.
  SearchSettings settings = shell_search_settings();
  settings.unattended = true;
  driver_run_search(current_board, settings);
}

// A search that reports no row gives a null pointer, turned into MOVE_NONE here so that mate and
// stalemate roots compare like any other result.
Move result_move() {
  const OutputLine* row = report_result_row();
  return row == nullptr ? MOVE_NONE : row->move;
}

// Legality is judged on current_board as it stands now, so the position the move came from must
// still be loaded there.
bool move_is_legal_here(Move move) {
  MoveList legal;
  movegen_legal(current_board, legal);
  for (int i = 0; i < legal.count; i++) {
    if (legal.moves[i] == move) return true;
  }
  return false;
}

// White has many legal moves here, so neither the depth cap for a single reply nor the cut of
// MultiPV to the number of moves comes into play.
const char MIDDLEGAME[] = "r1bq1rk1/ppp1ppbp/2np1np1/8/2PPP3/2N2N2/PP2BPPP/R1BQ1RK1 w - - 5 8";

// ---- Mate scores and reported lines --------------------------------------------------------
TEST(SearchOutput, MateMovesFromScores) {
  // The distance in plies is 30000 minus the absolute score. A winning side rounds up: 29997 is 3
  // plies, so mate in 2. A losing side rounds down: -29996 is 4 plies, so -2, and -29999 is 1 ply,
  // so 0. At 255 plies (29745) the score still counts as mate, giving 128 or -127; at 256 (29744)
  // it no longer does and gives 0.
  const int cases[][2] = {{29999, 1}, {29997, 2},   {29998, 1},  {-29998, -1},   {-29996, -2}, {-29999, 0},
                          {29744, 0}, {29745, 128}, {-29744, 0}, {-29745, -127}, {0, 0},       {-30000, 0}};
  for (const auto& c : cases) EXPECT_EQ(score_to_mate_moves(c[0]), c[1]) << c[0];
}

// The arguments are the held depth and score, then the new depth and score. Depth decides first,
// so 5 with -20 replaces 4 with 50; at equal depth the score must be strictly higher, so a repeat
// of 10 is refused.
TEST(SearchOutput, LineZeroReplacesOnlyDeeperOrBetter) {
  EXPECT_TRUE(lines_admitted(0, 0, 1, -500));  // an empty table takes anything of depth 1
  EXPECT_TRUE(lines_admitted(4, 50, 5, -20));
  EXPECT_TRUE(lines_admitted(5, 10, 5, 11));
  EXPECT_FALSE(lines_admitted(5, 10, 5, 10));
  EXPECT_FALSE(lines_admitted(6, -300, 5, 300));  // a shallower report never wins
}

// The empty braces zero the fields not set here, so rows differ only in score, depth and move.
OutputLine row_of(int score, int depth, Move move) {
  OutputLine row{};
  row.score = score;
  row.depth = depth;
  row.move = move;
  return row;
}

std::vector<int> scores_of(const OutputLine* rows, int count) {
  std::vector<int> scores;
  for (int r = 0; r < count; r++) scores.push_back(rows[r].score);
  return scores;
}

// A block: the lines of the newest depth best first, then the last complete block for the
// rest, never a root move twice.
TEST(SearchOutput, BlockRowsAreOrderedAndDistinct) {
  const Move A = move_make(12, 28), B = move_make(11, 27), C = move_make(6, 21), D = move_make(1, 18);
  // The last complete block, at depth 6 and already best first; the cases below lay lines of depth
  // 7 over it.
  const OutputLine done[] = {row_of(50, 6, A), row_of(30, 6, B), row_of(10, 6, C)};
  OutputLine rows[MAX_LINES];
  const struct {
    std::vector<OutputLine> found;
    std::vector<int> scores;
  } cases[] = {
      {{row_of(20, 7, B)}, {20, 50, 10}},                  // B leads now: A and C from depth 6
      {{row_of(20, 7, D)}, {20, 50, 30}},                  // a new move: C drops out
      {{row_of(5, 7, A), row_of(40, 7, C)}, {40, 5, 30}},  // the newest lines sorted
      {{row_of(5, 7, A), row_of(5, 7, B), row_of(5, 7, C)}, {5, 5, 5}},
      {{}, {50, 30, 10}},
  };
  for (const auto& c : cases) {
    // The two counts of 3 are the rows in done and the rows wanted. In the first case B at depth 7
    // leads with 20 although A has 50, because the newer depth goes first; A and C then fill up,
    // and B's old row of 30 is left out as a repeat.
    const int count = lines_block_rows(c.found.data(), static_cast<int>(c.found.size()), done, 3, 3, rows);
    EXPECT_EQ(scores_of(rows, count), c.scores);
    for (int r = 0; r < count; r++)
      for (int q = 0; q < r; q++) EXPECT_NE(rows[q].move, rows[r].move);
    // The newest lines fill the front of the block without a gap, before any row of depth 6.
    for (size_t i = 0; i < c.found.size(); i++) EXPECT_EQ(rows[i].depth, 7);
  }
  // Equal scores keep the lines' order; fewer rows are wanted than there are.
  const OutputLine equal[] = {row_of(5, 7, A), row_of(5, 7, B)};
  EXPECT_EQ(lines_block_rows(equal, 2, done, 3, 1, rows), 1);
  EXPECT_EQ(rows[0].move, A);
}

// ---- Root list ---------------------------------------------------------------------------------
TEST(SearchRoot, SeedOrderSortsByOriginThenDestinationThenFlags) {
  engine_ready();
  MoveList list;
  list.count = 5;
  // The input is out of order on purpose. The last two moves share origin and destination, so only
  // their flags can separate them.
  const Move moves[] = {move_make(12, 28), move_make(12, 20), move_make(6, 21),
                        static_cast<Move>(move_make(52, 60) | MOVE_PROMOTE_QUEEN),
                        static_cast<Move>(move_make(52, 60) | MOVE_PROMOTE_KNIGHT)};
  for (int i = 0; i < 5; i++) list.moves[i] = moves[i];
  root_list_seed_order(list);
  move_list_sort(list);
  // The origin outranks the destination: 6 to 21 comes before 12 to 20 although 21 is the larger
  // destination.
  EXPECT_EQ(list.moves[0], move_make(6, 21));
  EXPECT_EQ(list.moves[1], move_make(12, 20));
  EXPECT_EQ(list.moves[2], move_make(12, 28));
  EXPECT_EQ(list.moves[3], static_cast<Move>(move_make(52, 60) | MOVE_PROMOTE_KNIGHT));
  EXPECT_EQ(list.moves[4], static_cast<Move>(move_make(52, 60) | MOVE_PROMOTE_QUEEN));
}

// One root move and what root_move_depth should decide: extended means that the full depth is
// kept, capture_extended is the flag it hands back through its last argument.
struct ExtensionCase {
  const char* fen;
  const char* move;
  bool extended;
  bool capture_extended;
  const char* why;
};

const ExtensionCase EXTENSION_CASES[] = {
    {"4k3/8/8/3n4/8/1B6/8/R3K3 w - - 0 1", "b3d5", true, false, "capture leaves three men against two"},
    {"4k3/8/8/3n4/8/8/8/3RK3 w - - 0 1", "d1d5", true, true, "two against two: only the exchange rule"},
    {"7k/5K2/6N1/8/8/8/8/8 b - - 0 1", "h8h7", true, false, "the one reply to check"},
    {"4k3/8/8/8/8/8/8/R3K3 w - - 0 1", "a1a8", true, false, "gives check"},
    {"4k3/8/8/8/8/8/4P3/4K3 w - - 0 1", "e2e4", true, false, "becomes a passed pawn"},
    {"4k3/4p3/8/8/8/8/8/4K3 b - - 0 1", "e7e5", true, false, "black passed pawn"},
    {"4k3/8/8/8/8/3p4/4P3/4K3 w - - 0 1", "e2e4", true, false, "the opposing pawn is behind"},
    {"4k3/8/8/3p4/8/8/4P3/4K3 w - - 0 1", "e2e4", false, false, "opposing pawn diagonally ahead"},
    {"4k3/8/8/8/4P3/8/4P3/4K3 w - - 0 1", "e2e3", false, false, "own pawn ahead on the file"},
    {"4k3/8/2p5/3p4/8/8/8/3QK3 w - - 0 1", "d1d5", false, false, "capture that loses the queen"},
    {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "e2e3", false, false, "quiet move"},
};

TEST(SearchRoot, ExtensionRules) {
  engine_ready();
  for (const ExtensionCase& c : EXTENSION_CASES) {
    SCOPED_TRACE(c.why);
    Board board;
    board_from_fen(board, c.fen);
    MoveList list;
    movegen_legal(board, list);
    Move move = text_to_move(c.move, board);
    // A move text that does not fit its position would make the depth check meaningless, so the
    // test stops here.
    ASSERT_NE(move, MOVE_NONE);
    // Starts as true, so the rows that expect false also prove that the call clears the flag.
    bool capture_extended = true;
    int depth = root_move_depth(board, list.count == 1, move, 6, capture_extended);
    // Called with depth 6, an extended move keeps 6 and any other gets 5, the ply the move itself
    // uses up.
    EXPECT_EQ(depth, c.extended ? 6 : 5);
    EXPECT_EQ(capture_extended, c.capture_extended);
  }
}

// ---- Whole searches ------------------------------------------------------------------------
TEST(SearchDriver, SingleThreadSearchIsDeterministic) {
  engine_ready();
  thread_count = 1;
  uint64_t first = bench_search_position(MIDDLEGAME, 6, false);
  // Read before the second run, which overwrites thread_lines.
  Move first_move = thread_lines[0][0].move;
  uint64_t second = bench_search_position(MIDDLEGAME, 6, false);
  EXPECT_GT(first, 1000u);
  // Equal node counts need both runs to start from the same state; table entries or history left
  // over from the first would change the second tree.
  EXPECT_EQ(first, second);
  EXPECT_EQ(thread_lines[0][0].move, first_move);
  EXPECT_EQ(thread_lines[0][0].depth, 6);
  board_from_fen(current_board, MIDDLEGAME);
  EXPECT_TRUE(move_is_legal_here(first_move));
}

TEST(SearchDriver, RootWithoutLegalMoveGivesNoMove) {
  engine_ready();
  const char* fens[] = {"7k/5Q2/6K1/8/8/8/8/8 b - - 0 1",   // stalemate
                        "7k/6Q1/6K1/8/8/8/8/8 b - - 0 1"};  // checkmate
  for (int threads : {1, 3}) {
    for (const char* fen : fens) {
      thread_count = threads;
      search_to_depth(fen, 10);
      // extra_lines is the number of lines beyond the first, capped by the legal moves: none at
      // the root gives 0 - 1 = -1, with one thread and with three.
      EXPECT_EQ(search_limits.extra_lines, -1);
      EXPECT_EQ(result_move(), MOVE_NONE) << fen;
    }
  }
  // thread_count is global to the process, so it goes back to 1 for the tests that follow.
  thread_count = 1;
}

TEST(SearchDriver, SingleLegalMoveCapsDepthAtFour) {
  engine_ready();
  thread_count = 1;
  // The knight on g6 gives check and the white king covers g7 and g8, which leaves h8h7 as the
  // only reply. Depth 20 is asked for to show that the cap ends the search.
  search_to_depth("7k/5K2/6N1/8/8/8/8/8 b - - 0 1", 20);
  EXPECT_EQ(thread_lines[0][0].depth, SINGLE_MOVE_DEPTH_CAP);
  EXPECT_EQ(thread_lines[0][0].move, text_to_move("h8h7", current_board));
}

TEST(SearchDriver, MultiPvReportsDistinctLinesAndCapsAtMoveCount) {
  engine_ready();
  thread_count = 1;
  option_assign("MultiPV", "3");
  search_to_depth(MIDDLEGAME, 4);
  EXPECT_EQ(search_limits.extra_lines, 2);
  Move a = thread_lines[0][0].move, b = thread_lines[0][1].move, c = thread_lines[0][2].move;
  EXPECT_TRUE(move_is_legal_here(a) && move_is_legal_here(b) && move_is_legal_here(c));
  EXPECT_NE(a, b);
  EXPECT_NE(a, c);
  EXPECT_NE(b, c);
  // Only two legal moves: two lines.
  search_to_depth("7k/8/8/8/8/8/8/K6q w - - 0 1", 3);
  EXPECT_EQ(search_limits.extra_lines, 1);
  EXPECT_NE(thread_lines[0][0].move, thread_lines[0][1].move);
  option_assign("MultiPV", "1");
}

TEST(SearchThreads, ManySearchesWithChangingThreadCounts) {
  engine_ready();
  // Every count change and every quick search is a hand-over that must not lose a wake-up.
  const int counts[] = {4, 4, 2, 6, 1, 3, 4, 4, 8, 2};
  for (int round = 0; round < 3; round++) {
    for (int count : counts) {
      thread_count = count;
      // The depth stays between 1 and 4: round 0 with 4 threads gives 1, round 1 gives 2. Such
      // short searches put the hand-overs close together.
      search_to_depth(MIDDLEGAME, 1 + (round + count) % 4);
      // At least, not exactly: workers created for an earlier, larger count stay when the count
      // falls.
      ASSERT_GE(workers_count(), count);
      // Slot 0 is skipped, as the loop is about the workers. Each one used must have finished
      // before the driver returns, since the next round changes the board and limits at once.
      for (int w = 1; w < count; w++) EXPECT_TRUE(thread_slots[w].finished.load()) << "worker " << w;
      Move best = result_move();
      EXPECT_TRUE(move_is_legal_here(best));
    }
  }
  thread_count = 1;
}

// More threads than this machine may have processors: each has its records, caches and a
// share of the nodes, and every one has stopped when the search returns.
TEST(SearchThreads, SixtyFourThreadsAllSearch) {
  // A 32-bit build has room for its own limit only.
  const int count = std::min(64, MAX_THREADS);
  engine_ready();
  thread_count = count;
  board_from_fen(current_board, MIDDLEGAME);
  driver_clear_search_state();
  search_limits.node_limit = 400000;
  SearchSettings settings = shell_search_settings();
  settings.unattended = true;
  driver_run_search(current_board, settings);
  EXPECT_GE(workers_count(), count);
  EXPECT_GE(thread_records_capacity(), count);
  EXPECT_GE(search_total_nodes(), 400000u);
  for (int t = 0; t < count; t++) {
    EXPECT_GT(thread_search[t].nodes.load(), 0u) << "thread " << t;
    EXPECT_NE(pawn_caches[t].entries, nullptr) << "thread " << t;
    EXPECT_TRUE(t == 0 || thread_slots[t].finished.load()) << "thread " << t;
  }
  EXPECT_GT(ttable_fill_count(), 0u);
  EXPECT_LE(ttable_fill_count(), ttable_entry_count());
  EXPECT_TRUE(move_is_legal_here(result_move()));
  thread_count = 1;
}

TEST(SearchThreads, FourThreadsSearchDeeperTogether) {
  engine_ready();
  thread_count = 4;
  workers_create(4);
  workers_create(2);  // idempotent: never fewer, never twice
  EXPECT_GE(workers_count(), 4);
  int before = workers_count();
  workers_create(4);
  EXPECT_EQ(workers_count(), before);
  search_to_depth(MIDDLEGAME, 7);
  // Counts from thread 1, so nodes searched by thread 0 alone cannot satisfy the check.
  uint64_t worker_nodes = 0;
  for (int w = 1; w < 4; w++) worker_nodes += thread_search[w].nodes.load();
  EXPECT_GT(worker_nodes, 0u);
  const OutputLine* chosen = report_result_row();
  ASSERT_NE(chosen, nullptr);
  EXPECT_EQ(chosen->depth, 7);  // workers stop at the requested depth
  EXPECT_TRUE(move_is_legal_here(chosen->move));
  thread_count = 1;
}

// Growing the per-thread records moves them: what the threads kept between searches (their
// share of the table fill, their history) must arrive whole, atomics included.
TEST(SearchThreads, RecordsKeepTheirContentsWhenTheyGrow) {
  engine_ready();
  const int old = thread_records_capacity();
  if (old + 8 > MAX_THREADS) GTEST_SKIP() << "the records are as large as this build allows";
  const int last = old - 1;
  thread_slots[last].table_fill.store(12345);
  thread_search[last].nodes.store(678);
  thread_search[last].board = thread_search[0].board;
  order_tables[last].history[7] = 99;
  thread_lines[last][MAX_LINES - 1].score = -77;
  ASSERT_TRUE(thread_records_reserve(old + 8));
  EXPECT_EQ(thread_records_capacity(), old + 8);
  EXPECT_EQ(thread_slots[last].table_fill.load(), 12345);
  EXPECT_EQ(thread_search[last].nodes.load(), 678u);
  EXPECT_EQ(thread_search[last].board.key_full, thread_search[0].board.key_full);
  EXPECT_EQ(order_tables[last].history[7], 99);
  EXPECT_EQ(thread_lines[last][MAX_LINES - 1].score, -77);
  EXPECT_EQ(thread_slots[old + 7].table_fill.load(), 0);
  EXPECT_EQ(thread_slots[old + 7].poll_interval, POLL_INTERVAL);
  thread_slots[last].table_fill.store(0);
  thread_search[last].nodes.store(0);
  order_tables[last].history[7] = 0;
  // Asking for no more than there are starts nothing and says how many run.
  EXPECT_EQ(workers_create(1), workers_count());
}

// A thread whose stack no address space holds is reported as not started, nothing is left
// behind, and the next start works.
TEST(SearchThreads, StartTheSystemRefusesIsReported) {
  static std::atomic<int> ran{0};
  auto mark = [](void*) { ran.fetch_add(1); };
  EXPECT_FALSE(platform_thread_start(mark, nullptr, SIZE_MAX / 2));
  ASSERT_TRUE(platform_thread_start(mark, nullptr, WORKER_STACK_BYTES));
  while (ran.load() == 0) std::this_thread::yield();
  EXPECT_EQ(ran.load(), 1);
}

}  // namespace
