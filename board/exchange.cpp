// Static exchange evaluation: the material outcome of a capture sequence on one square,
// each side recapturing with its least valuable man and free to stop.
#include "board/internal.h"

void exchange_list_insert(AttackerList& list, Square square, const Board& board) {
  const int code = board.cells[square];
  int i = list.count++;
  while (i > 0 && board.cells[list.squares[i - 1]] < code) {
    list.squares[i] = list.squares[i - 1];
    --i;
  }
  list.squares[i] = square;
}

// The first man beyond `square`, seen from `target`, joins its colour's list when it
// slides along that line.
static inline void add_xray_behind(Square target, const Board& board, AttackerList lists[2], Square square) {
  const int step = delta_line_step(target - square);
  if (step == 0) return;
  const Square behind = first_occupied(board, square, -step);
  const int code = board.cells[behind];
  if (code & sliders_of_step(step)) exchange_list_insert(lists[piece_colour(code)], behind, board);
}

void exchange_add_xray(Square target, const Board& board, AttackerList lists[2], Square square) {
  add_xray_behind(target, board, lists, square);
}

// The captures alternate until a side has no man left or a king would be taken; then the
// values are folded back from the last capture, each side free to stop.
int exchange_continue(AttackerList lists[2], const Board& board, int side, Square square, int value) {
  int values[2 * ATTACKER_LIST_CAPACITY];
  int captures = 0;
  int result = 0;
  for (;;) {
    AttackerList& list = lists[side];
    if (list.count == 0) break;
    const Square attacker = list.squares[--list.count];
    if (attacker == 0) break;
    add_xray_behind(square, board, lists, attacker);
    if (value == 10000) {
      result = 10000;
      break;
    }
    int attacker_value = piece_value[board.cells[attacker]];
    if (attacker_value == 100 && on_last_rank[square]) {
      attacker_value = 1000;
      value += 900;
    }
    values[captures++] = value;
    value = attacker_value;
    side ^= 1;
  }
  while (captures > 0) {
    result = values[--captures] - result;
    if (result < 0) result = 0;
  }
  return result;
}

// Every man of a side that reaches the square but the one on `skip`: pieces in list
// order, then the pawns.
static void collect_attackers(const Board& board, int side, Square target, AttackerList& list, Square skip) {
  const uint8_t* pieces = board.piece_list[side];
  for (int i = 0; pieces[i] != 0; ++i) {
    const Square from = pieces[i];
    if (from != skip && piece_attacks_square(board, board.cells[from], from, target)) {
      exchange_list_insert(list, from, board);
    }
  }
  const Square behind = target - pawn_step[side];
  const int pawn = pawn_of_side[side];
  if (board.cells[behind + 1] == pawn && behind + 1 != skip) exchange_list_insert(list, behind + 1, board);
  if (board.cells[behind - 1] == pawn && behind - 1 != skip) exchange_list_insert(list, behind - 1, board);
}

int exchange_eval(const Board& board, Move move) {
  const Square from = move_from(move);
  const int me = piece_colour(board.cells[from]);
  const int op = me ^ 1;
  const int flag = move_flag(move);
  // Castling is judged on the king's destination (in Chess960 the move names the rook).
  const bool castle = flag == MOVE_FLAG_CASTLE;
  const Square to =
      castle ? castle_king_destination(castle_right_of(board, me, move_to(move))) : move_to(move);
  const int mover = flag == MOVE_FLAG_PROMOTION ? move_promotion_piece(move) : board.cells[from];
  int value = piece_value[mover];

  AttackerList lists[2];
  lists[0].count = 0;
  lists[1].count = 0;
  add_xray_behind(to, board, lists, from);

  int gain = castle ? 0 : piece_value[board.cells[to]];
  if (flag == MOVE_FLAG_PROMOTION) gain += value - 100;
  if (flag == MOVE_FLAG_EN_PASSANT) {
    gain += 100;
    add_xray_behind(to, board, lists, to ^ 16);
  }

  collect_attackers(board, op, to, lists[op], SQUARE_NONE);
  if (lists[op].count == 0) return gain;
  // The mover has made the first capture already.
  collect_attackers(board, me, to, lists[me], from);

  AttackerList& theirs = lists[op];
  if (theirs.count == 0) return gain;
  const Square first = theirs.squares[--theirs.count];
  if (first == 0) return gain;
  add_xray_behind(to, board, lists, first);
  if (value == 10000) return gain - 10000;
  int first_value = piece_value[board.cells[first]];
  if (first_value == 100 && on_last_rank[to]) {
    first_value = 1000;
    value += 900;
  }
  const int result = value - exchange_continue(lists, board, me, to, first_value);
  return result < 0 ? gain : gain - result;
}
