// Passed pawns against the pieces: rank bonus, free advance, unstoppable runners, king
// distances, and the square and escort rules on their own.
#include <gtest/gtest.h>

#include "tests/eval_test_support.h"

namespace {

EvalPair passers_of(const Board& board) {
  EvalPair score = {0, 0};
  passer_terms(board, pawn_compute(board), score.opening, score.endgame);
  return score;
}

struct PasserCase {
  const char* fen;
  int opening, endgame;  // White's view
};

const PasserCase PASSER_CASES[] = {
    // e7 with e8 free: q = 180 + 20 * 4 - 5 * 2 = 250, endgame 20 + 250.
    {"k7/4P3/4K3/8/8/8/8/7r b - - 0 1", 70, 270},
    // e8 attacked by the rook and defended by nothing: b = 120.
    {"k6r/4P3/4K3/8/8/8/8/8 b - - 0 1", 70, 210},
    // A rook behind the pawn defends e8 through it: free again.
    {"k6r/4P3/2K5/8/8/8/8/4R3 b - - 0 1", 70, 270},
    // The king defends e8: free, and one square closer (q = 255).
    {"k6r/3KP3/8/8/8/8/8/8 b - - 0 1", 70, 275},
    // A piece on the square in front: not free, b = 120, factor 77.
    {"r3k3/8/4n3/4P3/8/8/8/4K3 w - - 0 1", 28, 61},
    // Doubled passer: only the leading e5 counts (free, q = 195).
    {"r3k3/8/8/4P3/8/4P3/8/4K3 w - - 0 1", 28, 79},
    // King and pawn against king: a2 outruns the king (b = 920) but its factor is 0.
    {"7k/8/8/8/8/8/P7/4K3 w - - 0 1", 10, 20},
    // The same runner on a5: 20 + (77 * (920 + 140 - 25) + 128) / 256.
    {"7k/8/8/P7/8/8/8/4K3 w - - 0 1", 28, 331},
    // An enemy knight ends the pawn ending: merely free, q = 180 + 140 - 25.
    {"7k/8/8/P7/8/8/8/4K2n w - - 0 1", 28, 109},
    // Enemy pawns do not: the runner keeps 920, the h7 passer adds 10 / 20 for Black.
    {"7k/7p/8/P7/8/8/8/4K3 w - - 0 1", 18, 311},
    // A rook in front of e6 defeats the square rule; the king on d7 still escorts.
    {"8/3KR3/4P3/8/8/8/8/k7 w - - 0 1", 46, 643},
    // Without the escort the blocked pawn is worth b = 120 only.
    {"8/4R3/4P3/8/8/8/8/k6K w - - 0 1", 46, 146},
    // Passers on their second and third ranks: exactly 10 / 20.
    {"r3k3/8/8/8/8/8/4P3/4K2R w - - 0 1", 10, 20},
    {"r3k3/8/8/8/8/4P3/8/4K2R w - - 0 1", 10, 20},
};

TEST(EvalPassers, PasserTermsAndTheirColourMirror) {
  for (const PasserCase& c : PASSER_CASES)
    expect_term_and_colour_mirror(passers_of, c.fen, c.opening, c.endgame);
}

struct RuleCase {
  const char* fen;
  const char* pawn;  // White's pawn
  bool expected;
};

const RuleCase OUTRUN_CASES[] = {
    // a2 runs as from a3: 5 against the king's 7, or 6 against g8's 6 only with the move.
    {"7k/8/8/8/8/8/P7/4K3 w - - 0 1", "a2", true},
    {"6k1/8/8/8/8/8/P7/4K3 w - - 0 1", "a2", true},
    {"6k1/8/8/8/8/8/P7/4K3 b - - 0 1", "a2", false},
    {"5k2/8/8/8/8/8/P7/4K3 w - - 0 1", "a2", false},
    // e6 outruns a1, unless its own rook or king stands in front of it.
    {"8/8/4P3/8/8/8/8/k6K w - - 0 1", "e6", true},
    {"8/4R3/4P3/8/8/8/8/k6K w - - 0 1", "e6", false},
    {"4K3/8/4P3/8/8/8/8/k7 w - - 0 1", "e6", false},
};

const RuleCase ESCORT_CASES[] = {
    {"8/3KR3/4P3/8/8/8/8/k7 w - - 0 1", "e6", true},
    {"8/4K3/4P3/8/8/8/8/k7 w - - 0 1", "e6", true},
    {"8/8/3KP3/8/8/8/8/k7 w - - 0 1", "e6", false},
    // A king in front of its rook pawn does not escort it; beside it, it does.
    {"K7/P7/8/8/8/8/8/7k w - - 0 1", "a7", false},
    {"8/PK6/8/8/8/8/8/7k w - - 0 1", "a7", true},
    {"1K6/P7/8/8/8/8/8/7k w - - 0 1", "a7", true},
    {"7K/7P/8/8/8/8/8/k7 w - - 0 1", "h7", false},
};

TEST(EvalPassers, RuleOfTheSquareForBothColours) {
  for (const RuleCase& c : OUTRUN_CASES) {
    SCOPED_TRACE(c.fen);
    const Square pawn = square_named(c.pawn[0], c.pawn[1] - '0');
    EXPECT_EQ(passer_outruns_king(WHITE, board_of(c.fen), pawn), c.expected);
    EXPECT_EQ(passer_outruns_king(BLACK, board_of(fen_flip_colours(c.fen)), pawn ^ 0xF0), c.expected);
  }
}

TEST(EvalPassers, KingEscortForBothColours) {
  for (const RuleCase& c : ESCORT_CASES) {
    SCOPED_TRACE(c.fen);
    const Square pawn = square_named(c.pawn[0], c.pawn[1] - '0');
    EXPECT_EQ(passer_escorted(board_of(c.fen), WHITE, pawn), c.expected);
    EXPECT_EQ(passer_escorted(board_of(fen_flip_colours(c.fen)), BLACK, pawn ^ 0xF0), c.expected);
  }
}

TEST(EvalPassers, EnterTheEvaluationInWhitesViewWhoeverMoves) {
  // The e7 runner again, with blocked pawns so that no draw rule cuts the evaluation short.
  for (const char* fen : {"k7/pp2P3/4K3/8/8/8/PP6/7r b - - 0 1", "k7/pp2P3/4K3/8/8/8/PP6/7r w - - 0 1"}) {
    SCOPED_TRACE(fen);
    EvalBreakdown b;
    eval_run(0, board_of(fen), -32768, 32768, &b);
    EXPECT_EQ(b.passers.opening, 70);
    EXPECT_EQ(b.passers.endgame, 270);
  }
}

}  // namespace
