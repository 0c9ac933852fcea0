// FEN reading, its fatal errors, move text, and the position command's handling of bad
// moves and very long games.
#include <gtest/gtest.h>

#include "board_test_support.h"

namespace {

// A refused FEN leaves the board as it was, whatever the fault.
BoardVerdict expect_refused(const char* fen, bool chess960 = false) {
  // Rights for both sides and four rooks give a half-done read something to spoil, which the
  // comparison below would then show.
  auto board = board_from("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1");
  const Board before = *board;
  BoardVerdict verdict{};
  EXPECT_FALSE(board_read_fen(*board, fen, chess960, verdict)) << fen;
  EXPECT_TRUE(boards_equal(*board, before)) << fen;
  EXPECT_TRUE(board_is_ok(*board)) << fen;
  return verdict;
}

// Offsets count from 0. Text that ends too early is reported at its length: the bare placement has
// 19 characters, so the fault is at 19. A short rank is noticed at its closing slash: in the
// seven-square case the 7 is at 14 and the slash at 15.
TEST(BoardFen, MalformedTextNamesTheOffendingCharacter) {
  struct Case {
    const char* fen;
    int offset;
  };
  const Case cases[] = {
      {"", 0},
      {"4k3/8/8/8/8/8/8/4K3", 19},             // ends inside the placement
      {"4k3/8/8/8/8/8/8/4K55 w - - 0 1", 18},  // a digit passing the h-file
      {"4k3/8/8/9/8/8/8/4K3 w - - 0 1", 8},    // not a digit 1..8 nor a letter
      {"4k3/8/8/8/8/8/88/4K3 w - - 0 1", 15},  // nine squares on a rank
      {"4k3/8/8/8/8/8/7/4K3 w - - 0 1", 15},   // seven squares on a rank
      {"4k3/8/8/8/8/8/8/4K3 x - - 0 1", 20},   // side to move
      {"4k3/8/8/8/8/8/8/4K3 w kK - 0 1", 23},  // castling letters out of order
      {"4k3/8/8/8/8/8/8/4K3 w -", 23},         // nothing after the castling field
      {"4k3/8/8/8/8/8/8/4K3 w - i6 0 1", 24},  // en-passant file
      {"4k3/8/8/8/8/8/8/4K3 w - e3 0 1", 25},  // en-passant rank for White to move
  };
  for (const Case& c : cases) {
    const BoardVerdict verdict = expect_refused(c.fen);
    EXPECT_EQ(verdict.fault, BOARD_BAD_FEN) << c.fen;
    EXPECT_EQ(verdict.offset, c.offset) << c.fen;
  }
}

// The side is the one at fault, not the one to move: with a white rook on h8 and White to move,
// Black is named.
TEST(BoardFen, ImpossiblePositionsSayWhy) {
  struct Case {
    const char* fen;
    BoardFault fault;
    int side;
    const char* words;
  };
  // The counts are just over each limit. Nine pawns stand on a3 and the second rank. Eight pawns,
  // eight knights and a king make 17 men. Sixteen knights and a king are also 17 men, but with no
  // pawns among them the fault expected is the one for pieces. A null text leaves the wording
  // unchecked.
  const Case cases[] = {
      {"8/8/8/8/8/8/8/8 w - - 0 1", BOARD_KING_COUNT, WHITE, "White has no king or more than one"},
      {"4k3/8/8/8/8/8/8/4KK2 w - - 0 1", BOARD_KING_COUNT, WHITE, nullptr},
      {"4kk2/8/8/8/8/8/8/4K3 w - - 0 1", BOARD_KING_COUNT, BLACK, "Black has no king or more than one"},
      {"4k2P/8/8/8/8/8/8/4K3 w - - 0 1", BOARD_PAWN_ON_LAST_RANK, WHITE, nullptr},
      {"4k3/8/8/8/8/8/8/p3K3 w - - 0 1", BOARD_PAWN_ON_LAST_RANK, BLACK, nullptr},
      {"4k3/8/8/8/8/P7/PPPPPPPP/4K3 w - - 0 1", BOARD_TOO_MANY_PAWNS, WHITE, "White has more than 8 pawns"},
      {"4k3/8/8/8/8/N7/PPPPPPPP/NNNNNNNK w - - 0 1", BOARD_TOO_MANY_MEN, WHITE, nullptr},
      {"4k3/8/8/8/8/NNNNNNNN/NNNNNNNN/4K3 w - - 0 1", BOARD_TOO_MANY_PIECES, WHITE, nullptr},
      {"4k2R/8/8/8/8/8/8/4K3 w - - 0 1", BOARD_OPPONENT_IN_CHECK, BLACK, "Black, not to move, is in check"},
      {"8/8/8/8/8/2k5/8/B3K3 w - - 0 1", BOARD_OPPONENT_IN_CHECK, BLACK, nullptr},
      {"4k3/8/8/8/8/8/8/4K2r b - - 0 1", BOARD_OPPONENT_IN_CHECK, WHITE, nullptr},
  };
  for (const Case& c : cases) {
    const BoardVerdict verdict = expect_refused(c.fen);
    EXPECT_EQ(verdict.fault, c.fault) << c.fen;
    EXPECT_EQ(verdict.side, c.side) << c.fen;
    if (c.words == nullptr) continue;
    char words[96];
    board_verdict_write(verdict, words, sizeof words);
    EXPECT_STREQ(words, c.words) << c.fen;
  }
}

// The engine's own fixed positions have no one to tell: a fault there still ends the process.
TEST(BoardFenDeathTest, FixedPositionsStayFatal) {
  // The threadsafe style runs the test binary afresh for the child process instead of going on
  // from a plain fork, which matters when other threads may exist.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The two faults end in different functions: bad text in board_from_fen, here at the x at offset
  // 20, and a readable but impossible position in board_init_list.
  EXPECT_EXIT(board_from("4k3/8/8/8/8/8/8/4K3 x - - 0 1"), testing::ExitedWithCode(1),
              "^board_from_fen\\(\\): bad FEN \\(pos=20\\)\n$");
  EXPECT_EXIT(board_from("4k2R/8/8/8/8/8/8/4K3 w - - 0 1"), testing::ExitedWithCode(1),
              "^board_init_list\\(\\): illegal position\n$");
}

TEST(BoardFen, AcceptedOddities) {
  // The side to move may be in check; castling letters without their men are ignored.
  auto in_check = board_from("4k3/8/8/8/8/8/8/4K2r w KQkq - 0 1");
  EXPECT_EQ(in_check->castle_rights, 0);
  auto two = board_from("r3k2r/8/8/8/8/8/8/R3K2R w Kq - 0 1");
  EXPECT_EQ(two->castle_rights, CASTLE_WHITE_SHORT | CASTLE_BLACK_LONG);
  // Two spaces in a row make an empty castling field, read as no rights; the dash after it is then
  // the en-passant field.
  auto empty_field = board_from("r3k2r/8/8/8/8/8/8/R3K2R w  - 0 1");
  EXPECT_EQ(empty_field->castle_rights, 0);
  auto no_clock = board_from("4k3/8/8/8/8/8/8/4K3 w - -");
  EXPECT_EQ(no_clock->halfmove_clock, 0);
  auto clock = board_from("4k3/8/8/8/8/8/8/4K3 b - - 37 80");
  EXPECT_EQ(clock->halfmove_clock, 37);
  // The key history starts with one entry for each ply on the clock, so that looking back 37 plies
  // stays inside it. HugeHalfMoveClock shows the cap of 100.
  EXPECT_EQ(clock->key_top, 37);
  // No black pawn beside e4: no en-passant target and the same key as with '-'.
  auto lone = board_from("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1");
  auto dash = board_from("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1");
  // Zero can stand for no square because board squares count files and ranks from 4, so a1 is not
  // 0.
  EXPECT_EQ(lone->ep_target, 0);
  EXPECT_EQ(lone->key_full, dash->key_full);
  // The white pawn on e5 stands beside the black one on d5 and can capture, so this target is
  // kept.
  auto capture = board_from("4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1");
  EXPECT_EQ(capture->ep_target, text_to_square("d6"));
}

// Pieces are listed king, queen, rooks, bishops, knights, and from the a-file on within a kind,
// whatever their order in the FEN. Pawns have a list of their own, and a 0 follows the last piece.
TEST(BoardFen, SetUpListOrderAndSums) {
  auto board = board_from("r1bqk2r/8/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
  const char* const white_order[] = {"e1", "d1", "a1", "h1", "c1", "f1", "b1", "g1"};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(board->piece_list[WHITE][i], text_to_square(white_order[i])) << i;
  EXPECT_EQ(board->piece_list[WHITE][8], 0);
  EXPECT_EQ(board->piece_count[BLACK], 5);
  EXPECT_EQ(board->pawn_list[WHITE][0], text_to_square("a2"));
  EXPECT_EQ(board->pawn_files[WHITE][4], 2);
  EXPECT_TRUE(board_is_ok(*board));
  // The two armies mirror each other, so their square values must cancel in both sums.
  auto start = board_from(START_FEN);
  EXPECT_EQ(start->pst_opening, 0);
  EXPECT_EQ(start->pst_endgame, 0);
}

// Ten bishops are the two of the start and eight promoted pawns. The report goes to standard
// output, so the capture has to begin before the board is read.
TEST(BoardFen, TenBishopsAreReportedButAccepted) {
  testing::internal::CaptureStdout();
  auto board = board_from("4k3/8/8/8/BBBBBBBB/BB6/8/4K3 b - - 0 1");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "illegal position!\n");
  EXPECT_EQ(board->kind_count[KIND_WHITE_BISHOP], 10);
}

// A move keeps its target in bits 0 to 5 and its origin in bits 6 to 11, counted from a1 = 0 along
// the ranks, with the kind of move above them. So e7 is 52 and e8 is 60, and e5d6 is 36 to 43.
// These numbers are not the board's own squares, where 0 means none.
TEST(BoardFen, MoveText) {
  auto board = board_from("r3k2r/4P3/8/3pP3/8/8/8/R3K2R w KQkq d6 0 1");
  EXPECT_EQ(text_to_move("e7e8q", *board), 0xB000 | (52 << 6) | 60);
  EXPECT_EQ(text_to_move("e7e8Q", *board), MOVE_NONE);
  EXPECT_EQ(text_to_move("e7e8x", *board), MOVE_NONE);
  EXPECT_EQ(text_to_move("e7e9", *board), MOVE_NONE);
  EXPECT_EQ(text_to_move("e1g1", *board), MOVE_FLAG_CASTLE | (4 << 6) | 6);
  EXPECT_EQ(text_to_move("e5d6", *board), MOVE_FLAG_EN_PASSANT | (36 << 6) | 43);
  EXPECT_EQ(text_to_square("h8"), SQ_H8);
  EXPECT_EQ(text_to_square("h8x"), 0);
  EXPECT_EQ(text_to_square("i1"), 0);
  char buffer[8];
  // Five letters and the terminator need six bytes; with five the move is refused rather than cut
  // short.
  EXPECT_FALSE(move_write_text(0xB000 | (52 << 6) | 60, buffer, 5));
  EXPECT_TRUE(move_write_text(0xB000 | (52 << 6) | 60, buffer, 6));
  EXPECT_STREQ(buffer, "e7e8q");
  EXPECT_TRUE(move_write_text(MOVE_NULL, buffer, 6));
  EXPECT_STREQ(buffer, "null");
  // MOVE_NONE has a1 as both origin and target and is written like any move, so a caller has to
  // test for it first.
  EXPECT_TRUE(move_write_text(MOVE_NONE, buffer, 6));
  EXPECT_STREQ(buffer, "a1a1");
}

// The 199 moves would need 994 characters. Writing stops after a whole move: 102 times 4 letters
// and 101 spaces make 509. The moves are not checked against a board, so one move can be repeated.
TEST(BoardFen, LineTextStopsAtTheBufferEnd) {
  Move line[200];
  for (int i = 0; i < 199; ++i) line[i] = move_make(12, 28);
  line[199] = MOVE_NONE;
  char text[LINE_TEXT_SIZE];
  line_write_text(line, text);
  EXPECT_EQ(std::strlen(text), 509u);  // 102 moves of 4 letters and their spaces
  // A null move is part of the line and is written out; MOVE_NONE ends it.
  const Move two[] = {move_make(12, 28), MOVE_NULL, MOVE_NONE};
  line_write_text(two, text);
  EXPECT_STREQ(text, "e2e4 null");
}

// ---- The position command ------------------------------------------------------------

TEST(BoardPosition, StartposAndBareMovesAgree) {
  auto a = board_from(START_FEN);
  auto b = board_from(START_FEN);
  position_command(*a, "position startpos moves e2e4 e7e5");
  // Without startpos or fen the moves are played from the position the board already holds, here
  // the start.
  position_command(*b, "position moves e2e4 e7e5");
  EXPECT_TRUE(boards_equal(*a, *b));
  EXPECT_EQ(a->key_top, 2);
  EXPECT_EQ(a->side, WHITE);
  auto fen = board_from(START_FEN);
  position_command(*fen, "position fen 4k3/8/8/8/8/8/8/4K3 w - - 0 1 moves e1e2");
  EXPECT_EQ(fen->cells[text_to_square("e2")], WHITE_KING);
}

// A GUI sends the whole game every time: a command with a move that cannot be played is
// refused whole, and the position before it stays.
TEST(BoardPosition, BadOrIllegalMoveRefusesTheWholeCommand) {
  struct Case {
    const char* line;
    int move_number;
    const char* move_text;
  };
  // Moves are numbered from 1 after the word moves, and the legal ones before the bad one count.
  // The verdict keeps at most seven characters of the text, so "abcdefghijk" comes back as
  // "abcdefg".
  const Case cases[] = {
      {"position startpos moves e2e4 e7e5 xx g1f3", 3, "xx"},
      {"position startpos moves e2e4 e7e5 e2e4 g1f3", 3, "e2e4"},  // no man on e2 any more
      {"position startpos moves e2e4 e7e5 e1g1 g1f3", 3, "e1g1"},  // castling through men
      {"position startpos moves e2e4 e7e5 g1g3", 3, "g1g3"},       // not a knight move
      {"position startpos moves e2e4 e7e5 e4e5", 3, "e4e5"},       // pawn blocked
      {"position startpos moves e2e4 e7e5 e2e", 3, "e2e"},         // too short
      {"position startpos moves e2e4 e7e5 e2e4e5", 3, "e2e4e5"},   // too long
      {"position startpos moves e2e4 e7e5 d1h5q", 3, "d1h5q"},     // a promotion letter on a queen move
      {"position startpos moves e2e4 e7e5 null", 3, "null"},
      {"position startpos moves e7e5", 1, "e7e5"},  // the wrong side
      {"position startpos moves e2e4 e7e5 g1f3 b8c6 f1b5 a7a6 b5c6 d7c6 e1g1 abcdefghijk", 10, "abcdefg"},
      {"position fen 4k3/8/8/8/8/8/8/4K3 w - - 0 1 moves e1e2 e8e7 e2e1 e7e8 e1d1 e8e9", 6, "e8e9"},
  };
  // The reference differs from the start position and has a move behind it, so a board left at the
  // command's own position, or with its key history cleared, would not compare equal.
  auto reference = board_from("4k3/8/8/8/8/8/8/R3K3 w Q - 0 1");
  position_command(*reference, "position fen 4k3/8/8/8/8/8/8/R3K3 w Q - 0 1 moves a1a2");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    Board board = *reference;
    BoardVerdict verdict{};
    EXPECT_FALSE(position_command(board, c.line, false, verdict));
    EXPECT_TRUE(boards_equal(board, *reference));
    EXPECT_TRUE(board_is_ok(board));
    EXPECT_EQ(verdict.fault, BOARD_BAD_MOVE);
    EXPECT_EQ(verdict.move_number, c.move_number);
    EXPECT_STREQ(verdict.move_text, c.move_text);
  }
  BoardVerdict verdict{};
  Board board = *reference;
  // The position is judged before its moves, so the verdict names the check and not a bad move.
  EXPECT_FALSE(
      position_command(board, "position fen 4k2R/8/8/8/8/8/8/4K3 w - - 0 1 moves e1e2", false, verdict));
  EXPECT_EQ(verdict.fault, BOARD_OPPONENT_IN_CHECK);
  EXPECT_TRUE(boards_equal(board, *reference));
  // A refusal leaves the board ready for the next command. The history is begun anew: two keys for
  // two plies, without the one from the reference.
  EXPECT_TRUE(position_command(board, "position startpos moves e2e4 e7e5"));
  EXPECT_EQ(board.key_top, 2);
}

TEST(BoardPosition, PromotionNeedsItsLetter) {
  auto promotion = board_from(START_FEN);
  EXPECT_FALSE(position_command(*promotion, "position fen 4k3/P7/8/8/8/8/8/4K3 w - - 0 1 moves a7a8 e8e7"));
  // A black pawn on a7 shows that the start position still stands; the refused FEN has a white one
  // there.
  EXPECT_EQ(promotion->cells[text_to_square("a7")], BLACK_PAWN);
  // A rook, not a queen, shows that the letter is obeyed. It checks along the eighth rank, and
  // e8e7 steps out of it.
  EXPECT_TRUE(position_command(*promotion, "position fen 4k3/P7/8/8/8/8/8/4K3 w - - 0 1 moves a7a8r e8e7"));
  EXPECT_EQ(promotion->cells[text_to_square("a8")], WHITE_ROOK);
  EXPECT_EQ(promotion->cells[text_to_square("e7")], BLACK_KING);
}

// Keys every fourth ply equal the current one in a knight shuffle; the repetition test
// must find them however long the game was.
void expect_repetitions_visible(const Board& board) {
  // Guards the indexing below, which reaches back 100 entries. The current key is in key_full and
  // not yet in the history, so key_top - 4 is the position four plies ago.
  ASSERT_GE(board.key_top, 100);
  for (int back = 4; back <= 100; back += 4) {
    EXPECT_EQ(board.key_history[board.key_top - back], board.key_full) << back;
  }
}

// A deep search on top: 256 plies of moves and null moves, then all taken back.
void expect_deep_search_fits(Board& board) {
  const Board before = board;
  std::vector<std::pair<Move, UndoRecord>> moves;
  // Each of the 128 rounds plays a null move and a real one, which makes the 256 plies. The null
  // move passes the turn, so the same side makes the real move each round.
  std::vector<NullUndo> nulls(128);
  for (int ply = 0; ply < 128; ++ply) {
    board_play_null(board, nulls[ply]);
    MoveList legal;
    movegen_legal(board, legal);
    ASSERT_GT(legal.count, 0);
    moves.emplace_back(legal.moves[0], UndoRecord{});
    board_play_move(board, moves.back().first, moves.back().second);
  }
  EXPECT_LE(board.key_top, KEY_HISTORY_SIZE);
  // Undone strictly in reverse: the real move came after the null move in its round, so it is
  // taken back first.
  for (int ply = 127; ply >= 0; --ply) {
    board_take_back(board, moves[ply].second, moves[ply].first);
    board_take_back_null(board, nulls[ply]);
  }
  EXPECT_TRUE(boards_equal(board, before));
}

// 2500 rounds of four knight moves make 10000 plies in a line of 50023 characters, still within
// the shell's 65536-byte command buffer. No pawn moves and nothing is captured, so the clock
// counts each ply and the game ends on the start position with its key.
TEST(BoardPosition, TenThousandPlyGameKeepsTheRepetitionWindow) {
  std::string line = "position startpos moves";
  for (int i = 0; i < 2500; ++i) line += " g1f3 g8f6 f3g1 f6g8";
  ASSERT_LT(line.size(), 65536u);
  auto board = board_from(START_FEN);
  position_command(*board, line.c_str());
  EXPECT_EQ(board->halfmove_clock, 10000);
  EXPECT_EQ(board->key_full, 0x463B96181691FC9CULL);
  // The game's older keys must have been dropped by now, leaving 256 free entries for the search
  // played on top below.
  EXPECT_LE(board->key_top, KEY_HISTORY_SIZE - 256);
  EXPECT_TRUE(board_is_ok(*board));
  expect_repetitions_visible(*board);
  expect_deep_search_fits(*board);
}

TEST(BoardPosition, HugeHalfMoveClock) {
  auto board = board_from(START_FEN);
  std::string line = "position fen rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 9999 5000 moves";
  for (int i = 0; i < 1500; ++i) line += " g1f3 g8f6 f3g1 f6g8";
  position_command(*board, line.c_str());
  // The clock goes on from the FEN's value, 9999 plus 1500 times 4, and is not capped as the key
  // history is.
  EXPECT_EQ(board->halfmove_clock, 9999 + 6000);
  EXPECT_TRUE(board_is_ok(*board));
  expect_repetitions_visible(*board);
  expect_deep_search_fits(*board);

  auto fresh = board_from("4k3/8/8/8/8/8/8/4K3 w - - 9999 1");
  EXPECT_EQ(fresh->halfmove_clock, 9999);
  EXPECT_EQ(fresh->key_top, 100);
  // The plies before the FEN are unknown, so their entries are filled with 0, which keeps them
  // from passing for a position of this game.
  for (int i = 0; i < fresh->key_top; ++i) EXPECT_EQ(fresh->key_history[i], 0u);
  expect_deep_search_fits(*fresh);
  // Twenty digits do not fit in 64 bits. The exact result is left open, but it must stay above 100
  // plies, which a value wrapped to a negative number would not.
  auto absurd = board_from("4k3/8/8/8/8/8/8/4K3 w - - 99999999999999999999 1");
  EXPECT_GT(absurd->halfmove_clock, 100);
}

}  // namespace
