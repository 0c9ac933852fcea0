// Fixed-square patterns: trapped and blocked bishops, rooks shut in by the king.
#include <gtest/gtest.h>

#include "tests/eval_test_support.h"

namespace {

EvalPair patterns_of(const Board& board) {
  EvalPair score = {0, 0};
  pattern_terms(board, score.opening, score.endgame);
  return score;
}

struct PatternCase {
  const char* fen;
  int opening, endgame;  // White's view
};

const PatternCase PATTERN_CASES[] = {
    // Bishop trapped on a7 or b8 by the b6/c7 pawns.
    {"4k3/B7/1p6/8/8/8/8/4K3 w - - 0 1", -100, -100},
    {"1B2k3/2p5/8/8/8/8/8/4K3 w - - 0 1", -100, -100},
    // Both alternatives at once still cost one amount.
    {"1B2k3/B1p5/1p6/8/8/8/8/4K3 w - - 0 1", -100, -100},
    // Only an enemy pawn traps.
    {"4k3/B7/1P6/8/8/8/8/4K3 w - - 0 1", 0, 0},
    // Bishop trapped on h7 or g8.
    {"4k3/7B/6p1/8/8/8/8/4K3 w - - 0 1", -100, -100},
    {"4k1B1/5p2/8/8/8/8/8/4K3 w - - 0 1", -100, -100},
    // Bishop on a6 or h6 facing a pawn on b5 or g5.
    {"4k3/8/B7/1p6/8/8/8/4K3 w - - 0 1", -50, -50},
    {"4k3/8/7B/6p1/8/8/8/4K3 w - - 0 1", -50, -50},
    // Bishop behind a d2 or e2 pawn whose square ahead is taken by either colour.
    {"4k3/8/8/8/8/3N4/3P4/2B1K3 w - - 0 1", -50, 0},
    {"4k3/8/8/8/8/4p3/4P3/4KB2 w - - 0 1", -50, 0},
    // The start position and the one after 1.e3 match nothing.
    {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 0, 0},
    {"rnbqkbnr/pppppppp/8/8/8/4P3/PPPP1PPP/RNBQKBNR b KQkq - 0 1", 0, 0},
    // Queen's side rook shut in: king c1 or b1, rook a1, a2 or b1.
    {"4k3/8/8/8/8/8/8/R1K5 w - - 0 1", -50, 0},
    {"4k3/8/8/8/8/8/R7/1K6 w - - 0 1", -50, 0},
    {"4k3/8/8/8/8/8/8/1RK5 w - - 0 1", -50, 0},
    // King's side rook shut in: king f1 or g1, rook h1, h2 or g1.
    {"4k3/8/8/8/8/8/8/6KR w - - 0 1", -50, 0},
    {"4k3/8/8/8/8/8/7R/5K2 w - - 0 1", -50, 0},
    {"4k3/8/8/8/8/8/8/5KR1 w - - 0 1", -50, 0},
    // King in the corner beside its rook, or an enemy rook beside the king: nothing.
    {"4k3/8/8/8/8/8/8/6RK w - - 0 1", 0, 0},
    {"4k3/8/8/8/8/8/8/6Kr w - - 0 1", 0, 0},
    // Rows add up, and Black's trapped a2 bishop counts for White.
    {"4k3/8/8/8/8/1P1NN3/b2PP3/2B2BKR w - - 0 1", -50, 100},
};

TEST(EvalPatterns, EveryRowAndItsColourMirror) {
  for (const PatternCase& c : PATTERN_CASES)
    expect_term_and_colour_mirror(patterns_of, c.fen, c.opening, c.endgame);
}

TEST(EvalPatterns, EnterTheEvaluationInWhitesViewWhoeverMoves) {
  for (const char* fen : {"4k3/pp6/8/8/8/8/PP6/6KR w - - 0 1", "4k3/pp6/8/8/8/8/PP6/6KR b - - 0 1"}) {
    SCOPED_TRACE(fen);
    EvalBreakdown b;
    eval_run(0, board_of(fen), -32768, 32768, &b);
    EXPECT_EQ(b.patterns.opening, -50);
    EXPECT_EQ(b.patterns.endgame, 0);
  }
}

}  // namespace
