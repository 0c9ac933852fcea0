// Fuzz target: the position command (FEN, then moves) on arbitrary text, and what any
// position it accepts then meets in the engine: move generation, make/unmake, move
// text, exchange evaluation and the static evaluation.
//
// The input is the rest of a "position " line, up to its first NUL byte (where the
// line reader's text ends as well). A malformed FEN, an impossible position or a move that
// cannot be played must be refused without an exit and leave the position before it
// untouched; an accepted position must satisfy every check below.
#include <cstdint>
#include <cstring>
#include <string>

#include "board/board.h"
#include "board/internal.h"
#include "eval/eval.h"
#include "fuzz_support.h"

namespace {

constexpr int EVAL_BOUND = 29744;
constexpr int SCORE_INFINITE = 32767;
constexpr int RECOGNIZER_MEN_MAX = 4;

Board board;  // as large as the engine's current position, and as long-lived

bool list_contains(const MoveList& list, Move move) {
  for (int i = 0; i < list.count; i++) {
    if (list.moves[i] == move) return true;
  }
  return false;
}

bool boards_match(const Board& a, const Board& b) {
  return std::memcmp(a.cells, b.cells, sizeof a.cells) == 0 && a.side == b.side &&
         a.castle_rights == b.castle_rights && a.ep_target == b.ep_target &&
         a.halfmove_clock == b.halfmove_clock && a.key_full == b.key_full && a.key_pawns == b.key_pawns &&
         a.key_material == b.key_material && a.pst_opening == b.pst_opening &&
         a.pst_endgame == b.pst_endgame && a.key_top == b.key_top;
}

// Every pseudo-legal move played and tested for the mover's king: the legal list by
// brute force, to hold the generator's own legal list against.
void legal_by_brute_force(Board& position, bool in_check, MoveList& legal) {
  MoveList all;
  movegen_all(position, all);
  legal.count = 0;
  const int side = position.side;
  for (int i = 0; i < all.count; i++) {
    const Move move = all.moves[i];
    if (in_check && move_is_castle(move)) continue;
    UndoRecord undo;
    board_play_move(position, move, undo);
    if (!square_attacked_by(position, side ^ 1, king_square(position, side)))
      legal.moves[legal.count++] = move;
    board_take_back(position, undo, move);
  }
}

void check_generators(Board& position, const MoveList& legal, bool in_check) {
  MoveList expected;
  legal_by_brute_force(position, in_check, expected);
  if (expected.count != legal.count)
    fuzz_fail("legal list has %d moves, brute force %d\n", legal.count, expected.count);
  for (int i = 0; i < expected.count; i++) {
    if (!list_contains(legal, expected.moves[i]))
      fuzz_fail("legal list misses move %04x\n", expected.moves[i]);
  }
  if (in_check) return;

  // Out of check the legal list is the pseudo-legal list filtered, in the same order.
  MoveList filtered;
  movegen_all(position, filtered);
  movelist_keep_legal(position, filtered);
  if (filtered.count != legal.count)
    fuzz_fail("filtered list has %d moves, legal list %d\n", filtered.count, legal.count);
  for (int i = 0; i < legal.count; i++) {
    if (filtered.moves[i] != legal.moves[i]) fuzz_fail("filtered and legal lists differ at %d\n", i);
  }

  MoveList part;
  part.count = 0;
  movegen_tactical(position, part);
  movegen_quiet(position, part);
  movegen_quiet_checks(position, part);
  MoveList all;
  movegen_all(position, all);
  for (int i = 0; i < part.count; i++) {
    if (!list_contains(all, part.moves[i]))
      fuzz_fail("generated move %04x is not pseudo-legal\n", part.moves[i]);
  }
}

void check_moves(Board& position, const MoveList& legal) {
  const Board before = position;
  for (int i = 0; i < legal.count; i++) {
    const Move move = legal.moves[i];
    char text[8];
    if (!move_write_text(move, text, sizeof text)) fuzz_fail("move_write_text refuses 8 bytes\n");
    if (text_to_move(text, position) != move)
      fuzz_fail("move text %s does not read back as %04x\n", text, move);
    exchange_eval(position, move);

    UndoRecord undo;
    board_play_move(position, move, undo);
    if (!board_is_ok(position)) fuzz_fail("board_is_ok fails after %s\n", text);
    board_take_back(position, undo, move);
    if (!boards_match(position, before) || !board_is_ok(position))
      fuzz_fail("taking back %s changes the board\n", text);
  }

  Move line[MOVE_LIST_CAPACITY + 1];
  for (int i = 0; i < legal.count; i++) line[i] = legal.moves[i];
  line[legal.count] = MOVE_NONE;
  char line_text[LINE_TEXT_SIZE];
  line_write_text(line, line_text);
  if (std::strlen(line_text) >= LINE_TEXT_SIZE) fuzz_fail("line text overruns its buffer\n");
}

void check_null_move(Board& position, bool in_check) {
  if (in_check) return;
  const Board before = position;
  NullUndo saved;
  board_play_null(position, saved);
  if (!board_is_ok(position)) fuzz_fail("board_is_ok fails after the null move\n");
  board_take_back_null(position, saved);
  if (!boards_match(position, before) || !board_is_ok(position))
    fuzz_fail("taking back the null move changes the board\n");
}

void check_evaluation(const Board& position, bool in_check) {
  if (!in_check) {
    const int score = eval_position(0, position, -SCORE_INFINITE, SCORE_INFINITE);
    if (score < -EVAL_BOUND || score > EVAL_BOUND) fuzz_fail("evaluation %d out of bounds\n", score);
  }
  if (position.total_count <= RECOGNIZER_MEN_MAX) recognize_draw(position, 0);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_engine_startup(1);
  board_from_fen(board, START_FEN);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string line = "position ";
  line.append(reinterpret_cast<const char*>(data), size);
  const Board before = board;
  bool accepted = false;
  auto set_position = [&] { accepted = position_command(board, line.c_str()); };
  const int code = fuzz_catch_exit(set_position);
  if (code != FUZZ_NO_EXIT) fuzz_fail("position command exits with code %d\n", code);
  if (!accepted) {
    if (!boards_match(board, before)) fuzz_fail("a refused position command changes the board\n");
    return 0;
  }

  if (!board_is_ok(board)) fuzz_fail("board_is_ok fails after the position command\n");
  CheckSet checks;
  const bool in_check = find_checkers(board, checks) > 0;
  MoveList legal;
  movegen_legal(board, legal);
  check_generators(board, legal, in_check);
  check_moves(board, legal);
  check_null_move(board, in_check);
  check_evaluation(board, in_check);
  return 0;
}
