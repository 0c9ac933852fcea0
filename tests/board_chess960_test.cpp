// Chess960: the castling field in X-FEN and Shredder-FEN, castling whatever the start
// squares, move text as the king taking its rook, keys, and perft counts that stockfish
// agrees with (a sample here, all of them in the slow run).
#include <gtest/gtest.h>

#include <cstdlib>

#include "board_test_support.h"

namespace {

std::unique_ptr<Board> board_960(const char* fen) {
  board_test_init();
  auto board = std::make_unique<Board>();
  board_from_fen(*board, fen, true);
  return board;
}

std::string legal_text_960(const char* fen) {
  auto board = board_960(fen);
  MoveList list;
  movegen_legal(*board, list);
  return list_text(list);
}

bool list_has(const std::string& text, const char* move) {
  return (" " + text + " ").find(std::string(" ") + move + " ") != std::string::npos;
}

std::string square_name(Square sq) {
  return {static_cast<char>('a' + square_file(sq) - 4), static_cast<char>('1' + square_rank(sq) - 4)};
}

std::string placement_of(const Board& board) { return fen_of(board).substr(0, fen_of(board).find(' ')); }

// ---- Castling rules --------------------------------------------------------------------------

TEST(BoardChess960, CastlingCases) {
  struct Case {
    const char* fen;
    const char* move;       // king takes rook
    const char* placement;  // after the move, or "" when it is not legal
  };
  const Case cases[] = {
      // The king already on its destination: only the rook moves.
      {"4k3/8/8/8/8/8/8/6KR w H - 0 1", "g1h1", "4k3/8/8/8/8/8/8/5RK1"},
      // The rook already on its destination: only the king moves, crossing it.
      {"4k3/8/8/8/8/8/8/4KR2 w F - 0 1", "e1f1", "4k3/8/8/8/8/8/8/5RK1"},
      // King and rook side by side swap places.
      {"4k3/8/8/8/8/8/8/5KR1 w G - 0 1", "f1g1", "4k3/8/8/8/8/8/8/5RK1"},
      {"4k3/8/8/8/8/8/8/RK6 w A - 0 1", "b1a1", "4k3/8/8/8/8/8/8/2KR4"},
      {"1kr5/8/8/8/8/8/8/4K3 b c - 0 1", "b8c8", "5rk1/8/8/8/8/8/8/4K3"},
      // The rook shields the king from a rook on the back rank: castling would end in check.
      {"4k3/8/8/8/8/8/8/5KRr w G - 0 1", "f1g1", ""},
      {"4k3/8/8/8/8/8/8/rRK5 w B - 0 1", "c1b1", ""},
      // A rook on b1 with an enemy rook on a1: the king would stand attacked on c1 ...
      {"4k3/8/8/8/8/8/8/rR2K3 w B - 0 1", "e1b1", ""},
      // ... or the rook's path is blocked; with the a1 rook's line closed it is legal.
      {"4k3/8/8/8/8/8/8/rRb2K2 w B - 0 1", "f1b1", ""},
      {"4k3/8/8/8/8/8/8/rNR1K3 w C - 0 1", "e1c1", "4k3/8/8/8/8/8/8/rNKR4"},
      // A square the king crosses is attacked, or its destination.
      {"4k3/8/8/8/8/8/3b4/1K5R w H - 0 1", "b1h1", ""},
      {"4k3/8/8/8/8/8/7b/1K5R w H - 0 1", "b1h1", ""},
      // Two rooks on one wing: the right belongs to the inner one.
      {"4k3/8/8/8/8/8/8/RR2K3 w B - 0 1", "e1b1", "4k3/8/8/8/8/8/8/R1KR4"},
      {"4k3/8/8/8/8/8/8/RR2K3 w B - 0 1", "e1a1", ""},
      // Standard squares in Chess960 notation.
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "e1h1", "r3k2r/8/8/8/8/8/8/R4RK1"},
      {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", "e8a8", "2kr3r/8/8/8/8/8/8/R3K2R"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fen);
    auto board = board_960(c.fen);
    const std::string legal = legal_text_960(c.fen);
    const bool expected = *c.placement != '\0';
    EXPECT_EQ(list_has(legal, c.move), expected) << legal;
    const Move move = text_to_move(c.move, *board);
    EXPECT_TRUE(move_is_castle(move));
    if (!expected) continue;
    const Board before = *board;
    UndoRecord undo;
    board_play_move(*board, move, undo);
    EXPECT_EQ(placement_of(*board), c.placement);
    EXPECT_TRUE(board_is_ok(*board));
    EXPECT_EQ(board->castle_rights & (board->side == WHITE ? 12 : 3), 0);
    board_take_back(*board, undo, move);
    EXPECT_TRUE(boards_equal(*board, before));
  }
}

TEST(BoardChess960, RightsFollowTheirRooks) {
  // White: king b1, rooks a1 and h1; Black the same.
  const char* fen = "rk5r/8/8/8/8/8/8/RK5R w KQkq - 0 1";
  struct Case {
    const char* moves;
    int rights;
  };
  const Case cases[] = {
      {"h1h5", CASTLE_WHITE_LONG | CASTLE_BLACK_SHORT | CASTLE_BLACK_LONG},
      {"a1a5", CASTLE_WHITE_SHORT | CASTLE_BLACK_SHORT | CASTLE_BLACK_LONG},
      {"b1c1", CASTLE_BLACK_SHORT | CASTLE_BLACK_LONG},
      {"h1h8", CASTLE_WHITE_LONG | CASTLE_BLACK_LONG},  // the rook captured on h8
      {"h1h2 a8a1", CASTLE_BLACK_SHORT},                // and on a1
  };
  for (const Case& c : cases) {
    auto board = board_960(fen);
    std::string line = std::string("position fen ") + fen + " moves " + c.moves;
    position_command(*board, line.c_str(), true);
    EXPECT_EQ(board->castle_rights, c.rights) << c.moves;
    EXPECT_TRUE(board_is_ok(*board));
  }
}

// ---- FEN and move text ----------------------------------------------------------------------

TEST(BoardChess960, CastlingFieldForms) {
  struct Case {
    const char* fen;
    int rights;
    const char* rooks;  // the rooks of the rights held, in right order
  };
  const Case cases[] = {
      {"rkr5/8/8/8/8/8/8/RKR5 w KQkq - 0 1", 15, "c1 a1 c8 a8"},
      {"rkr5/8/8/8/8/8/8/RKR5 w CAca - 0 1", 15, "c1 a1 c8 a8"},
      {"rkr5/8/8/8/8/8/8/RKR5 w ACac - 0 1", 15, "c1 a1 c8 a8"},
      // An inner rook needs its file; K and Q always name the outermost rook.
      {"1r2k1rr/8/8/8/8/8/8/RR2K1RR w GBgb - 0 1", 15, "g1 b1 g8 b8"},
      {"1r2k1rr/8/8/8/8/8/8/RR2K1RR w KQkq - 0 1", 15, "h1 a1 h8 b8"},
      {"1r2k1rr/8/8/8/8/8/8/RR2K1RR w Gq - 0 1", CASTLE_WHITE_SHORT | CASTLE_BLACK_LONG, "g1 b8"},
      {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", 0, ""},
  };
  for (const Case& c : cases) {
    auto board = board_960(c.fen);
    EXPECT_EQ(board->castle_rights, c.rights) << c.fen;
    std::string rooks;
    for (int right = 0; right < CASTLE_RIGHT_COUNT; ++right) {
      if (!(board->castle_rights & (1 << right))) continue;
      if (!rooks.empty()) rooks += ' ';
      rooks += square_name(board->castle_rook[right]);
    }
    EXPECT_EQ(rooks, c.rooks) << c.fen;
  }
}

TEST(BoardChess960, MalformedCastlingFields) {
  struct Case {
    const char* fen;
    bool chess960;
    int position;
  };
  const Case cases[] = {
      {"4k3/8/8/8/8/8/8/4K3 w K - 0 1", true, 22},           // no rook on the wing
      {"4k3/8/8/8/8/8/8/R3K3 w C - 0 1", true, 23},          // no rook on the file
      {"4k3/8/8/8/8/8/8/R3K3 w C - 0 1", false, 23},         // file letters in either mode
      {"4k3/8/8/8/8/8/4K3/R7 w A - 0 1", false, 23},         // king off the back rank
      {"r3k3/8/8/8/8/8/8/R3K3 w Ak - 0 1", true, 25},        // no black rook on the wing
      {"r3k2r/8/8/8/8/8/8/R3K2R w kK - 0 1", true, 27},      // White after Black
      {"r3k2r/8/8/8/8/8/8/R3K2R w QK - 0 1", false, 27},     // wing letters out of order
      {"r3k2r/8/8/8/8/8/8/R3K2R w HK - 0 1", true, 27},      // one right named twice
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkqA - 0 1", false, 30},  // after the black letters
  };
  for (const Case& c : cases) {
    board_test_init();
    Board board;
    board_from_fen(board, START_FEN);
    const uint64_t key = board.key_full;
    BoardVerdict verdict{};
    EXPECT_FALSE(board_read_fen(board, c.fen, c.chess960, verdict)) << c.fen;
    EXPECT_EQ(verdict.fault, BOARD_BAD_FEN) << c.fen;
    EXPECT_EQ(verdict.offset, c.position) << c.fen;
    EXPECT_EQ(board.key_full, key) << c.fen;
  }
}

TEST(BoardChess960, StandardModeKeepsStandardCastling) {
  // Wing letters keep today's meaning and are ignored where king or rook is elsewhere;
  // file letters grant only the standard rights.
  EXPECT_EQ(board_from("1r2k1rr/8/8/8/8/8/8/RR2K1RR w KQkq - 0 1")->castle_rights,
            CASTLE_WHITE_SHORT | CASTLE_WHITE_LONG | CASTLE_BLACK_SHORT);
  EXPECT_EQ(board_from("rk5r/8/8/8/8/8/8/RK5R w KQkq - 0 1")->castle_rights, 0);
  EXPECT_EQ(board_from("r3k2r/8/8/8/8/8/8/R3K2R w HAha - 0 1")->castle_rights, 15);
  EXPECT_EQ(board_from("1r2k1rr/8/8/8/8/8/8/RR2K1RR w GB - 0 1")->castle_rights, 0);
  auto board = board_from(START_FEN);
  EXPECT_EQ(text_to_move("e1h1", *board), move_make(4, 7));
  EXPECT_EQ(legal_text_960("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1").find("e1g1"), std::string::npos);
}

TEST(BoardChess960, KeysByWing) {
  // Standard squares keep the Polyglot key; rights enter it by wing whatever the rook.
  EXPECT_EQ(board_960(START_FEN)->key_full, 0x463B96181691FC9Cull);
  EXPECT_EQ(board_960("bbqnnrkr/pppppppp/8/8/8/8/PPPPPPPP/BBQNNRKR w KQkq - 0 1")->key_full,
            board_960("bbqnnrkr/pppppppp/8/8/8/8/PPPPPPPP/BBQNNRKR w HFhf - 0 1")->key_full);
  const uint64_t inner = board_960("1r2k1rr/8/8/8/8/8/8/RR2K1RR w G - 0 1")->key_full;
  EXPECT_EQ(inner, board_960("1r2k1rr/8/8/8/8/8/8/RR2K1RR w H - 0 1")->key_full);
  EXPECT_NE(inner, board_960("1r2k1rr/8/8/8/8/8/8/RR2K1RR w - - 0 1")->key_full);
}

// ---- Perft against stockfish's counts ---------------------------------------------------------

std::vector<PerftCase> chess960_suite() { return perft_cases_read(TEST_DATA_DIR "/chess960.epd"); }

// The everyday run takes every SAMPLE_STRIDE-th position up to depth 3; the slow run all of
// them at every depth.
constexpr size_t SAMPLE_STRIDE = 40;
constexpr int SAMPLE_DEPTH = 3;

void expect_counts(const PerftCase& entry, int max_depth) {
  auto board = board_960(entry.fen.c_str());
  for (const auto& [depth, count] : entry.depths) {
    if (depth > max_depth) continue;
    EXPECT_EQ(perft_count(*board, depth), count) << entry.fen << " depth " << depth;
  }
  EXPECT_TRUE(board_is_ok(*board));
}

TEST(BoardChess960, PerftSample) {
  const std::vector<PerftCase> suite = chess960_suite();
  ASSERT_GT(suite.size(), 1000u);
  for (size_t i = 0; i < suite.size(); i += SAMPLE_STRIDE) expect_counts(suite[i], SAMPLE_DEPTH);
}

TEST(BoardChess960PerftDeep, AllPositions) {
  if (std::getenv("SORRELWICK_PERFT_DEEP") == nullptr) GTEST_SKIP() << "slow run only";
  for (const PerftCase& entry : chess960_suite()) expect_counts(entry, 99);
}

TEST(BoardChess960, PerftDividePrintsKingTakesRook) {
  auto board = board_960("4k3/8/8/8/8/8/8/R3K2R w KQ - 0 1");
  testing::internal::CaptureStdout();
  perft_divide(*board, 1);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("e1h1: 1\n"), std::string::npos);
  EXPECT_NE(out.find("e1a1: 1\n"), std::string::npos);
  EXPECT_EQ(out.find("e1g1"), std::string::npos);
}

}  // namespace
