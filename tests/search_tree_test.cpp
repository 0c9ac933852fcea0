// The search tree below the root: full-width and quiescence results on small positions,
// draws and mates by rule, the table at a node, the check test and the per-move rules.
#include <gtest/gtest.h>

#include "search/rules.h"
#include "search/tree.h"
#include "search_tree_support.h"

namespace {

Move pv[MAX_LINE];

uint64_t nodes() { return thread_search[0].nodes.load(); }

int full_width(Board& board, int alpha, int beta, int depth, int height, int node_kind = 0) {
  return search_alpha_beta(board, alpha, beta, depth, height, pv, node_kind, false, 0);
}

int quiesce(Board& board, int alpha, int beta, int qdepth, int height, int check_limit) {
  return search_quiesce(board, alpha, beta, qdepth, height, pv, 0, check_limit);
}

bool checkmated(Board& board) {
  MoveList legal;
  movegen_legal(board, legal);
  CheckSet checks;
  return legal.count == 0 && find_checkers(board, checks) > 0;
}

class TreeTest : public ::testing::Test {
 protected:
  void SetUp() override { search_thread_ready(4); }
};

TEST_F(TreeTest, MateInTwoFromAPvNode) {
  Board board = board_at("7k/8/5K2/8/8/8/8/6R1 w - - 0 1");
  const Board before = board;
  EXPECT_EQ(full_width(board, -30000, 30000, 4, 0), 30000 - 3);
  EXPECT_EQ(board.key_full, before.key_full);
  EXPECT_TRUE(board_is_ok(board));
  int length = 0;
  while (pv[length] != MOVE_NONE) ++length;
  ASSERT_EQ(length, 3);
  Board line = board;
  for (int i = 0; i < 3; ++i) {
    UndoRecord undo;
    board_play_move(line, pv[i], undo);
  }
  EXPECT_TRUE(checkmated(line));
}

TEST_F(TreeTest, TerminalPositionsAndDrawsByRule) {
  const struct {
    const char* fen;
    int expected;
  } cases[] = {
      {"7k/5Q2/6K1/8/8/8/8/8 b - - 0 1", 0},             // stalemate
      {"7k/6Q1/6K1/8/8/8/8/8 b - - 0 1", 1 - 30000},     // checkmated at height 1
      {"7k/6Q1/6K1/8/8/8/8/8 b - - 100 90", 1 - 30000},  // mate outranks the fifty-move rule
      {"7k/6Q1/6K1/8/8/8/8/8 b - - 101 90", 0},
      {"7k/8/6K1/8/8/8/8/6Q1 b - - 100 90", 0},
      {"k7/8/8/8/8/8/5q2/7K w - - 0 1", 0},  // bare king stalemated in the corner
  };
  for (const auto& c : cases) {
    Board board = board_at(c.fen);
    EXPECT_EQ(full_width(board, -30000, 30000, 3, 1), c.expected) << c.fen;
    EXPECT_EQ(quiesce(board, -30000, 30000, 0, 1, 0), c.expected) << c.fen;
  }
}

TEST_F(TreeTest, CornerStalemateNeedsNoEvaluation) {
  Board board = board_at("k7/8/8/8/8/8/5q2/7K w - - 0 1");
  EXPECT_TRUE(search_corner_stalemate(board));
  EXPECT_EQ(quiesce(board, -30000, 30000, 0, 1, 0), 0);
  EXPECT_EQ(nodes(), 1u);
  Board free_corner = board_at("k7/8/8/8/8/8/4q3/7K w - - 0 1");  // g2 is free
  EXPECT_FALSE(search_corner_stalemate(free_corner));
}

TEST_F(TreeTest, RepetitionFourPliesBackIsADraw) {
  Board board = board_at("4k3/8/8/8/8/8/8/QN2K3 w - - 0 1");
  play_moves(board, "b1c3 e8d8 c3b1 d8e8");
  EXPECT_TRUE(search_repetition(board));
  EXPECT_EQ(full_width(board, -30000, 30000, 2, 1), 0);
  EXPECT_EQ(quiesce(board, -30000, 30000, 0, 1, 0), 0);
  Board ahead = board_at("4k3/8/8/8/8/8/8/QN2K3 w - - 0 1");
  play_moves(ahead, "b1c3 e8d8");
  EXPECT_FALSE(search_repetition(ahead));
  EXPECT_GT(full_width(ahead, -30000, 30000, 2, 1), 500);
}

// ---- Quiescence ---------------------------------------------------------------------------------

TEST_F(TreeTest, StandPatAtBetaReturnsTheStaticScore) {
  Board board = board_at("4k3/8/8/8/8/8/8/Q3K3 w - - 0 1");
  const int expected = eval_position(0, board, -100, 100);
  ASSERT_GE(expected, 100);
  EXPECT_EQ(quiesce(board, -100, 100, 0, 1, 0), expected);
  EXPECT_EQ(nodes(), 1u);
}

TEST_F(TreeTest, CaptureFilter) {
  const struct {
    const char* fen;
    bool searched;
  } cases[] = {
      {"4k3/8/2p5/3p4/8/8/8/3RK3 w - - 0 1", false},  // rook takes a defended pawn
      {"4k3/8/2p5/3b4/8/4N3/8/4K3 w - - 0 1", true},  // knight takes bishop: no exchange test
      {"4k3/8/8/3p4/8/8/8/3RK3 w - - 0 1", true},     // rook takes a free pawn
  };
  for (const auto& c : cases) {
    search_thread_ready();
    Board board = board_at(c.fen);
    quiesce(board, -30000, 30000, -1, 1, 0);  // below the quiet-check plies
    EXPECT_EQ(nodes() > 1, c.searched) << c.fen;
  }
}

TEST_F(TreeTest, QuietChecksOnlyInTheFirstPlies) {
  const struct {
    int qdepth, limit;
    bool searched;
  } cases[] = {{0, 0, true}, {-1, 0, false}, {-1, -1, true}, {-2, -1, false}};
  for (const auto& c : cases) {
    search_thread_ready();
    Board board = board_at("4k3/8/8/8/8/8/8/R3K3 w - - 0 1");  // Ra8+ is the only candidate
    quiesce(board, -30000, 30000, c.qdepth, 1, c.limit);
    EXPECT_EQ(nodes() > 1, c.searched) << c.qdepth << " " << c.limit;
  }
}

TEST_F(TreeTest, FutileCaptureAtANullWindowSetsTheBestScore) {
  Board board = board_at("4k3/8/8/3n4/8/8/8/3RK3 w - - 0 1");
  const int alpha = eval_position(0, board, -32768, 32768) + 600;
  const int stand_pat = eval_position(0, board, alpha, alpha + 1);
  ASSERT_LE(stand_pat + 50 + 325, alpha);
  EXPECT_EQ(quiesce(board, alpha, alpha + 1, -1, 1, 0), stand_pat + 50 + 325);
  EXPECT_EQ(nodes(), 1u);

  search_thread_ready();
  Board queen = board_at("4k3/8/8/3q4/8/8/8/3RK3 w - - 0 1");  // a queen capture is never futile
  const int queen_alpha = eval_position(0, queen, -32768, 32768) + 1200;
  quiesce(queen, queen_alpha, queen_alpha + 1, -1, 1, 0);
  EXPECT_GT(nodes(), 1u);
}

TEST_F(TreeTest, HeightLimitReturnsTheStaticScoreEvenInCheck) {
  Board board = board_at("4k3/8/8/8/8/8/4r3/4K3 w - - 0 1");
  const int expected = eval_position(0, board, 255 - 29998, 29999 - 255);
  EXPECT_EQ(quiesce(board, -30000, 30000, 0, 255, 0), expected);
}

// ---- The table at a node ---------------------------------------------------------------------------

TEST_F(TreeTest, TableBoundsCutOnlyOffThePv) {
  Board board = board_at(START_FEN);
  ttable_save(board.key_full, move_of(board, "e2e4"), 10, TT_EXACT, 123, 0);
  EXPECT_EQ(full_width(board, -1000, 1000, 3, 1, 1), 123);
  EXPECT_EQ(nodes(), 1u);
  full_width(board, -1000, 1000, 2, 1, 0);
  EXPECT_GT(nodes(), 2u);

  // A stored mate against the side to move is an upper bound at any depth; a decided
  // endgame score of too little depth is not.
  search_thread_ready();
  ttable_save(board.key_full, MOVE_NONE, 1, TT_UPPER, -29990, 0);
  EXPECT_EQ(full_width(board, -29000, -28999, 3, 2, 1), -29988);
  EXPECT_EQ(nodes(), 1u);
  search_thread_ready();
  ttable_save(board.key_full, MOVE_NONE, 1, TT_LOWER, 5000, 0);
  full_width(board, 100, 101, 2, 2, 1);
  EXPECT_GT(nodes(), 1u);
}

TEST_F(TreeTest, ResultIsStoredWithItsBound) {
  Board board = board_at("7k/8/5K2/8/8/8/8/6R1 w - - 0 1");
  full_width(board, -30000, 30000, 4, 0);
  TableHit hit;
  ASSERT_TRUE(ttable_lookup(board.key_full, hit));
  EXPECT_EQ(hit.bound, TT_EXACT);
  EXPECT_EQ(hit.depth, 4);
  EXPECT_EQ(hit.score, 30000 - 3);  // at height 0 the stored form is the score itself
  EXPECT_EQ(hit.move, pv[0]);
}

// ---- The check test and the per-move rules ----------------------------------------------------------

TEST(MoveRules, GivesCheck) {
  const struct {
    const char* fen;
    const char* move;
    bool check;
  } cases[] = {
      {"4k3/8/8/8/4N3/8/8/4R1K1 w - - 0 1", "e4c5", true},  // uncovers the rook
      {"4k3/8/8/8/4N3/8/8/4R1K1 w - - 0 1", "e4g3", true},
      {"4k3/8/8/8/8/4P3/8/4R1K1 w - - 0 1", "e3e4", false},  // stays on the file
      {"4k3/8/8/8/R7/8/8/6K1 w - - 0 1", "a4e4", true},
      {"4k3/8/8/8/R7/8/8/6K1 w - - 0 1", "a4a7", false},
      {"4k3/P7/8/8/8/8/8/6K1 w - - 0 1", "a7a8q", true},  // the new queen on the rank
      {"4k3/P7/8/8/8/8/8/6K1 w - - 0 1", "a7a8n", false},
      {"4k3/8/3P4/8/8/8/8/6K1 w - - 0 1", "d6d7", true},
      {"5k2/8/8/8/8/8/8/4K2R w K - 0 1", "e1g1", true},  // the rook arrives on f1
      {"4k3/8/8/8/8/8/2B5/6K1 w - - 0 1", "c2a4", true},
      {"4k3/8/8/8/8/8/2B5/6K1 w - - 0 1", "c2b3", false},
  };
  for (const auto& c : cases) {
    Board board = board_at(c.fen);
    EXPECT_EQ(move_gives_check(board, move_of(board, c.move)), c.check) << c.fen << " " << c.move;
  }
}

TEST(MoveRules, Extensions) {
  const struct {
    const char* fen;
    const char* move;
    int node_kind;
    bool capture_extended;
    bool extended, child_flag;
  } cases[] = {
      // King, rook and knight against king and bishop: taking the bishop decides the ending.
      {"4k3/8/8/3b4/8/2N5/8/R3K3 w - - 0 1", "c3d5", 0, false, true, false},
      {"4k3/8/8/3b4/8/2N5/8/R3K3 w - - 0 1", "c3d5", 1, false, false, false},
      // A check that loses the knight: extended only at PV nodes.
      {"4k3/4p3/8/8/4N3/8/8/4K3 w - - 0 1", "e4d6", 0, false, true, false},
      {"4k3/4p3/8/8/4N3/8/8/4K3 w - - 0 1", "e4d6", 1, false, false, false},
      // A capture is extended once; a passed-pawn move always.
      {"4k3/2p5/8/3p4/4P3/8/8/4K3 w - - 0 1", "e4d5", 0, false, true, true},
      {"4k3/2p5/8/3p4/4P3/8/8/4K3 w - - 0 1", "e4d5", 0, true, false, false},
      {"4k3/2p5/8/3p4/4P3/8/8/4K3 w - - 0 1", "e4e5", 0, true, true, false},
      {"4k3/2p5/8/3p4/4P3/8/8/4K3 w - - 0 1", "e4e5", 1, false, false, false},
  };
  for (const auto& c : cases) {
    Board board = board_at(c.fen);
    const NodeRules node{c.node_kind, 5, false, false, c.capture_extended};
    const Extension extension = rules_extension(board, move_of(board, c.move), node);
    EXPECT_EQ(extension.extended, c.extended) << c.fen << " " << c.move << " kind " << c.node_kind;
    EXPECT_EQ(extension.capture_extended, c.child_flag) << c.fen << " " << c.move;
  }
}

TEST(MoveRules, PassedPawnMoves) {
  const struct {
    const char* fen;
    const char* move;
    bool passed;
  } cases[] = {
      {"4k3/8/8/8/8/8/4P3/4K3 w - - 0 1", "e2e4", true},
      {"4k3/3p4/8/8/8/8/4P3/4K3 w - - 0 1", "e2e4", false},  // enemy pawn ahead on the d-file
      {"4k3/8/8/8/3p4/8/4P3/4K3 w - - 0 1", "e2e3", false},  // d4 is ahead of e3 on a neighbour file
      {"4k3/8/8/8/3p4/8/4P3/4K3 w - - 0 1", "e2e4", true},   // but beside e4, not ahead of it
      {"4k3/8/4P3/8/8/8/4P3/4K3 w - - 0 1", "e2e3", false},  // own pawn ahead on the file
      {"4k3/4p3/8/8/8/8/8/4K3 b - - 0 1", "e7e5", true},
      {"4k3/4p3/8/8/5P2/8/8/4K3 b - - 0 1", "e7e6", false},
  };
  for (const auto& c : cases) {
    Board board = board_at(c.fen);
    EXPECT_EQ(move_is_passed_pawn(board, move_of(board, c.move)), c.passed) << c.fen << " " << c.move;
  }
}

TEST(MoveRules, HistoryPruningAndReduction) {
  const NodeRules cut2{1, 2, false, false, false}, cut3{1, 3, false, false, false};
  const NodeRules pv3{0, 3, false, false, false}, evading{1, 2, true, false, false};
  EXPECT_FALSE(rules_history_prune(cut2, 9000, 2, false));
  EXPECT_TRUE(rules_history_prune(cut2, 9000, 3, false));
  EXPECT_FALSE(rules_history_prune(cut2, 9000, 3, true));   // passed pawn
  EXPECT_FALSE(rules_history_prune(cut3, 9000, 4, false));  // 9000 >= 4915
  EXPECT_TRUE(rules_history_prune(cut3, 4914, 4, false));
  EXPECT_FALSE(rules_history_prune(pv3, 100, 10, false));
  EXPECT_FALSE(rules_history_prune(evading, 100, 10, false));

  EXPECT_EQ(rules_futility_margin(1), 100);
  EXPECT_EQ(rules_futility_margin(2), 300);
  EXPECT_EQ(rules_futility_margin(3), 350);

  Board board = board_at("6k1/8/5p2/1r2p3/3Q4/1nN5/P7/6K1 w - - 0 1");
  const Move quiet = move_of(board, "d4d8"), capture = move_of(board, "c3b5");
  bool phase = true;
  EXPECT_FALSE(rules_reduce(board, quiet, cut3, 2, false, phase));
  EXPECT_TRUE(phase);  // never reached the captures test
  EXPECT_FALSE(rules_reduce(board, capture, cut3, 3, false, phase));
  EXPECT_TRUE(phase);
  EXPECT_TRUE(rules_reduce(board, quiet, cut3, 3, false, phase));
  EXPECT_FALSE(phase);
  EXPECT_TRUE(rules_reduce(board, capture, cut3, 4, false, phase));  // a bad capture after the quiets
  phase = true;
  EXPECT_FALSE(rules_reduce(board, quiet, pv3, 3, false, phase));
  EXPECT_TRUE(rules_reduce(board, quiet, pv3, 6, false, phase));
  EXPECT_FALSE(rules_reduce(board, quiet, pv3, 6, true, phase));
}

}  // namespace
