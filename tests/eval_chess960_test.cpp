// The evaluation on Chess960 positions: its terms are defined on squares, so a position and
// its colour-flipped twin (rook-file castling rights included) score alike.
#include <gtest/gtest.h>

#include "eval_test_support.h"

namespace {

// Ranks reversed, colours swapped, side to move swapped; White's castling letters first.
std::string flip_960(const std::string& fen) {
  std::string flipped = fen_flip_colours(fen);
  const std::vector<std::string> f = fen_fields(fen);
  std::string white, black;
  for (const char c : f[2]) {
    if (c == '-') continue;
    const unsigned char u = static_cast<unsigned char>(c);
    if (std::islower(u)) white += static_cast<char>(std::toupper(u));
    if (std::isupper(u)) black += static_cast<char>(std::tolower(u));
  }
  const std::vector<std::string> g = fen_fields(flipped);
  std::string out = g[0];
  for (const std::string& field :
       {g[1], white.empty() && black.empty() ? std::string("-") : white + black, g[3]}) {
    out += ' ';
    out += field;
  }
  out += " 0 1";
  return out;
}

Board board_960(const std::string& fen) {
  eval_test_init();
  Board board;
  board_from_fen(board, fen.c_str(), true);
  return board;
}

TEST(EvalChess960, ColourFlipGivesTheMirroredTerms) {
  std::ifstream in(TEST_DATA_DIR "/chess960.epd");
  std::string line;
  int positions = 0, exempt = 0;
  for (int i = 0; std::getline(in, line); ++i) {
    if (i % 10 != 0) continue;
    const std::string fen = line.substr(0, line.find(';'));
    SCOPED_TRACE(fen);
    const Board board = board_960(fen);
    const Board twin = board_960(flip_960(fen));
    EXPECT_EQ(board.castle_rights, ((twin.castle_rights & 3) << 2) | (twin.castle_rights >> 2));
    EvalBreakdown a, b;
    eval_run(0, board, -32768, 32768, &a);
    eval_run(0, twin, -32768, 32768, &b);
    const EvalPair EvalBreakdown::*terms[] = {
        &EvalBreakdown::material, &EvalBreakdown::pst,     &EvalBreakdown::pawns, &EvalBreakdown::tempo,
        &EvalBreakdown::patterns, &EvalBreakdown::passers, &EvalBreakdown::pieces};
    for (auto term : terms) {
      EXPECT_EQ((a.*term).opening, -(b.*term).opening);
      EXPECT_EQ((a.*term).endgame, -(b.*term).endgame);
    }
    EXPECT_EQ(a.king.opening - a.king_attack, -(b.king.opening - b.king_attack));
    EXPECT_EQ(a.scale[WHITE], b.scale[BLACK]);
    // The king-zone step lists keep the first two steps over all square pairs of one
    // difference, so a mirrored attacker may not find the same ones (as in standard chess).
    if (a.king_attack == -b.king_attack) {
      EXPECT_EQ(a.score, b.score);
    } else {
      exempt++;
    }
    positions++;
  }
  EXPECT_GT(positions, 200);
  RecordProperty("exempt_from_score_comparison", exempt);
}

}  // namespace
