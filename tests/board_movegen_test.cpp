// Move generation: emission orders, legality edge cases, and random positions checked
// against brute-force definitions of each generator.
#include <gtest/gtest.h>

#include <random>

#include "board/internal.h"
#include "board_test_support.h"

namespace {

std::string generated(const char* fen, void (*generator)(const Board&, MoveList&)) {
  auto board = board_from(fen);
  MoveList list;
  list.count = 0;
  generator(*board, list);
  return list_text(list);
}

std::string legal_text(const char* fen) {
  auto board = board_from(fen);
  MoveList list;
  movegen_legal(*board, list);
  return list_text(list);
}

TEST(BoardMovegen, StartPositionOrder) {
  EXPECT_EQ(generated(START_FEN, movegen_pseudo),
            "b1a3 b1c3 g1f3 g1h3 a2a3 a2a4 b2b3 b2b4 c2c3 c2c4 d2d3 d2d4 e2e3 e2e4 f2f3 f2f4 "
            "g2g3 g2g4 h2h3 h2h4");
  auto board = board_from(START_FEN);
  MoveList legal;
  movegen_legal(*board, legal);
  EXPECT_EQ(legal.count, 20);
}

TEST(BoardMovegen, EmissionOrderCases) {
  struct Case {
    const char* fen;
    void (*generator)(const Board&, MoveList&);
    const char* expected;
  };
  const Case cases[] = {
      // Promotions: captures by file order, queen first, then knight, rook, bishop.
      {"r3k3/1P6/8/8/8/8/8/7K w - - 0 1", movegen_tactical,
       "b7a8q b7a8n b7a8r b7a8b b7b8q b7b8n b7b8r b7b8b"},
      {"r3k3/1P6/8/8/8/8/8/7K w - - 0 1", movegen_quiet, "h1g1 h1g2 h1h2"},
      // King first, then pieces by decreasing type, sliders nearest square first.
      {"4k3/8/8/8/8/8/1p6/RN2K3 w - - 0 1", movegen_pseudo,
       "e1d1 e1f1 e1d2 e1e2 e1f2 a1a2 a1a3 a1a4 a1a5 a1a6 a1a7 a1a8 b1d2 b1a3 b1c3"},
      {"4k3/8/8/8/8/8/1p6/RN2K3 w - - 0 1", movegen_tactical, ""},
      {"4k3/8/8/8/8/8/1p6/RN2K3 b - - 0 1", movegen_tactical, "b2a1q b2a1n b2a1r b2a1b"},
      // En passant: the pawn on the higher file first.
      {"4k3/8/8/2PpP3/8/8/8/4K3 w - d6 0 1", movegen_en_passant, "e5d6 c5d6"},
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", movegen_castling, "e1g1 e1c1"},
      {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", movegen_castling, "e8g8 e8c8"},
      // Castling is refused when the crossed square is attacked, not when only the
      // destination is (the legal filter takes that one out).
      {"4kr2/8/8/8/8/8/8/4K2R w K - 0 1", movegen_castling, ""},
      {"4k1r1/8/8/8/8/8/8/4K2R w K - 0 1", movegen_castling, "e1g1"},
      {"4k3/8/8/8/8/8/8/Rn2K3 w Q - 0 1", movegen_castling, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(generated(c.fen, c.generator), c.expected) << c.fen;
}

TEST(BoardMovegen, LegalListCases) {
  struct Case {
    const char* fen;
    const char* expected;
  };
  const Case cases[] = {
      // The castling destination is attacked: only the king's steps survive.
      {"4k1r1/8/8/8/8/8/8/4K2R w K - 0 1",
       "e1d1 e1f1 e1d2 e1e2 e1f2 h1g1 h1f1 h1h2 h1h3 h1h4 h1h5 h1h6 h1h7 h1h8"},
      // A pinned knight has no move; a pinned rook keeps the pin line.
      {"4k3/8/8/8/4r3/8/4N3/4K3 w - - 0 1", "e1d1 e1f1 e1d2 e1f2"},
      {"4k3/8/8/8/4r3/8/4R3/4K3 w - - 0 1", "e1d1 e1f1 e1d2 e1f2 e2e3 e2e4"},
      // Double check: king moves only.
      {"4k3/8/8/8/1b6/8/8/r3K3 w - - 0 1", "e1e2 e1f2"},
      // In check from a rook on the rank the king may not step away along it.
      {"8/8/8/8/8/8/8/r3K2k w - - 0 1", "e1d2 e1e2 e1f2"},
      // The en-passant capture would clear the rank to the king.
      {"8/8/8/8/k2Pp2Q/8/8/3K4 b - d3 0 1", "a4a3 a4b3 a4b4 a4a5 a4b5 e4e3"},
      // Evasions: king steps, pawn captures, piece captures, then interpositions
      // square by square from the king (pawn push or double push, then pieces).
      {"4k3/8/8/8/8/5n2/4P3/4KB2 w - - 0 1", "e1d1 e1f2 e2f3"},
      {"4k3/1N6/8/b7/8/8/1PP5/4K1N1 w - - 0 1", "e1d1 e1f1 e1e2 e1f2 b7a5 c2c3 b2b4"},
  };
  for (const Case& c : cases) EXPECT_EQ(legal_text(c.fen), c.expected) << c.fen;
}

TEST(BoardMovegen, QuietChecksCases) {
  struct Case {
    const char* fen;
    const char* expected;
  };
  const Case cases[] = {
      // A bishop between own rook and enemy king on a file: all its quiet moves.
      {"4k3/8/8/8/4B3/8/8/K3R3 w - - 0 1",
       "e4d3 e4c2 e4b1 e4f3 e4g2 e4h1 e4d5 e4c6 e4b7 e4a8 e4f5 e4g6 e4h7"},
      // A knight between own bishop and the enemy king: every free jump.
      {"7k/8/8/4N3/8/8/1B6/K7 w - - 0 1", "e5d3 e5f3 e5c4 e5g4 e5c6 e5g6 e5d7 e5f7"},
      // The own king between own rook and enemy king on a rank: only steps off it.
      {"8/8/8/8/8/8/8/R2K3k w - - 0 1", "d1c2 d1d2 d1e2"},
      // Direct checks: pieces by list order, then pawn pushes toward the higher file
      // side of the king first.
      {"8/8/8/3k4/8/2P5/4P3/1R2K3 w - - 0 1", "b1d1 b1b5 e2e4 c3c4"},
  };
  for (const Case& c : cases) EXPECT_EQ(generated(c.fen, movegen_quiet_checks), c.expected) << c.fen;
}

TEST(BoardMovegen, EvasionStopAtFirstOnMate) {
  auto board = board_from("R5k1/5ppp/8/8/8/8/8/6K1 b - - 0 1");
  CheckSet checks;
  ASSERT_EQ(find_checkers(*board, checks), 1);
  MoveList list;
  EXPECT_FALSE(movegen_evasions(*board, list, checks, true, true));
  EXPECT_EQ(list.count, 0);
  auto escape = board_from("R5k1/5pp1/8/8/8/8/8/6K1 b - - 0 1");
  find_checkers(*escape, checks);
  EXPECT_TRUE(movegen_evasions(*escape, list, checks, true, true));
}

TEST(BoardMovegen, EnPassantEvasionThatUncoversALineIsNotLegal) {
  // Set up from text only: the pawn that just advanced blocked the bishop's diagonal.
  EXPECT_EQ(legal_text("8/8/8/4k3/3Pp3/2B5/8/4K3 b - d3 0 1"), "e5f4 e5d5 e5f5 e5d6 e5e6 e5f6");
}

// An en-passant capture whose pawn lands between the king and a sliding checker blocks the
// check (positions set up from text only). Counts agree with an independent generator.
TEST(BoardMovegen, EnPassantCaptureThatBlocksACheck) {
  struct Case {
    const char* fen;
    int legal;
    const char* capture;  // "" when the block is not legal
  };
  const Case cases[] = {
      {"b7/8/8/1Pp5/4K3/8/8/k7 w - c6 0 1", 6, "b5c6"},
      {"7K/8/8/2N1k3/1pP5/8/1B6/3R1R2 b - c3 0 1", 1, "b4c3"},  // the only move
      {"8/8/r3K3/2pP4/8/8/8/k7 w - c6 0 1", 7, "d5c6"},         // a rook on the rank
      {"8/8/r3K3/2pP4/8/8/b7/k7 w - c6 0 1", 5, ""},            // the capturing pawn is pinned
  };
  for (const Case& c : cases) {
    auto board = board_from(c.fen);
    MoveList list;
    movegen_legal(*board, list);
    EXPECT_EQ(list.count, c.legal) << c.fen;
    const std::string text = list_text(list);
    if (*c.capture != '\0') {
      EXPECT_NE(text.find(c.capture), std::string::npos) << c.fen << ": " << text;
    }
    CheckSet checks;
    find_checkers(*board, checks);
    EXPECT_TRUE(movegen_evasions(*board, list, checks, true, true)) << c.fen;
  }
}

// ---- Brute-force cross-checks on random positions --------------------------------------

bool leaves_king_safe(Board& board, Move move) {
  const int side = board.side;
  UndoRecord undo;
  board_play_move(board, move, undo);
  const bool safe = !square_attacked_by(board, side ^ 1, board.piece_list[side][0]);
  board_take_back(board, undo, move);
  return safe;
}

// A king never gives check, though square_attacked_by counts its contact.
bool gives_check(Board& board, Move move) {
  const int side = board.side;
  UndoRecord undo;
  board_play_move(board, move, undo);
  const Square enemy_king = board.piece_list[side ^ 1][0];
  const Square behind = enemy_king - pawn_step[side];
  bool check = board.cells[behind + 1] == pawn_of_side[side] || board.cells[behind - 1] == pawn_of_side[side];
  for (int i = 1; board.piece_list[side][i] != 0; ++i) {
    const Square from = board.piece_list[side][i];
    check |= piece_attacks_square(board, board.cells[from], from, enemy_king);
  }
  board_take_back(board, undo, move);
  return check;
}

void check_generators(Board& board) {
  CheckSet checks;
  const bool in_check = find_checkers(board, checks) > 0;
  MoveList all, legal, reference;
  movegen_all(board, all);
  reference.count = 0;
  movegen_pseudo(board, reference);
  movegen_en_passant(board, reference);
  std::vector<Move> expected_legal;
  for (int i = 0; i < reference.count; ++i) {
    if (leaves_king_safe(board, reference.moves[i])) expected_legal.push_back(reference.moves[i]);
  }
  if (!in_check) {
    MoveList castling;
    castling.count = 0;
    movegen_castling(board, castling);
    for (int i = 0; i < castling.count; ++i) {
      if (leaves_king_safe(board, castling.moves[i])) expected_legal.push_back(castling.moves[i]);
    }
  }
  movegen_legal(board, legal);
  if (in_check) {
    std::sort(expected_legal.begin(), expected_legal.end());
    ASSERT_EQ(list_sorted(legal), expected_legal);
    MoveList loose;
    movegen_evasions(board, loose, checks, false, false);
    const auto loose_moves = list_sorted(loose);
    ASSERT_TRUE(
        std::includes(loose_moves.begin(), loose_moves.end(), expected_legal.begin(), expected_legal.end()));
    MoveList first;
    ASSERT_EQ(movegen_evasions(board, first, checks, true, true), !expected_legal.empty());
    return;
  }
  ASSERT_EQ(std::vector<Move>(legal.moves, legal.moves + legal.count), expected_legal);
  MoveList filtered = all;
  movelist_keep_legal(board, filtered);
  ASSERT_EQ(list_text(filtered), list_text(legal));

  MoveList parts;
  parts.count = 0;
  movegen_tactical(board, parts);
  movegen_en_passant(board, parts);
  const int noisy = parts.count;
  movegen_quiet(board, parts);
  movegen_castling(board, parts);
  ASSERT_EQ(list_sorted(parts), list_sorted(all));
  for (int i = 0; i < parts.count; ++i) {
    const Move move = parts.moves[i];
    const bool is_noisy = board.cells[move_to(move)] != EMPTY || move_flag(move) == MOVE_FLAG_EN_PASSANT ||
                          move_is_promotion(move);
    ASSERT_EQ(is_noisy, i < noisy) << move_text(move);
  }

  MoveList quiet, quiet_checks;
  quiet.count = 0;
  quiet_checks.count = 0;
  movegen_quiet(board, quiet);
  movegen_quiet_checks(board, quiet_checks);
  std::vector<Move> expected_checks;
  for (int i = 0; i < quiet.count; ++i) {
    if (gives_check(board, quiet.moves[i])) expected_checks.push_back(quiet.moves[i]);
  }
  std::sort(expected_checks.begin(), expected_checks.end());
  ASSERT_EQ(list_sorted(quiet_checks), expected_checks);
}

TEST(BoardMovegen, GeneratorsAgreeWithBruteForceOnRandomPositions) {
  const char* const starts[] = {
      START_FEN,
      "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
      "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
      "n1n5/PPPk4/8/8/8/8/4Kppp/5N1N b - - 0 1",
      "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
      "R6R/3Q4/1Q4Q1/4Q3/2Q4Q/Q4Q2/pp1Q4/kBNN1KB1 w - - 0 1",
  };
  std::mt19937 random(7);
  for (const char* fen : starts) {
    for (int game = 0; game < 25; ++game) {
      auto board = board_from(fen);
      std::vector<std::pair<Move, UndoRecord>> played;
      for (int ply = 0; ply < 120; ++ply) {
        check_generators(*board);
        if (HasFatalFailure()) FAIL() << fen_of(*board);
        MoveList legal;
        movegen_legal(*board, legal);
        if (legal.count == 0) break;
        const Move move = legal.moves[random() % legal.count];
        UndoRecord undo;
        board_play_move(*board, move, undo);
      }
    }
  }
}

TEST(BoardMovegen, FifteenQueensFitTheList) {
  // The black king needs three blockers; this placement gives close to the most moves.
  auto board = board_from("knQQ2Q1/nn2Q3/Q6Q/1Q5Q/4Q3/2Q3Q1/Q4Q2/2QQ3K w - - 0 1");
  MoveList list;
  movegen_all(*board, list);
  EXPECT_EQ(list.count, 233);
  movegen_legal(*board, list);
  EXPECT_EQ(list.count, 233);
  MoveList parts;
  parts.count = 0;
  movegen_tactical(*board, parts);
  movegen_quiet(*board, parts);
  EXPECT_EQ(parts.count, 233);
}

TEST(BoardMovegen, PromotionPieceAndLinePrepend) {
  const Move queen = static_cast<Move>(0xB000 | (52 << 6) | 60);
  EXPECT_EQ(move_text(queen), "e7e8q");
  EXPECT_EQ(move_promotion_piece(queen), WHITE_QUEEN);
  EXPECT_EQ(move_promotion_piece(static_cast<Move>(0x8000 | (12 << 6) | 4)), BLACK_KNIGHT);
  const Move line[] = {move_make(12, 28), move_make(52, 36), MOVE_NONE};
  Move out[4];
  line_prepend(out, move_make(6, 21), line);
  EXPECT_EQ(out[0], move_make(6, 21));
  EXPECT_EQ(out[1], line[0]);
  EXPECT_EQ(out[2], line[1]);
  EXPECT_EQ(out[3], MOVE_NONE);
}

}  // namespace
