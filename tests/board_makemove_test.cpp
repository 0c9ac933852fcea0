// Make/unmake: random playouts checking every incremental field against a from-scratch
// recount and every take-back against the exact earlier Board; list-order cases.
#include <gtest/gtest.h>

#include <random>

#include "board_test_support.h"

namespace {

// Between them these starts lead to castling on both wings, promotions with and without capture,
// and en passant, including one position where the target is already set.
const char* const PLAYOUT_STARTS[] = {
    START_FEN,
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
    "n1n5/PPPk4/8/8/8/8/4Kppp/5N1N b - - 0 1",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    "rnbqkbnr/pppp1ppp/8/8/3pP3/8/PPP2PPP/RNBQKBNR b KQkq e3 0 1",
};

struct Ply {
  Move move;
  bool null_move;
  UndoRecord undo;
  NullUndo null_undo;
  // A full copy of the Board before the ply, so that a take-back is compared field by field and
  // not just by key.
  std::unique_ptr<Board> before;
};

// Plays random legal moves (and now and then a null move) to `length` plies, checking
// the Board after each, then takes everything back checking each earlier Board.
void random_playout(const char* fen, std::mt19937& random, int length) {
  auto board = board_from(fen);
  std::vector<Ply> plies;
  for (int ply = 0; ply < length; ++ply) {
    MoveList legal;
    movegen_legal(*board, legal);
    CheckSet checks;
    const bool in_check = find_checkers(*board, checks) > 0;
    // A null move in check would leave the king to be taken. Because of the short circuit, the
    // generator is not advanced while in check.
    const bool null_move = !in_check && random() % 16 == 0;
    // In stalemate the playout can still go on by a null move; in checkmate null_move is false and
    // it ends here.
    if (legal.count == 0 && !null_move) break;
    Ply step{};
    step.before = std::make_unique<Board>(*board);
    step.null_move = null_move;
    if (null_move) {
      board_play_null(*board, step.null_undo);
    } else {
      step.move = legal.moves[random() % legal.count];
      board_play_move(*board, step.move, step.undo);
    }
    ASSERT_TRUE(board_is_ok(*board)) << fen << " after " << move_text(step.move);
    plies.push_back(std::move(step));
  }
  // Undo records fit only the position their ply led to, so they are used strictly last in, first
  // out.
  while (!plies.empty()) {
    Ply& step = plies.back();
    if (step.null_move) {
      board_take_back_null(*board, step.null_undo);
    } else {
      board_take_back(*board, step.undo, step.move);
    }
    ASSERT_TRUE(boards_equal(*board, *step.before)) << fen << " taking back " << move_text(step.move);
    plies.pop_back();
  }
}

TEST(BoardMakeMove, RandomPlayoutsKeepEveryFieldConsistent) {
  // The fixed seed, with plain remainders instead of a library distribution, gives the same games
  // on every run, so a failure can be repeated. Six starts with 60 games each make 360 playouts of
  // up to 300 plies.
  std::mt19937 random(20240611);
  for (const char* fen : PLAYOUT_STARTS) {
    for (int game = 0; game < 60; ++game) random_playout(fen, random, 300);
  }
}

TEST(BoardMakeMove, PromotionInsertsAfterEqualPiecesAndTakeBackRestoresOrder) {
  auto board = board_from("4k3/P7/8/8/8/8/8/QQ1RK3 w - - 0 1");
  const std::vector<Square> before(board->piece_list[WHITE], board->piece_list[WHITE] + 5);
  // The last entry is the zero that ends the list. After the promotion the new queen stands behind
  // those on a1 and b1 and ahead of the rook on d1, which moves one place down; taking back must
  // close that gap again.
  ASSERT_EQ(before, (std::vector<Square>{SQ_E1, SQ_A1, SQ_B1, SQ_D1, 0}));
  const Move promotion = text_to_move("a7a8q", *board);
  UndoRecord undo;
  board_play_move(*board, promotion, undo);
  EXPECT_EQ(std::vector<Square>(board->piece_list[WHITE], board->piece_list[WHITE] + 6),
            (std::vector<Square>{SQ_E1, SQ_A1, SQ_B1, SQ_A8, SQ_D1, 0}));
  // The man that moved is recorded as the pawn, not as the queen it became.
  EXPECT_EQ(board->last_mover, WHITE_PAWN);
  EXPECT_EQ(board->last_target, SQ_A8);
  board_take_back(*board, undo, promotion);
  EXPECT_EQ(std::vector<Square>(board->piece_list[WHITE], board->piece_list[WHITE] + 5), before);
}

TEST(BoardMakeMove, CapturingPromotionAndEnPassantUpdateKeysFromScratchValues) {
  struct Case {
    const char* fen;
    const char* move;
    const char* after;
  };
  const Case cases[] = {
      {"1r2k3/P7/8/8/8/8/8/4K3 w - - 0 1", "a7b8n", "1N2k3/8/8/8/8/8/8/4K3 b - - 0 1"},
      {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", "e5d6", "4k3/8/3P4/8/8/8/8/4K3 b - - 0 1"},
      {"4k3/8/8/8/3Pp3/8/8/4K3 b - d3 0 1", "e4d3", "4k3/8/8/8/8/3p4/8/4K3 w - - 0 1"},
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "e1c1", "r3k2r/8/8/8/8/8/8/2KR3R b kq - 1 1"},
      {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", "e8g8", "r4rk1/8/8/8/8/8/8/R3K2R w KQ - 1 1"},
  };
  for (const Case& c : cases) {
    auto board = board_from(c.fen);
    const Move move = text_to_move(c.move, *board);
    UndoRecord undo;
    board_play_move(*board, move, undo);
    // Setting up the resulting position from its FEN computes keys and sums afresh, which gives
    // values independent of the updates made during play.
    auto expected = board_from(c.after);
    EXPECT_EQ(board->key_full, expected->key_full) << c.move;
    EXPECT_EQ(board->key_pawns, expected->key_pawns) << c.move;
    EXPECT_EQ(board->key_material, expected->key_material) << c.move;
    EXPECT_EQ(board->pst_opening, expected->pst_opening) << c.move;
    EXPECT_EQ(board->pst_endgame, expected->pst_endgame) << c.move;
    EXPECT_TRUE(board_is_ok(*board)) << c.move;
  }
  auto ep = board_from("4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1");
  UndoRecord undo;
  board_play_move(*ep, text_to_move("e5d6", *ep), undo);
  // The recorded target is the square the pawn lands on, not d5, where the captured pawn stood.
  EXPECT_EQ(ep->last_target, text_to_square("d6"));
  EXPECT_EQ(ep->halfmove_clock, 0);
}

TEST(BoardMakeMove, NullMoveClearsAndRestoresTheEnPassantTarget) {
  // The clock starts at 7 so that its reset to 0 shows, and the final comparison proves that both
  // the 7 and the d6 target come back.
  auto board = board_from("4k3/8/8/3pP3/8/8/8/4K3 w - d6 7 1");
  const Board before = *board;
  NullUndo saved;
  board_play_null(*board, saved);
  EXPECT_EQ(board->ep_target, 0);
  EXPECT_EQ(board->halfmove_clock, 0);
  EXPECT_EQ(board->side, BLACK);
  EXPECT_EQ(board->key_full, key_of_position(*board));
  // The key from before the null move is stored like that of any other ply.
  EXPECT_EQ(board->key_history[board->key_top - 1], before.key_full);
  board_take_back_null(*board, saved);
  EXPECT_TRUE(boards_equal(*board, before));
}

}  // namespace
