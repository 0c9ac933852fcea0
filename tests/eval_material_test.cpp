// Material classes, draw flags, side flags, scales, game phase and balance.
#include <gtest/gtest.h>

#include "tests/eval_test_support.h"

namespace {

struct MaterialCase {
  const char* fen;
  int material_class;
  int draw_flags;
  int side_flags_white, side_flags_black;
  int scale_white, scale_black;
  int phase;
  int opening, endgame;
};

// Each row: the telling value named in the comment, the rest computed alongside.
const MaterialCase MATERIAL_CASES[] = {
    // Starting material: no class, king safety on for both sides, full scales.
    {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", CLASS_NONE, 0, 8, 8, 16, 16, 0, 0, 0},
    // Bare kings keep a small scale each.
    {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", CLASS_KK, 1, 0, 0, 2, 2, 256, 0, 0},
    // A single minor cannot win.
    {"4k3/8/8/8/8/8/8/4KN2 w - - 0 1", CLASS_KNK, 1, 0, 0, 0, 2, 245, 325, 325},
    // Two knights: 1 against a pawn, 0 against the bare king; the pawn side gets 8.
    {"4k3/4p3/8/8/8/8/8/1N2KN2 w - - 0 1", CLASS_NONE, 0, 0, 3, 1, 8, 235, 600, 590},
    {"4k3/8/8/8/8/8/8/1N2KN2 w - - 0 1", CLASS_NONE, 0, 0, 0, 0, 2, 235, 650, 650},
    // Rook and pawn against rook: 16 for the pawn side, 2 for the defender.
    {"4k3/8/8/8/8/4P3/8/R3K2r w - - 0 1", CLASS_KRPKR, 0, 0, 0, 16, 2, 213, 80, 90},
    {"r3k3/4p3/8/8/8/8/8/4K2R w - - 0 1", CLASS_KRKRP, 0, 0, 0, 2, 16, 213, -80, -90},
    // Pawn against bishop: 8 and 0; the bishop side's imbalance bonus.
    {"4k3/8/8/2b5/8/4P3/8/4K3 w - - 0 1", CLASS_KPKB, 0, 3, 0, 8, 0, 245, -275, -265},
    // Queens and rooks alone: both scales 0.
    {"3qk3/8/8/8/8/8/8/3QK3 w - - 0 1", CLASS_KQKQ, 0, 0, 0, 0, 0, 171, 0, 0},
    {"3rk3/8/8/8/8/8/8/3RK3 w - - 0 1", CLASS_KRKR, 0, 0, 0, 0, 0, 213, 0, 0},
    // Pawn endings and the rook-pawn bishop class carry the drawish flag.
    {"4k3/8/8/8/8/4P3/8/4K3 w - - 0 1", CLASS_KPK, 1, 1, 0, 16, 2, 256, 80, 90},
    {"4k3/8/8/8/8/P7/8/2B1K3 w - - 0 1", CLASS_KBPK, 1, 1, 0, 16, 2, 245, 405, 415},
    {"2b1k3/8/8/8/8/8/8/2B1K3 w - - 0 1", CLASS_KBKB, 1 | 2, 0, 0, 0, 0, 235, 0, 0},
    // Bishop pair against one bishop: +50.
    {"2b1k3/8/8/8/8/8/8/2B1KB2 w - - 0 1", CLASS_NONE, 0, 0, 0, 2, 0, 224, 375, 375},
    // One bishop each: 3 pawns against 1 is an opposite-bishop candidate, 4 against 1 not.
    {"2b1k3/4p3/8/8/8/8/PPP5/2B1K3 w - - 0 1", CLASS_NONE, 2, 3, 3, 16, 4, 235, 160, 180},
    {"2b1k3/4p3/8/8/8/8/PPPP4/2B1K3 w - - 0 1", CLASS_NONE, 0, 3, 3, 16, 4, 235, 240, 270},
    // Knight and pawn against a piece.
    {"4k3/8/8/8/8/4P3/8/4KN1b w - - 0 1", CLASS_NONE, 0, 4, 0, 4, 0, 235, 80, 90},
    // Three queens after promotions: the phase units clamp at 0.
    {"rr1qkb2/8/8/8/8/8/8/QQQRK2R w - - 0 1", CLASS_NONE, 0, 8, 8, 16, 16, 0, 1625, 1625},
};

TEST(EvalMaterial, ClassesFlagsScalesPhaseAndBalance) {
  for (const MaterialCase& c : MATERIAL_CASES) {
    SCOPED_TRACE(c.fen);
    const MaterialCacheEntry e = material_compute(board_of(c.fen));
    EXPECT_EQ(e.material_class, c.material_class);
    EXPECT_EQ(e.draw_flags, c.draw_flags);
    EXPECT_EQ(e.side_flags[WHITE], c.side_flags_white);
    EXPECT_EQ(e.side_flags[BLACK], c.side_flags_black);
    EXPECT_EQ(e.scale[WHITE], c.scale_white);
    EXPECT_EQ(e.scale[BLACK], c.scale_black);
    EXPECT_EQ(e.game_phase, c.phase);
    EXPECT_EQ(e.score_opening, c.opening);
    EXPECT_EQ(e.score_endgame, c.endgame);
  }
}

TEST(EvalMaterial, EveryTwoManClassIsRecognisedFromBothSides) {
  struct ClassCase {
    const char* fen;
    int material_class;
  };
  const ClassCase cases[] = {
      {"4k3/8/8/8/8/8/8/4KB2 w - - 0 1", CLASS_KBK},
      {"4kb2/8/8/8/8/8/8/4K3 w - - 0 1", CLASS_KKB},
      {"4kn2/8/8/8/8/8/8/4K3 w - - 0 1", CLASS_KKN},
      {"4k3/4p3/8/8/8/8/8/4K3 w - - 0 1", CLASS_KKP},
      {"4k3/4p3/8/8/8/8/8/4KQ2 w - - 0 1", CLASS_KQKP},
      {"4kq2/8/8/8/8/8/4P3/4K3 w - - 0 1", CLASS_KPKQ},
      {"4k3/4p3/8/8/8/8/8/4KR2 w - - 0 1", CLASS_KRKP},
      {"4kr2/8/8/8/8/8/4P3/4K3 w - - 0 1", CLASS_KPKR},
      {"4k3/4p3/8/8/8/8/8/4KB2 w - - 0 1", CLASS_KBKP},
      {"4kb2/8/8/8/8/8/4P3/4K3 w - - 0 1", CLASS_KPKB},
      {"4kn2/8/8/8/8/8/8/4KN2 w - - 0 1", CLASS_KNKN},
      {"4k3/4p3/8/8/8/8/8/4KN2 w - - 0 1", CLASS_KNKP},
      {"4kn2/8/8/8/8/8/4P3/4K3 w - - 0 1", CLASS_KPKN},
      {"4k3/8/8/8/8/8/4P3/4KN2 w - - 0 1", CLASS_KNPK},
      {"4kn2/4p3/8/8/8/8/8/4K3 w - - 0 1", CLASS_KKNP},
      {"4kb2/4p3/8/8/8/8/8/4K3 w - - 0 1", CLASS_KKBP},
      {"4kb2/8/8/8/8/8/4P3/4KB2 w - - 0 1", CLASS_KBPKB},
      {"4kb2/4p3/8/8/8/8/8/4KB2 w - - 0 1", CLASS_KBKBP},
      {"4k3/8/8/8/8/8/8/3NKB2 w - - 0 1", CLASS_KBNK},
      {"3nkb2/8/8/8/8/8/8/4K3 w - - 0 1", CLASS_KKBN},
      {"4kr2/8/8/8/8/8/8/4KQ2 w - - 0 1", CLASS_KQKR},
      {"4kq2/8/8/8/8/8/8/4KR2 w - - 0 1", CLASS_KRKQ},
      // A lone rook or queen, and pairs outside the table, have no class.
      {"4k3/8/8/8/8/8/8/4KR2 w - - 0 1", CLASS_NONE},
      {"4kq2/8/8/8/8/8/8/4K3 w - - 0 1", CLASS_NONE},
      {"4kn2/8/8/8/8/8/8/4KB2 w - - 0 1", CLASS_NONE},
  };
  for (const ClassCase& c : cases) {
    SCOPED_TRACE(c.fen);
    EXPECT_EQ(material_compute(board_of(c.fen)).material_class, c.material_class);
  }
}

}  // namespace
