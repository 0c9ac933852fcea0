// Endgame knowledge: scale adjustments, class rules and the dead-draw recogniser. Every
// position is also checked with colours swapped and with files mirrored.
#include <gtest/gtest.h>

#include "tests/eval_test_support.h"

namespace {

std::vector<std::string> twins_of(const std::string& fen) {
  return {fen, fen_flip_colours(fen), fen_mirror_files(fen), fen_flip_colours(fen_mirror_files(fen))};
}

// Scales after the adjustments, in the original position's colours.
void adjusted_scales(const std::string& fen, bool flipped, int out[2]) {
  const Board board = board_of(fen);
  const MaterialCacheEntry material = material_compute(board);
  int scale[2] = {material.scale[WHITE], material.scale[BLACK]};
  draw_scale_adjust(board, material, pawn_compute(board), scale);
  out[WHITE] = scale[flipped ? BLACK : WHITE];
  out[BLACK] = scale[flipped ? WHITE : BLACK];
}

struct ScaleCase {
  const char* fen;
  int white, black;
};

const ScaleCase SCALE_CASES[] = {
    // h-pawns with the light bishop, the black king next to the dark h8: White cannot win.
    {"6k1/8/8/8/8/7P/7P/1B2K3 w - - 0 1", 0, 2},
    {"4k3/8/8/8/8/7P/7P/1B2K3 w - - 0 1", 16, 2},
    {"6k1/8/8/8/8/7P/7P/2B1K3 w - - 0 1", 16, 2},
    // The king in front of the lone pawn (no bishop at all): no win.
    {"7n/8/2k5/8/2P5/8/8/4K3 w - - 0 1", 0, 0},
    {"7n/8/8/8/2P5/2k5/8/4K3 w - - 0 1", 8, 0},
    // Knight and pawn with the king in front, pawn not yet on its seventh.
    {"7b/8/2k5/8/2P5/8/8/1N2K3 w - - 0 1", 0, 0},
    {"2k4b/2P5/8/8/8/8/8/1N2K3 w - - 0 1", 4, 0},
};

TEST(EvalRecognizers, ScaleAdjustments) {
  for (const ScaleCase& c : SCALE_CASES)
    for (const std::string& fen : twins_of(c.fen)) {
      SCOPED_TRACE(fen);
      int scale[2];
      adjusted_scales(fen, fen_fields(fen)[1] != fen_fields(c.fen)[1], scale);
      EXPECT_EQ(scale[WHITE], c.white);
      EXPECT_EQ(scale[BLACK], c.black);
    }
  // A score for the side whose scale is 0 evaluates to 0.
  EXPECT_EQ(eval_full(board_of("6k1/8/8/8/8/7P/7P/1B2K3 w - - 0 1")), 0);
}

struct DrawCase {
  const char* fen;
  bool draw;
};

const DrawCase CLASS_CASES[] = {
    // Queen against a pawn on the seventh.
    {"8/PK6/8/8/8/7q/8/6k1 w - - 0 1", true},
    {"8/PK6/8/2k5/8/7q/8/8 w - - 0 1", false},
    {"2K5/2P5/8/8/8/8/7q/7k w - - 0 1", true},
    {"2K5/2P5/8/2k5/8/8/8/7q w - - 0 1", false},
    // Rook against pawn.
    {"7r/8/2KP4/8/8/7k/8/8 w - - 0 1", true},
    {"7r/8/2KP4/5k2/8/8/8/8 w - - 0 1", false},
    // Bishop against pawn: the path is covered, not covered, or blocked by the king.
    {"8/8/8/2P5/5b2/8/8/4K2k w - - 0 1", true},
    {"8/8/8/2P5/8/8/8/b3K2k w - - 0 1", false},
    {"8/8/3k4/2P5/5b2/8/8/4K3 b - - 0 1", false},
    // Knight against pawn; for a rook pawn the corner square does not count.
    {"8/8/8/2P5/1n6/8/8/4K2k w - - 0 1", true},
    {"8/8/8/2P5/8/8/8/k3K2n w - - 0 1", false},
    {"8/8/Pn6/8/8/8/8/4K2k w - - 0 1", false},
    {"2n5/8/P7/8/8/8/8/4K2k w - - 0 1", true},
    // Knight and rook pawn on the seventh with the king in the corner.
    {"1k6/P7/8/8/8/8/8/N3K3 b - - 0 1", true},
    {"3k4/P7/8/8/8/8/8/N3K3 w - - 0 1", false},
    // Rook and pawn against rook.
    {"1k6/8/7r/1P6/8/8/8/R3K3 w - - 0 1", true},
    {"8/1k6/7r/1P6/8/8/8/R3K3 w - - 0 1", true},
    {"5k2/8/7r/1P6/8/8/8/R3K3 w - - 0 1", false},
    // Opposite-coloured bishops with the defender's bishop on the path.
    {"8/8/8/2P5/5b2/3B4/8/4K2k w - - 0 1", true},
    {"8/8/8/2P5/5b2/2B5/8/4K2k w - - 0 1", false},
};

TEST(EvalRecognizers, ClassRulesSetBothScalesToZero) {
  for (const DrawCase& c : CLASS_CASES)
    for (const std::string& fen : twins_of(c.fen)) {
      SCOPED_TRACE(fen);
      int scale[2];
      adjusted_scales(fen, false, scale);
      EXPECT_EQ(scale[WHITE] == 0 && scale[BLACK] == 0, c.draw);
      if (c.draw) {
        EXPECT_EQ(eval_full(board_of(fen)), 0);
      }
    }
}

const DrawCase DEAD_DRAW_CASES[] = {
    {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", true},
    {"4k3/8/8/8/8/8/8/4KB2 w - - 0 1", true},
    {"4kn2/8/8/8/8/8/8/4K3 b - - 0 1", true},
    // King and pawn: the defender in front of a pawn on its sixth, and the c7 cases.
    {"8/4k3/4P3/8/4K3/8/8/8 w - - 0 1", true},
    {"2k5/2P5/1K6/8/8/8/8/8 w - - 0 1", true},
    {"2k5/2P5/1K6/8/8/8/8/8 b - - 0 1", false},
    {"4k3/8/4K3/4P3/8/8/8/8 w - - 0 1", false},
    // Rook pawn with its king shut in on the rook file; from the seventh the pawn promotes.
    {"8/8/2k5/K7/P7/8/8/8 w - - 0 1", true},
    {"2k5/P7/K7/8/8/8/8/8 w - - 0 1", false},
    {"2k5/P7/K7/8/8/8/8/8 b - - 0 1", false},
    // Bishops of the same colour only.
    {"2b1k3/8/8/8/8/8/8/4KB2 w - - 0 1", true},
    {"2b1k3/8/8/8/8/8/8/2B1K3 w - - 0 1", false},
    // Rook pawn and the bishop that does not cover the corner.
    {"k7/8/8/8/8/P7/8/2B1K3 w - - 0 1", true},
    {"k7/8/8/8/8/P7/8/1B2K3 w - - 0 1", false},
    // Five men: not looked at.
    {"4kn2/8/8/8/8/8/8/1N2KN2 w - - 0 1", false},
    // Two knights are no dead draw for this recogniser.
    {"4k3/8/8/8/8/8/8/1N2KN2 w - - 0 1", false},
};

TEST(EvalRecognizers, DeadDraws) {
  for (const DrawCase& c : DEAD_DRAW_CASES)
    for (const std::string& fen : twins_of(c.fen)) {
      SCOPED_TRACE(fen);
      EXPECT_EQ(recognize_draw(board_of(fen), 0), c.draw);
    }
}

// Bishop and knight against the king: the dark bishop on e3 mates only in a1 or h8. Each
// pair puts the lone king on a better square, then a worse one; the twins cover the light
// bishop and the strong side as Black.
struct CornerCase {
  const char* better;
  const char* worse;
};

const CornerCase CORNER_CASES[] = {
    // The right corner against the wrong corner of the same side of the board.
    {"8/8/8/8/8/3KB2N/8/k7 w - - 0 1", "k7/8/8/8/8/3KB2N/8/8 w - - 0 1"},
    {"7k/8/8/8/8/3KB2N/8/8 w - - 0 1", "8/8/8/8/8/3KB2N/8/7k w - - 0 1"},
    // The right corner against the centre, though the centre is nearer the strong king.
    {"8/8/8/8/8/3KB2N/8/k7 w - - 0 1", "8/8/8/4k3/8/3KB2N/8/8 w - - 0 1"},
    {"7k/8/8/8/8/3KB2N/8/8 w - - 0 1", "8/8/8/3k4/8/3KB2N/8/8 w - - 0 1"},
    // Along the edge, each step towards the right corner is progress.
    {"8/8/8/8/8/k2KB2N/8/8 w - - 0 1", "8/8/8/k7/8/3KB2N/8/8 w - - 0 1"},
    {"8/8/8/k7/8/3KB2N/8/8 w - - 0 1", "k7/8/8/8/8/3KB2N/8/8 w - - 0 1"},
    // The edge before the centre, and the kings together.
    {"8/8/8/k7/8/3KB2N/8/8 w - - 0 1", "8/8/8/3k4/8/3KB2N/8/8 w - - 0 1"},
    {"8/8/8/8/8/1K2B2N/8/k7 w - - 0 1", "8/8/8/8/8/4B2N/8/k4K2 w - - 0 1"},
    // The same squares, the knight taking two of the lone king's exits.
    {"8/8/8/8/8/2NKB3/8/k7 w - - 0 1", "8/8/8/8/8/3KB2N/8/k7 w - - 0 1"},
    // On its way along the edge to a1, the lone king's way back is shut by the bishop.
    {"8/8/8/8/3K4/k4N2/3B4/8 w - - 0 1", "8/8/8/8/3K4/k3BN2/8/8 w - - 0 1"},
    // Its flight to the centre shut, against open: the knight on c5 or on the far h8.
    {"8/8/8/2N5/8/k2K4/8/4B3 w - - 0 1", "7N/8/8/8/8/k2K4/8/4B3 w - - 0 1"},
    // The strong king near, even when it stands nearer the centre than a piece would like.
    {"8/8/8/8/8/k1K2N2/8/4B3 w - - 0 1", "8/8/8/8/4K3/k4N2/8/4B3 w - - 0 1"},
};

// The pull seen from the strong side, which is Black after a colour flip.
int strong_pull(const std::string& fen, bool flipped) {
  const Board board = board_of(fen);
  const int white = mating_corner_term(board, material_compute(board).material_class);
  return flipped ? -white : white;
}

TEST(EvalRecognizers, BishopKnightCorner) {
  for (const CornerCase& c : CORNER_CASES) {
    const std::vector<std::string> better = twins_of(c.better), worse = twins_of(c.worse);
    for (size_t i = 0; i < better.size(); i++) {
      SCOPED_TRACE(better[i] + " against " + worse[i]);
      const bool flipped = fen_fields(better[i])[1] == "b";
      EXPECT_GT(strong_pull(better[i], flipped), strong_pull(worse[i], flipped));
      // The pull decides the whole evaluation, seen from the strong side to move, until the
      // ending is solved (an earlier test in the same process may have solved it): then the
      // distance decides, which the solved endings' own tests check.
      const Board better_board = board_of(better[i]), worse_board = board_of(worse[i]);
      if (kbnk_table_distance(better_board) < 0 && kbnk_table_distance(worse_board) < 0) {
        EXPECT_GT(eval_full(better_board), eval_full(worse_board));
      }
    }
  }
  for (const std::string& fen : twins_of("8/8/8/8/8/3KB2N/8/k7 w - - 0 1")) {
    SCOPED_TRACE(fen);
    EXPECT_GT(strong_pull(fen, fen_fields(fen)[1] == "b"), 0);
  }
  // Two bishops, or a pawn more: not this ending.
  EXPECT_EQ(strong_pull("8/8/8/8/8/3KB2B/8/k7 w - - 0 1", false), 0);
  EXPECT_EQ(strong_pull("8/8/8/8/8/3KB2N/7P/k7 w - - 0 1", false), 0);
  EXPECT_EQ(strong_pull("8/8/8/8/8/3KB2N/7p/k7 w - - 0 1", false), 0);
}

// Queen against rook: the rook side's king nearer the edge, and the strong king nearer it.
const CornerCase QUEEN_ROOK_CASES[] = {
    {"8/8/8/8/8/2K5/3Q4/k6r w - - 0 1", "8/8/8/4k3/8/2K5/3Q4/7r w - - 0 1"},
    // Nearer, though on a square a king in the middlegame avoids.
    {"8/8/8/8/8/8/2K1Q3/k6r w - - 0 1", "8/8/8/8/4K3/8/4Q3/k6r w - - 0 1"},
};

TEST(EvalRecognizers, QueenAgainstRookDrive) {
  for (const CornerCase& c : QUEEN_ROOK_CASES) {
    const std::vector<std::string> better = twins_of(c.better), worse = twins_of(c.worse);
    for (size_t i = 0; i < better.size(); i++) {
      SCOPED_TRACE(better[i] + " against " + worse[i]);
      EXPECT_GT(eval_full(board_of(better[i])), eval_full(board_of(worse[i])));
    }
  }
  // A pawn more is not this ending.
  const Board board = board_of("8/8/8/8/8/2K5/3Q3P/k6r w - - 0 1");
  EXPECT_EQ(mating_term(board, material_compute(board).material_class), 0);
}

}  // namespace
