// Make/unmake: the three piece primitives, moves and null moves, the key history
// window, and the from-scratch consistency check.
#include <cassert>
#include <cstring>

#include "board/internal.h"

// Keeps `key_top` far enough below the end for a full-depth search on top.
constexpr int HISTORY_RESERVE = 512;
// Plies back the repetition test can ever look (counter 101 and up is a draw by rule).
constexpr int HISTORY_WINDOW = 100;

// Puts a man at a chosen slot of his side's list and moves later entries up by one; with position
// equal to the count he is appended. The cell must be empty beforehand, as it is simply
// overwritten. Take-back uses UPDATE false because the restored state block brings the old sums
// and keys back.
template <bool UPDATE>
static inline void put_piece(Board& board, int position, int piece, Square sq) {
  const int side = piece_colour(piece);
  const int kind = kind_of_piece[piece];
  board.cells[sq] = static_cast<uint8_t>(piece);
  if (piece & PAWN_FLAGS) {
    uint8_t* list = board.pawn_list[side];
    const int end = board.pawn_count[side]++;
    // Readers walk these lists until a zero, so the terminator moves up with the count; square 0
    // therefore cannot be a board square.
    list[end + 1] = 0;
    // Runs downward so that no entry is overwritten before it is copied: with end 3 and position
    // 1, slot 2 goes to 3, then slot 1 to 2, and list_index follows.
    for (int i = end; i > position; --i) {
      list[i] = list[i - 1];
      board.list_index[list[i]] = static_cast<int8_t>(i);
    }
    list[position] = static_cast<uint8_t>(sq);
    board.pawn_files[side][sq & 15] |= pawn_file_bit(side, sq);
  } else {
    uint8_t* list = board.piece_list[side];
    const int end = board.piece_count[side]++;
    list[end + 1] = 0;
    for (int i = end; i > position; --i) {
      list[i] = list[i - 1];
      board.list_index[list[i]] = static_cast<int8_t>(i);
    }
    list[position] = static_cast<uint8_t>(sq);
  }
  board.list_index[sq] = static_cast<int8_t>(position);
  board.total_count++;
  const int count = ++board.kind_count[kind];
  if (UPDATE) {
    const int index = index_of_square[sq];
    board.pst_opening += pst_table[kind][index][0];
    board.pst_endgame += pst_table[kind][index][1];
    const uint64_t key = piece_key(kind, sq);
    board.key_full ^= key;
    if (piece & PAWN_FLAGS) board.key_pawns ^= key;
    // count is already raised here: the third man of a kind toggles entry 16 * kind + 2, as
    // key_of_material does for n = 2.
    board.key_material ^= random64[16 * kind + count - 1];
  }
}

// Takes a man off by closing the gap in his list rather than swapping the last entry in. Order
// matters: the king must keep slot 0, generators emit in list order, and put_piece at the old slot
// then restores the former list exactly.
template <bool UPDATE>
static inline void lift_piece(Board& board, Square sq, int piece) {
  const int side = piece_colour(piece);
  const int kind = kind_of_piece[piece];
  const int position = board.list_index[sq];
  board.cells[sq] = EMPTY;
  board.list_index[sq] = -1;
  if (piece & PAWN_FLAGS) {
    uint8_t* list = board.pawn_list[side];
    const int end = --board.pawn_count[side];
    // end is the lowered count, so list[end] is still the last man: with three men and position 0,
    // slots 1 and 2 move to 0 and 1.
    for (int i = position; i < end; ++i) {
      list[i] = list[i + 1];
      board.list_index[list[i]] = static_cast<int8_t>(i);
    }
    list[end] = 0;
    board.pawn_files[side][sq & 15] &= ~pawn_file_bit(side, sq);
  } else {
    uint8_t* list = board.piece_list[side];
    const int end = --board.piece_count[side];
    for (int i = position; i < end; ++i) {
      list[i] = list[i + 1];
      board.list_index[list[i]] = static_cast<int8_t>(i);
    }
    list[end] = 0;
  }
  board.total_count--;
  const int count = --board.kind_count[kind];
  if (UPDATE) {
    const int index = index_of_square[sq];
    board.pst_opening -= pst_table[kind][index][0];
    board.pst_endgame -= pst_table[kind][index][1];
    const uint64_t key = piece_key(kind, sq);
    board.key_full ^= key;
    if (piece & PAWN_FLAGS) board.key_pawns ^= key;
    board.key_material ^= random64[16 * kind + count];
  }
}

// Moves a man without touching list order, counts or the material key: he keeps his slot and the
// slot gets the new square. The target must be empty, so board_play_move lifts a victim first.
template <bool UPDATE>
static inline void shift_piece(Board& board, int piece, Square from, Square to) {
  const int position = board.list_index[from];
  board.cells[from] = EMPTY;
  board.list_index[from] = -1;
  board.cells[to] = static_cast<uint8_t>(piece);
  board.list_index[to] = static_cast<int8_t>(position);
  const int side = piece_colour(piece);
  if (piece & PAWN_FLAGS) {
    board.pawn_list[side][position] = static_cast<uint8_t>(to);
    board.pawn_files[side][from & 15] &= ~pawn_file_bit(side, from);
    board.pawn_files[side][to & 15] |= pawn_file_bit(side, to);
  } else {
    board.piece_list[side][position] = static_cast<uint8_t>(to);
  }
  if (UPDATE) {
    const int kind = kind_of_piece[piece];
    const int fi = index_of_square[from];
    const int ti = index_of_square[to];
    board.pst_opening += pst_table[kind][ti][0] - pst_table[kind][fi][0];
    board.pst_endgame += pst_table[kind][ti][1] - pst_table[kind][fi][1];
    const uint64_t key = random64[64 * (kind ^ 1) + fi] ^ random64[64 * (kind ^ 1) + ti];
    board.key_full ^= key;
    if (piece & PAWN_FLAGS) board.key_pawns ^= key;
  }
}

// King and rook of a castling move change places in one step: either may land where the
// other stands. List positions stay; UPDATE keeps sums and keys.
template <bool UPDATE>
static inline void castle_pieces(Board& board, Square king_from, Square king_to, Square rook_from,
                                 Square rook_to) {
  const int king = board.cells[king_from], rook = board.cells[rook_from];
  const int king_position = board.list_index[king_from], rook_position = board.list_index[rook_from];
  const int side = piece_colour(king);
  // Men and slots were read first; now both origins are cleared before either destination is
  // written. Clearing later would wipe a man who landed on the other's origin or who did not move
  // at all.
  board.cells[king_from] = board.cells[rook_from] = EMPTY;
  board.list_index[king_from] = board.list_index[rook_from] = -1;
  board.cells[king_to] = static_cast<uint8_t>(king);
  board.cells[rook_to] = static_cast<uint8_t>(rook);
  board.list_index[king_to] = static_cast<int8_t>(king_position);
  board.list_index[rook_to] = static_cast<int8_t>(rook_position);
  board.piece_list[side][king_position] = static_cast<uint8_t>(king_to);
  board.piece_list[side][rook_position] = static_cast<uint8_t>(rook_to);
  if (UPDATE) {
    const int king_kind = kind_of_piece[king], rook_kind = kind_of_piece[rook];
    const int kf = index_of_square[king_from], kt = index_of_square[king_to];
    const int rf = index_of_square[rook_from], rt = index_of_square[rook_to];
    board.pst_opening += pst_table[king_kind][kt][0] - pst_table[king_kind][kf][0] +
                         pst_table[rook_kind][rt][0] - pst_table[rook_kind][rf][0];
    board.pst_endgame += pst_table[king_kind][kt][1] - pst_table[king_kind][kf][1] +
                         pst_table[rook_kind][rt][1] - pst_table[rook_kind][rf][1];
    board.key_full ^= piece_key(king_kind, king_from) ^ piece_key(king_kind, king_to) ^
                      piece_key(rook_kind, rook_from) ^ piece_key(rook_kind, rook_to);
  }
}

// The rights left once a man moves from or to the move's squares.
static inline int castle_rights_after(const Board& board, Move move) {
  // The target's mask matters as well: a rook taken at home must cost its owner the right, because
  // board_is_ok rejects a right whose rook is missing.
  return board.castle_rights & board.castle_keep[move_from_index(move)] &
         board.castle_keep[move_to_index(move)];
}

// Plays a move without testing whether the own king is left attacked. It saves the state block,
// logs the old key, settles turn, rights, en passant and clock, and then moves the men. The
// locally built key has to be stored before that last part, because the piece primitives go on
// changing key_full in place.
void board_play_move(Board& board, Move move, UndoRecord& undo) {
  undo.captured_flag = false;
  std::memcpy(undo.state, reinterpret_cast<const unsigned char*>(&board) + BOARD_STATE_OFFSET,
              BOARD_STATE_SIZE);

  const Square from = move_from(move);
  const Square to = move_to(move);
  const int piece = board.cells[from];
  board.last_mover = piece;
  assert(board.key_top < KEY_HISTORY_SIZE);
  board.key_history[board.key_top++] = board.key_full;

  uint64_t key = board.key_full ^ random64[RANDOM_WHITE_TO_MOVE];
  const int side = board.side;
  board.side = side ^ 1;
  const int rights = castle_rights_after(board, move);
  // castle_key is an XOR over bits, so the entry for the changed bits is the whole difference:
  // going from rights 15 to 12 uses entry 3, and unchanged rights use entry 0, which is zero.
  key ^= castle_key[board.castle_rights ^ rights];
  board.castle_rights = rights;
  if (board.ep_target != 0) {
    key ^= ep_file_key(board.ep_target);
    board.ep_target = 0;
  }
  board.halfmove_clock++;
  if (piece & PAWN_FLAGS) {
    board.halfmove_clock = 0;
    if (to - from == 32 || to - from == -32) {
      const int enemy_pawn = pawn_of_side[side ^ 1];
      // A target is recorded only if an enemy pawn stands beside the pushed one. Otherwise
      // positions that differ in nothing playable would get different keys, and board_is_ok
      // insists on the same rule.
      if (board.cells[to - 1] == enemy_pawn || board.cells[to + 1] == enemy_pawn) {
        board.ep_target = (from + to) / 2;
        // The pushed pawn's square is passed here, but ep_target when the term is removed again,
        // so both must yield the same entry; they share a file.
        key ^= ep_file_key(to);
      }
    }
  }
  board.key_full = key;
  board.last_target = 0;

  const int flag = move_flag(move);
  if (flag == MOVE_FLAG_CASTLE) {
    // For castling, to merely identifies the right; the real destinations come from the right
    // itself. Returning early also keeps whatever stands on to from being treated as a victim.
    const int right = castle_right_of(board, side, to);
    castle_pieces<true>(board, from, castle_king_destination(right), board.castle_rook[right],
                        castle_rook_destination(right));
    assert(board_is_ok(board));
    return;
  }
  // Flipping bit 4 switches to the neighbouring row: a capture landing on row 9 removes the pawn
  // on row 8, one landing on row 6 the pawn on row 7.
  const Square capture_square = flag == MOVE_FLAG_EN_PASSANT ? (to ^ 16) : to;
  const int victim = board.cells[capture_square];
  if (victim != EMPTY) {
    undo.captured_flag = true;
    undo.capture_square = capture_square;
    undo.captured_piece = victim;
    undo.captured_index = board.list_index[capture_square];
    lift_piece<true>(board, capture_square, victim);
    board.halfmove_clock = 0;
    board.last_target = to;
  }

  if (flag == MOVE_FLAG_PROMOTION) {
    undo.pawn_index = board.list_index[from];
    lift_piece<true>(board, from, piece);
    const int promoted = move_promotion_piece(move);
    const uint8_t* list = board.piece_list[side];
    // Walks up from the end past men with lower codes, so a list in falling code order stays that
    // way and the new man goes behind his equals. The king must remain in slot 0, so his code may
    // not be below the promoted man's.
    int position = board.piece_count[side];
    while (position > 0 && promoted > board.cells[list[position - 1]]) --position;
    put_piece<true>(board, position, promoted, to);
    board.last_target = to;
  } else {
    shift_piece<true>(board, piece, from, to);
  }
  assert(board_is_ok(board));
}

// Computes the next key without touching the board, using the same terms as board_play_move for a
// plain move or capture. Flagged moves and double pushes that set a target involve further terms,
// which are not figured in here.
uint64_t board_key_after(const Board& board, Move move) {
  const Square from = move_from(move);
  const Square to = move_to(move);
  const int kind = kind_of_piece[board.cells[from]];
  uint64_t key = board.key_full ^ random64[RANDOM_WHITE_TO_MOVE] ^
                 castle_key[board.castle_rights ^ castle_rights_after(board, move)] ^ piece_key(kind, from) ^
                 piece_key(kind, to);
  if (board.ep_target != 0) key ^= ep_file_key(board.ep_target);
  const int victim = board.cells[to];
  if (victim != EMPTY) key ^= piece_key(kind_of_piece[victim], to);
  return key;
}

// Undoes the latest move, so moves must be taken back in reverse order of play. The mover goes
// home first, since the victim may have to return to the square he occupies. The state block comes
// back last, because the turn is read from the board before that.
void board_take_back(Board& board, const UndoRecord& undo, Move move) {
  const Square from = move_from(move);
  const Square to = move_to(move);
  const int flag = move_flag(move);
  const int mover_side = board.side ^ 1;
  if (flag == MOVE_FLAG_CASTLE) {
    const int right = castle_right_of(board, mover_side, to);
    castle_pieces<false>(board, castle_king_destination(right), from, castle_rook_destination(right),
                         board.castle_rook[right]);
  } else if (flag == MOVE_FLAG_PROMOTION) {
    lift_piece<false>(board, to, board.cells[to]);
    put_piece<false>(board, undo.pawn_index, pawn_of_side[mover_side], from);
  } else {
    shift_piece<false>(board, board.cells[to], to, from);
  }
  if (undo.captured_flag) {
    put_piece<false>(board, undo.captured_index, undo.captured_piece, undo.capture_square);
  }
  board.key_top--;
  // Restores the sums and keys that the UPDATE false calls left alone, along with turn, rights, en
  // passant and clock.
  std::memcpy(reinterpret_cast<unsigned char*>(&board) + BOARD_STATE_OFFSET, undo.state, BOARD_STATE_SIZE);
  assert(board_is_ok(board));
}

// Passes the turn. No man moves, so the pawn key, material key and sums hold, and saving six
// fields replaces the copy of the state block.
void board_play_null(Board& board, NullUndo& saved) {
  saved.side = board.side;
  saved.ep_target = board.ep_target;
  saved.halfmove_clock = board.halfmove_clock;
  saved.last_target = board.last_target;
  saved.last_mover = board.last_mover;
  saved.key_full = board.key_full;
  assert(board.key_top < KEY_HISTORY_SIZE);
  board.key_history[board.key_top++] = board.key_full;
  board.key_full ^= random64[RANDOM_WHITE_TO_MOVE];
  board.side ^= 1;
  if (board.ep_target != 0) {
    board.key_full ^= ep_file_key(board.ep_target);
    board.ep_target = 0;
  }
  board.halfmove_clock = 0;
  board.last_target = 0;
  board.last_mover = 0;
}

void board_take_back_null(Board& board, const NullUndo& saved) {
  board.key_top--;
  board.side = saved.side;
  board.ep_target = saved.ep_target;
  board.halfmove_clock = saved.halfmove_clock;
  board.last_target = saved.last_target;
  board.last_mover = saved.last_mover;
  board.key_full = saved.key_full;
}

// The shift is uniform, so pending take-backs, which only count key_top down, stay
// consistent across it.
void board_compact_history(Board& board) {
  // Keeps the newest 100 keys: with key_top K, entries K - 100 to K - 1 move to 0 to 99. memmove
  // is used because the two ranges overlap when fewer than 100 are dropped.
  if (board.key_top <= KEY_HISTORY_SIZE - HISTORY_RESERVE) return;
  const int drop = board.key_top - HISTORY_WINDOW;
  std::memmove(board.key_history, board.key_history + drop, HISTORY_WINDOW * sizeof(uint64_t));
  board.key_top = HISTORY_WINDOW;
}

// ---- From-scratch check ------------------------------------------------------------

static bool list_is_ok(const Board& board, const uint8_t* list, int count, int side, bool pawns) {
  for (int i = 0; i < count; ++i) {
    const Square sq = list[i];
    if (!square_is_real(sq)) return false;
    const int code = board.cells[sq];
    if (kind_of_piece[code] < 0 || piece_colour(code) != side) return false;
    if (((code & PAWN_FLAGS) != 0) != pawns) return false;
    // Requires list and index to be inverses, which also rules out a square listed twice, as one
    // cell stores one index.
    if (board.list_index[sq] != i) return false;
  }
  return list[count] == 0;
}

// Asserted after a move and after a take-back, so it defines what the incremental code must
// preserve. It counts men from the cells first, then compares lists, counts, pawn files, sums and
// keys with recomputed values.
bool board_is_ok(const Board& board) {
  int kinds[KIND_COUNT] = {};
  int men = 0;
  for (int sq = 0; sq < 256; ++sq) {
    const int code = board.cells[sq];
    if (!square_is_real(sq)) {
      if (code != OFFBOARD || board.list_index[sq] != -1) return false;
      continue;
    }
    if (code == EMPTY) {
      if (board.list_index[sq] != -1) return false;
      continue;
    }
    if (kind_of_piece[code] < 0) return false;
    kinds[kind_of_piece[code]]++;
    men++;
  }
  if (men != board.total_count) return false;
  for (int k = 0; k < KIND_COUNT; ++k) {
    if (kinds[k] != board.kind_count[k]) return false;
  }
  int pst_opening = 0, pst_endgame = 0;
  for (int side = 0; side < 2; ++side) {
    const int pieces = board.piece_count[side];
    const int pawns = board.pawn_count[side];
    if (pieces < 1 || pieces > 16 || pawns < 0 || pawns > 8) return false;
    if (kinds[KIND_WHITE_PAWN + side] != pawns) return false;
    // Slot 0 belongs to the king; loops over the other pieces start at 1 on that ground.
    if (board.cells[board.piece_list[side][0]] != WHITE_KING + side) return false;
    if (!list_is_ok(board, board.piece_list[side], pieces, side, false)) return false;
    if (!list_is_ok(board, board.pawn_list[side], pawns, side, true)) return false;
    int files[16] = {};
    for (int i = 0; i < pawns; ++i) {
      const Square sq = board.pawn_list[side][i];
      files[sq & 15] |= pawn_file_bit(side, sq);
    }
    for (int f = 0; f < 16; ++f) {
      if (files[f] != board.pawn_files[side][f]) return false;
    }
    for (int i = 0; i < pieces; ++i) {
      const Square sq = board.piece_list[side][i];
      pst_opening += pst_table[kind_of_piece[board.cells[sq]]][index_of_square[sq]][0];
      pst_endgame += pst_table[kind_of_piece[board.cells[sq]]][index_of_square[sq]][1];
    }
    for (int i = 0; i < pawns; ++i) {
      const Square sq = board.pawn_list[side][i];
      pst_opening += pst_table[kind_of_piece[board.cells[sq]]][index_of_square[sq]][0];
      pst_endgame += pst_table[kind_of_piece[board.cells[sq]]][index_of_square[sq]][1];
    }
  }
  // Listed men are valid and distinct by now, so equal totals prove that no man on the cells is
  // missing from the lists.
  if (board.piece_count[0] + board.piece_count[1] + board.pawn_count[0] + board.pawn_count[1] != men) {
    return false;
  }
  if (pst_opening != board.pst_opening || pst_endgame != board.pst_endgame) return false;
  if (board.side != WHITE && board.side != BLACK) return false;
  if (board.castle_rights < 0 || board.castle_rights > 15) return false;
  // A right held has its king and its rook on the back rank, the rook on the right's wing.
  for (int right = 0; right < CASTLE_RIGHT_COUNT; ++right) {
    if (!(board.castle_rights & (1 << right))) continue;
    const int side = right >> 1;
    const Square king = board.piece_list[side][0], rook = board.castle_rook[right];
    if (square_relative_rank(king, side) != 4 || board.cells[rook] != WHITE_ROOK + side) return false;
    // Bit 0 of a right marks the wing: for right 3, side is 1 and the rook must stand on a lower
    // square than the king, on the same row.
    if ((rook >> 4) != (king >> 4) || (rook < king) != ((right & 1) != 0)) return false;
  }
  if (board.key_top < 0 || board.key_top > KEY_HISTORY_SIZE) return false;
  if (board.ep_target != 0) {
    const int target_row = board.side == WHITE ? 9 : 6;  // rank 6 or rank 3
    if (!square_is_real(board.ep_target) || (board.ep_target >> 4) != target_row) return false;
    const Square pusher = board.ep_target ^ 16;
    const int own_pawn = pawn_of_side[board.side];
    if (board.cells[board.ep_target] != EMPTY) return false;
    if (board.cells[pusher] != pawn_of_side[board.side ^ 1]) return false;
    if (board.cells[pusher - 1] != own_pawn && board.cells[pusher + 1] != own_pawn) return false;
  }
  return board.key_full == key_of_position(board) && board.key_pawns == key_of_pawns(board) &&
         board.key_material == key_of_material(board);
}
