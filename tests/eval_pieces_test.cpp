// Piece terms (mobility, outposts, rook files, seventh rank, queen) and king safety.
#include <gtest/gtest.h>

#include "tests/eval_test_support.h"

namespace {

// The terms as the evaluation runs them, both in one pass; the king's pair is its opening
// total and the attack share of it.
EvalPair pieces_of(const Board& board) {
  EvalPair pieces, king;
  piece_and_king_terms(board, material_compute(board), pawn_compute(board), pieces, king);
  return pieces;
}

EvalPair king_of(const Board& board) {
  EvalPair pieces, king;
  piece_and_king_terms(board, material_compute(board), pawn_compute(board), pieces, king);
  return king;
}

struct PieceCase {
  const char* fen;
  int opening, endgame;
};

const PieceCase PIECE_CASES[] = {
    // Knight in the corner with both targets free: 4 * (2 - 4).
    {"7k/8/8/8/8/8/8/N6K w - - 0 1", -8, -8},
    // Knight on e4 with all eight targets free.
    {"7k/8/8/8/4N3/8/8/K7 w - - 0 1", 16, 16},
    // Targets covered by an enemy pawn do not count.
    {"7k/4p3/8/8/4N3/8/8/K7 w - - 0 1", 8, 8},
    // Outpost e5 defended twice (10 * 2), one piece in the enemy half (2 * 1).
    {"7k/8/8/4N3/3P1P2/8/8/K7 w - - 0 1", 38, 16},
    // Bishop on d4 sees 13 squares.
    {"k7/8/8/8/3B4/8/8/7K w - - 0 1", 35, 35},
    // Rook on the open file beside the king's file, White having a queen and a rook:
    // mobility 10/20, open +10/+10, beside the king +10; queen mobility 8/16, closeness 0.
    {"4k3/8/8/8/8/8/8/K2R3Q w - - 0 1", 38, 46},
    // Without the queen the king file does not count; the knight on h1 costs 8.
    {"4k3/8/8/8/8/8/8/K2R3N w - - 0 1", 12, 22},
    // Rook on the seventh with the enemy king on the eighth: +20 / +40; in the enemy
    // half it also counts 2 * 2.
    {"4k3/R7/8/8/8/8/8/4K3 w - - 0 1", 48, 78},
};

TEST(EvalPieces, PieceTermsAndTheirColourMirror) {
  for (const PieceCase& c : PIECE_CASES)
    expect_term_and_colour_mirror(pieces_of, c.fen, c.opening, c.endgame);
}

struct KingCase {
  const char* fen;
  int opening;  // king terms' total, White's view
  int attack;   // its attack share
};

const KingCase KING_CASES[] = {
    // f2 g2 h2 in front of g1: a perfect shelter still costs 11; the queen alone is free.
    {"nq4k1/8/8/8/8/8/5PPP/6K1 w - - 0 1", -11, 0},
    // g2 advanced to g3: 2 * 11.
    {"nq4k1/8/8/8/8/6P1/5P1P/6K1 w - - 0 1", -22, 0},
    // King on e1 with both rights: (108 + min(108, 11, 11)) / 2.
    {"nq2k3/8/8/8/8/8/PPP2PPP/R3K2R w KQ - 0 1", -59, 0},
    // Storm: g4 and h5 give 20 + 10, counted in both shelter values and once more.
    {"nq4k1/8/8/7p/6p1/8/5PPP/6K1 w - - 0 1", -71, 0},
    // Queen and rook reach the zone: k = 2, w = 6, 20 * 6 * 128 / 256.
    {"5rk1/8/8/8/3q4/8/5PPP/6K1 w - - 0 1", -71, -60},
    // No enemy queen: the king is not looked at.
    {"5rk1/8/8/8/3r4/8/5PPP/6K1 w - - 0 1", 0, 0},
};

TEST(EvalPieces, KingShelterStormAndAttack) {
  for (const KingCase& c : KING_CASES) expect_term_and_colour_mirror(king_of, c.fen, c.opening, c.attack);
}

}  // namespace
