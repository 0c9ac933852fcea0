// Move ordering: the staged picker's order, the validity test of table moves and killers,
// ordering values, the stable sort and the history arithmetic.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <random>

#include "search/picker.h"
#include "search_tree_support.h"

namespace {

// Knight takes rook and pawn takes knight are good captures; the queen's capture of the
// pawn on e5, which f6 defends, loses and comes last.
const char CAPTURES[] = "6k1/8/5p2/1r2p3/3Q4/1nN5/P7/6K1 w - - 0 1";
// Capturing and plain promotions of the b7 pawn; only b7xa8=Q is good.
const char PROMOTIONS[] = "r3k3/1P6/8/8/8/8/8/4K3 w - - 0 1";

// Runs the picker to its end and returns the moves in the order handed out. The default ply 5 is
// the one whose killer slots PickerTest::set_killers fills; the trailing 0 selects
// order_tables[0], where the tests write their history.
std::vector<Move> picked(Board& board, Move hash_move, int ply = 5) {
  CheckSet checks;
  find_checkers(board, checks);
  PickerState state;
  picker_start(state, board, checks, ply, hash_move, 0);
  std::vector<Move> moves;
  for (Move move; (move = picker_next(state, 0)) != MOVE_NONE;) moves.push_back(move);
  return moves;
}

// The same run as text, always at ply 5, so that expected orders can be written as move names.
std::vector<std::string> picked_texts(Board& board, Move hash_move = MOVE_NONE) {
  return texts_of(picked(board, hash_move));
}

// The legal quiet moves in generation order: what the quiet stage yields with a fresh history.
std::vector<std::string> quiets_in_generation_order(Board& board) {
  // Both generators add to the list, so the count must be zero before the first. Their moves may
  // leave the king in check, which is why each is tested below before it counts as expected.
  MoveList list;
  list.count = 0;
  movegen_quiet(board, list);
  movegen_castling(board, list);
  std::vector<std::string> texts;
  for (int i = 0; i < list.count; ++i)
    if (move_keeps_king_safe(board, list.moves[i])) texts.push_back(text_of(list.moves[i]));
  return texts;
}

std::vector<std::string> joined(std::initializer_list<std::vector<std::string>> parts) {
  std::vector<std::string> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// Takes its own copy of the list, so one quiets list can serve several expectations, with a nested
// call for each further move that an earlier stage hands out.
std::vector<std::string> without(std::vector<std::string> texts, const std::string& drop) {
  texts.erase(std::remove(texts.begin(), texts.end(), drop), texts.end());
  return texts;
}

class PickerTest : public ::testing::Test {
 protected:
  // The tests write killers and history into the global order_tables[0] and expect to start
  // without any, so the preparation runs before each one.
  void SetUp() override { search_thread_ready(); }
  void set_killers(Board& board, const char* first, const char* second) {
    // A null text empties the slot. The text need not be a legal move, which lets a test plant
    // killers that belong to another position.
    order_tables[0].killers[5][0] = first ? move_of(board, first) : MOVE_NONE;
    order_tables[0].killers[5][1] = second ? move_of(board, second) : MOVE_NONE;
  }
};

TEST_F(PickerTest, StagesWithoutHashMoveOrKillers) {
  Board board = board_at(CAPTURES);
  const auto quiets = quiets_in_generation_order(board);
  // Both good captures are ordered by victim, the rook before the knight. The quiet moves follow,
  // and the losing queen capture waits until after them.
  EXPECT_EQ(picked_texts(board), joined({{"c3b5", "a2b3"}, quiets, {"d4e5"}}));
}

TEST_F(PickerTest, HashMoveComesFirstAndOnlyOnce) {
  Board board = board_at(CAPTURES);
  const auto quiets = quiets_in_generation_order(board);
  // The capture a2b3 overtakes c3b5 only because it is the hash move, and the capture stage must
  // then skip it. With g1h2 it is the quiet stage that has to skip.
  EXPECT_EQ(picked_texts(board, move_of(board, "a2b3")), joined({{"a2b3", "c3b5"}, quiets, {"d4e5"}}));
  EXPECT_EQ(picked_texts(board, move_of(board, "g1h2")),
            joined({{"g1h2", "c3b5", "a2b3"}, without(quiets, "g1h2"), {"d4e5"}}));
}

TEST_F(PickerTest, KillersAfterGoodCapturesAndNeverACapture) {
  Board board = board_at(CAPTURES);
  const auto quiets = quiets_in_generation_order(board);
  set_killers(board, "g1h2", "c3b5");  // the second is a capture here
  // A killer slot may hold a move that captures on this board. It is then left to the capture
  // stage; taking it from the slot as well would search c3b5 twice.
  EXPECT_EQ(picked_texts(board), joined({{"c3b5", "a2b3", "g1h2"}, without(quiets, "g1h2"), {"d4e5"}}));
  set_killers(board, "g1h2", "d4d8");  // the hash move as killer: still once
  EXPECT_EQ(picked_texts(board, move_of(board, "d4d8")),
            joined({{"d4d8", "c3b5", "a2b3", "g1h2"}, without(without(quiets, "g1h2"), "d4d8"), {"d4e5"}}));
  set_killers(board, "h3h4", "g1g3");  // not moves of this position
  // Nothing stands on h3, and a king cannot go from g1 to g3. The validity test drops both killers
  // and the order is that of a run without killers.
  EXPECT_EQ(picked_texts(board), joined({{"c3b5", "a2b3"}, quiets, {"d4e5"}}));
}

TEST_F(PickerTest, QuietsByHistory) {
  Board board = board_at(CAPTURES);
  const auto quiets = quiets_in_generation_order(board);
  order_tables[0].history[history_index(move_of(board, "d4d8"), board)] = 500;
  order_tables[0].history[history_index(move_of(board, "g1f1"), board)] = 200;
  EXPECT_EQ(picked_texts(board),
            joined({{"c3b5", "a2b3", "d4d8", "g1f1"}, without(without(quiets, "d4d8"), "g1f1"), {"d4e5"}}));
}

// More moves with history than one group of the sort, several sharing a value: the order
// of a stable sort by falling history, the moves without history last.
TEST_F(PickerTest, QuietsWithEqualHistoryKeepGenerationOrder) {
  Board board = board_at(CAPTURES);
  const auto quiets = quiets_in_generation_order(board);
  // Repeated over the quiet moves, these values give among the first eight: numbers 0 and 3 with
  // 300, then 2, 4 and 7 with 100, then 6 with 7, then 1 and 5 with zero.
  const int values[] = {300, 0, 100, 300, 100, 0, 7, 100};
  std::vector<std::pair<int, std::string>> rated;
  for (size_t i = 0; i < quiets.size(); ++i) {
    const int value = values[i % std::size(values)];
    order_tables[0].history[history_index(move_of(board, quiets[i].c_str()), board)] =
        static_cast<uint16_t>(value);
    rated.emplace_back(value, quiets[i]);
  }
  // The standard stable sort serves as the reference. The comparison is strict, so moves of equal
  // history keep the order they were added in.
  std::stable_sort(rated.begin(), rated.end(),
                   [](const auto& a, const auto& b) { return a.first > b.first; });
  std::vector<std::string> by_history;
  for (const auto& entry : rated) by_history.push_back(entry.second);
  EXPECT_EQ(picked_texts(board), joined({{"c3b5", "a2b3"}, by_history, {"d4e5"}}));
}

TEST_F(PickerTest, UnderPromotionsAndLosingPromotionsAfterTheQuietMoves) {
  Board board = board_at(PROMOTIONS);
  EXPECT_EQ(picked_texts(board),
            (std::vector<std::string>{"b7a8q", "e1d1", "e1f1", "e1d2", "e1e2", "e1f2", "b7a8n", "b7a8r",
                                      "b7a8b", "b7b8q", "b7b8r", "b7b8b", "b7b8n"}));
}

TEST_F(PickerTest, EvasionsScoredWithTheHashMoveFirst) {
  Board board = board_at("4k3/8/8/8/8/8/4r3/4K2R w K - 0 1");
  // The rook on e2 gives check and is undefended, so the king can take it or step to d1 or f1.
  // Without a hash move the capture would lead.
  EXPECT_EQ(picked_texts(board, move_of(board, "e1f1")), (std::vector<std::string>{"e1f1", "e1e2", "e1d1"}));
  // The rook can move to h8, but that does not answer the check, so this hash move is ignored.
  EXPECT_EQ(picked_texts(board, move_of(board, "h1h8")), (std::vector<std::string>{"e1e2", "e1d1", "e1f1"}));
}

TEST_F(PickerTest, HistoryRatioOnlyForQuietStageMoves) {
  Board board = board_at(CAPTURES);
  const Move quiet = move_of(board, "d4d8");
  const int index = history_index(quiet, board);
  // Each call starts a fresh picker and asks for the ratio right after the wanted move is handed
  // out, because the ratio belongs to the latest move of the state. A move that never comes up
  // gives -1.
  auto ratio_of = [&](Move wanted) {
    CheckSet checks;
    find_checkers(board, checks);
    PickerState state;
    picker_start(state, board, checks, 5, MOVE_NONE, 0);
    for (Move move; (move = picker_next(state, 0)) != MOVE_NONE;)
      if (move == wanted) return picker_history_ratio(state, 0);
    return -1;
  };
  // The ratio is hits over tries scaled so that 16384 is one; a move without a record counts as
  // fully successful.
  EXPECT_EQ(ratio_of(quiet), 16384);
  history_note_failure(quiet, board, 0);
  EXPECT_EQ(ratio_of(quiet), 8192);
  // From 1 hit in 1 try, a success and a failure give 2 hits in 3 tries: 16384 x 2 / 3 is 10922,
  // rounded down.
  order_tables[0].history_hits[index] = order_tables[0].history_tries[index] = 1;
  history_note_success(quiet, board, 0);
  history_note_failure(quiet, board, 0);
  EXPECT_EQ(ratio_of(quiet), 10922);
  history_note_failure(move_of(board, "c3b5"), board, 0);  // noisy: ignored
  EXPECT_EQ(ratio_of(move_of(board, "c3b5")), 16384);
  order_tables[0].killers[5][0] = quiet;
  // The record still says 10922, but the ratio applies only to moves from the quiet stage, so a
  // killer reports one.
  EXPECT_EQ(ratio_of(quiet), 16384);  // handed out by the killer stage
}

// Every position of the perft file, with table moves and killers drawn at random (legal
// moves, moves of other positions and plain noise): each legal move exactly once.
// Random hash moves and killers, legal or not, never change the set of moves handed out.
void expect_every_legal_move_once(Board& board, std::mt19937& rng, const std::string& fen) {
  // The reference set comes from the legal generator, sorted because the set differences below
  // need sorted ranges on both sides.
  MoveList legal;
  movegen_legal(board, legal);
  std::vector<Move> expected(legal.moves, legal.moves + legal.count);
  std::sort(expected.begin(), expected.end());
  for (int round = 0; round < 20; ++round) {
    auto draw = [&]() -> Move {
      // About half the draws are legal moves, the rest any 16-bit pattern. The count is tested
      // first, as a mated or stalemated position has no move to index and the remainder by zero
      // would be undefined.
      if (legal.count > 0 && rng() % 2) return legal.moves[rng() % legal.count];
      return static_cast<Move>(rng() & 0xFFFF);
    };
    // The cutoff update never leaves two equal killers.
    order_tables[0].killers[5][0] = draw();
    // Redraws until the slots differ. This keeps to the state that the picker can meet in a
    // search, where two equal killers do not occur.
    do order_tables[0].killers[5][1] = draw();
    while (order_tables[0].killers[5][1] == order_tables[0].killers[5][0]);
    std::vector<Move> got = picked(board, draw());
    std::sort(got.begin(), got.end());
    std::vector<Move> extra, missing;
    std::set_difference(got.begin(), got.end(), expected.begin(), expected.end(), std::back_inserter(extra));
    std::set_difference(expected.begin(), expected.end(), got.begin(), got.end(),
                        std::back_inserter(missing));
    // A move handed out twice shows up here as a larger size. A failed assertion leaves only this
    // helper, and the caller goes on with its next position.
    ASSERT_EQ(got.size(), expected.size()) << fen;
    ASSERT_TRUE(extra.empty() && missing.empty())
        << fen << " extra " << ::testing::PrintToString(texts_of(extra)) << " missing "
        << ::testing::PrintToString(texts_of(missing));
  }
}

TEST_F(PickerTest, HandsOutEveryLegalMoveOnce) {
  std::ifstream in(std::string(TEST_DATA_DIR) + "/perft.epd");
  // A fixed seed makes each run draw the same moves, so a failure can be repeated.
  std::mt19937 rng(7);
  std::string line;
  int positions = 0;
  while (std::getline(in, line)) {
    const std::string fen = line.substr(0, line.find(';'));
    // The position is the text before the first semicolon, or the whole line without one. Lines
    // with no slash hold no board and are skipped.
    if (fen.find('/') == std::string::npos) continue;
    Board board = board_at(fen.c_str());
    expect_every_legal_move_once(board, rng, fen);
    ++positions;
  }
  // An absent or empty data file would run the loop zero times and pass; this count catches it.
  EXPECT_GT(positions, 10);
}

// In Chess960 a castling move names the square of the own rook: it stays a quiet move, and
// the picker hands it out once whether it comes as the hash move, a killer or generated.
TEST_F(PickerTest, Chess960CastlingIsQuiet) {
  Board board;
  board_from_fen(board, "1r2k1r1/1p4p1/8/8/8/8/8/1R2K1R1 w GBgb - 0 1", true);
  for (const char* text : {"e1g1", "e1b1"}) {
    // The destination of both moves holds White's own rook. Reading that square as a captured
    // piece would make castling noisy and give it an exchange value, so it must rate like the
    // plain king step e1e2.
    const Move move = move_of(board, text);
    ASSERT_TRUE(move_is_castle(move)) << text;
    EXPECT_FALSE(move_is_noisy(move, board)) << text;
    EXPECT_EQ(exchange_eval(board, move), 0) << text;
    EXPECT_TRUE(exchange_at_least(board, move, 0)) << text;
    EXPECT_EQ(order_mvv_value(move, board), order_mvv_value(move_of(board, "e1e2"), board)) << text;
  }
  std::ifstream in(std::string(TEST_DATA_DIR) + "/chess960.epd");
  std::mt19937 rng(9);
  std::string line;
  for (int i = 0; std::getline(in, line); ++i) {
    if (i % 25 != 0) continue;
    const std::string fen = line.substr(0, line.find(';'));
    board_from_fen(board, fen.c_str(), true);
    expect_every_legal_move_once(board, rng, fen);
  }
}

// ---- Validity of moves from elsewhere ---------------------------------------------------------

TEST(MoveValidity, PseudoLegalityOfForeignMoves) {
  // With kind -1 the move is tested as move_of builds it for the board. Otherwise the low twelve
  // bits, origin and destination, are kept and kind replaces the upper four, which produces moves
  // whose flags do not fit the position.
  auto at = [](const char* fen, const char* text, int kind = -1) {
    Board board = board_at(fen);
    Move move = move_of(board, text);
    if (kind >= 0) move = static_cast<Move>((move & 0x0FFF) | kind);
    return move_is_pseudo_legal(board, move);
  };
  const char* castling = "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1";
  // The black rook on f8 looks down the open file to f1, which the king crosses when castling
  // short. Castling long passes d1 and c1 and stays valid.
  const char* f1_attacked = "r3kr2/8/8/8/8/8/8/R3K2R w KQq - 0 1";
  const struct {
    const char* fen;
    const char* move;
    int kind;
    bool valid;
  } cases[] = {
      {CAPTURES, "a2a3", -1, true},
      {CAPTURES, "a2a4", -1, true},
      {CAPTURES, "a2a5", -1, false},
      {CAPTURES, "a2b3", -1, true},
      {CAPTURES, "c3b5", -1, true},
      {CAPTURES, "c3c5", -1, false},
      {CAPTURES, "d4d8", -1, true},
      {CAPTURES, "d4f6", -1, false},
      {CAPTURES, "d4e5", -1, true},
      {CAPTURES, "d4c3", -1, false},
      {CAPTURES, "h3h4", -1, false},
      {CAPTURES, "b5b1", -1, false},
      {CAPTURES, "g1g3", -1, false},
      {CAPTURES, "g1h1", -1, true},
      {CAPTURES, "d4e6", -1, false},
      {CAPTURES, "a2a3", 0x3000, false},  // stray promotion-piece bits on a plain move
      {PROMOTIONS, "b7b8", 0, false},
      {PROMOTIONS, "b7b8q", -1, true},
      {PROMOTIONS, "b7a8", 0, false},
      {PROMOTIONS, "b7a8n", -1, true},
      {PROMOTIONS, "e1e2", 0xC000, false},
      {castling, "e1g1", -1, true},
      {castling, "e1c1", -1, true},
      {castling, "e1g1", 0, false},
      {f1_attacked, "e1g1", -1, false},
      {f1_attacked, "e1c1", -1, true},
      {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", "e5d6", -1, true},
      {"4k3/8/8/3pP3/8/8/8/4K3 w - - 0 1", "e5d6", 0xC000, false},
  };
  // The test is pseudo-legality: whether the move fits the pieces, the flags and the castling and
  // en passant state of this board.
  for (const auto& c : cases) EXPECT_EQ(at(c.fen, c.move, c.kind), c.valid) << c.fen << " " << c.move;
}

// ---- Ordering values, sort and history -----------------------------------------------------------

TEST(OrderValues, ScoresOfSingleMoves) {
  search_thread_ready();
  Board board = board_at(CAPTURES);
  // The killers go to ply 3, the ply passed to order_move_score below; killers of another ply
  // would not count.
  order_tables[0].killers[3][0] = move_of(board, "g1h2");
  order_tables[0].killers[3][1] = move_of(board, "g1f1");
  order_tables[0].history[history_index(move_of(board, "d4d8"), board)] = 77;
  // The bands do not overlap: hash move, good captures from about 4000, killers at 4 and 2, quiet
  // moves at history minus 24000, losing captures near -28000. A capture adds 6 times the victim
  // minus the attacker plus 5, with pawn 0, knight 1, rook 3, queen 4; queen takes pawn is 0 - 4 +
  // 5 = 1.
  const struct {
    const char* move;
    int score;
  } cases[] = {
      {"a2a3", 32766},  // the hash move
      {"g1h2", 4},         {"g1f1", 2},          {"d4d8", 77 - 24000},
      {"d4d1", -24000},    {"c3b5", 4000 + 22},   // knight takes rook: 6 x 3 - 1 + 5
      {"a2b3", 4000 + 11}, {"d4e5", -28000 + 1},  // queen takes defended pawn
  };
  const Move hash = move_of(board, "a2a3");
  for (const auto& c : cases)
    EXPECT_EQ(order_move_score(move_of(board, c.move), board, 3, hash, 0), c.score) << c.move;

  Board promotions = board_at(PROMOTIONS);
  EXPECT_EQ(order_mvv_value(move_of(promotions, "b7b8q"), promotions), -1);
  EXPECT_EQ(order_mvv_value(move_of(promotions, "b7b8n"), promotions), -4);
  // Pawn takes rook gives 6 x 3 - 0 + 5 = 23, yet the promotion to a knight puts it in the losing
  // band.
  EXPECT_EQ(order_capture_score(move_of(promotions, "b7a8n"), promotions), 23 - 28000);
  Board ep = board_at("4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1");
  // The square d6 is empty, so the victim must be taken as a pawn: 0 - 0 + 5 on top of 4000.
  EXPECT_EQ(order_capture_score(move_of(ep, "e5d6"), ep), 4005);
}

TEST(OrderSort, StableByValueHighestFirst) {
  MoveList list;
  const int16_t values[] = {5, 7, 5, 9};
  list.count = 4;
  for (int i = 0; i < 4; ++i) {
    // The moves are bare numbers that record the input order; 100 and 102 share the value 5 and
    // must stay in that order.
    list.moves[i] = static_cast<Move>(100 + i);
    list.values[i] = values[i];
  }
  move_list_sort(list);
  const Move moves[] = {103, 101, 100, 102};
  const int16_t sorted[] = {9, 7, 5, 5};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(list.moves[i], moves[i]);
    EXPECT_EQ(list.values[i], sorted[i]);
  }
}

TEST(OrderHistory, CutoffKillersAndHalving) {
  search_thread_ready();
  Board board = board_at(CAPTURES);
  OrderTables& tables = order_tables[0];
  const Move first = move_of(board, "d4d8"), second = move_of(board, "g1f1");
  const int index = history_index(first, board);

  history_note_cutoff(first, board, 10, 7, 0);
  // A cutoff at depth 10 adds the depth squared, 100.
  EXPECT_EQ(tables.history[index], 100);
  EXPECT_EQ(tables.killers[7][0], first);
  history_note_cutoff(second, board, 2, 7, 0);
  history_note_cutoff(second, board, 2, 7, 0);  // already killer 1: the pair stays
  // The new killer takes the first slot and pushes the old one to the second. Shifting again on
  // the repeat would fill both slots with the same move and lose d4d8.
  EXPECT_EQ(tables.killers[7][0], second);
  EXPECT_EQ(tables.killers[7][1], first);
  history_note_cutoff(move_of(board, "c3b5"), board, 10, 7, 0);  // a capture teaches nothing
  EXPECT_EQ(tables.killers[7][0], second);

  const int other = history_index(second, board);
  tables.history[index] = 16300;
  tables.history[other] = 3;
  // 16300 + 100 is 16400, halved to 8200. The other entry shrinks with it, (3 + 1) / 2 = 2, so the
  // moves keep their relative weight, and an entry of zero stays zero.
  history_note_cutoff(first, board, 10, 7, 0);  // 16400 halves the whole table, rounding up
  EXPECT_EQ(tables.history[index], 8200);
  EXPECT_EQ(tables.history[other], 2);
  EXPECT_EQ(tables.history[0], 0);

  tables.history_hits[index] = 101;
  tables.history_tries[index] = 16383;
  history_note_failure(first, board, 0);
  // The failure raises the tries to 16384, which halves both counters: 8192 tries, and 101 hits
  // become 51, rounded up.
  EXPECT_EQ(tables.history_tries[index], 8192);
  EXPECT_EQ(tables.history_hits[index], 51);
  tables.history_tries[index] = 16383;
  history_note_success(first, board, 0);
  EXPECT_EQ(tables.history_tries[index], 8192);
  // The hit is counted before the halving: 51 + 1 = 52, then 26. Halving first would have given
  // 27.
  EXPECT_EQ(tables.history_hits[index], 26);
}

}  // namespace
