// Move ordering: killers and history, ordering values, the stable sort and the staged picker.
#include <cstring>

#include "board/board.h"
#include "search/picker.h"
#include "search/records.h"

// Thread 0's row exists from the start; thread_records_reserve adds the others.
static OrderTables order_tables_first[1];
OrderTables* order_tables = order_tables_first;

const int stage_sequence[STAGE_SEQUENCE_SIZE] = {
    PICK_EVASIONS,    PICK_END,                                                                    // 0
    PICK_HASH,        PICK_GOOD_CAPTURES, PICK_KILLERS, PICK_QUIETS, PICK_BAD_CAPTURES, PICK_END,  // 2
    PICK_QS_EVASIONS, PICK_END,                                                                    // 8
    PICK_QS_CAPTURES, PICK_QS_CHECKS,     PICK_END,                                                // 10
    PICK_QS_CAPTURES, PICK_END,                                                                    // 13
};

// ---- Tables and single-move values ------------------------------------------------------

void order_tables_reset(int thread) {
  OrderTables& tables = order_tables[thread];
  std::memset(tables.killers, 0, sizeof tables.killers);
  std::memset(tables.history, 0, sizeof tables.history);
  for (int i = 0; i < HISTORY_SIZE; ++i) {
    tables.history_hits[i] = 1;
    tables.history_tries[i] = 1;
  }
}

int history_index(Move move, const Board& board) {
  return kind_of_piece[board.cells[move_from(move)]] * 64 + move_to_index(move);
}

bool move_is_noisy(Move move, const Board& board) {
  return (move & MOVE_FLAG_PROMOTION) != 0 || move_victim(board, move) != EMPTY;
}

bool move_is_underpromotion(Move move) {
  return move_is_promotion(move) && (move & MOVE_PROMOTE_QUEEN) != MOVE_PROMOTE_QUEEN;
}

// Ordering type of the piece a promotion creates: knight 1 .. queen 4.
static int promotion_type(Move move) { return ((move >> 12) & 3) + 1; }

int order_mvv_value(Move move, const Board& board) {
  if (move_is_en_passant(move)) return 5;
  const int victim = move_victim(board, move);
  if (victim == EMPTY) return promotion_type(move) - 5;
  return 6 * type_of_piece[victim] - type_of_piece[board.cells[move_from(move)]] + 5;
}

// The exchange value bounded without playing it out, away from the last rank (where a
// recapturing pawn promotes) and for moves that are neither promotions nor en-passant
// captures (which change the values) nor castling (whose destination is not the king's in
// Chess960). It never falls below the victim minus the mover: the
// mover's side may stop after any capture. A pawn of the other side that strikes the
// destination recaptures first, and what the mover's side wins back after that is at most
// the pawn: the value then stays at or below the victim minus the mover plus a pawn.
bool exchange_at_least(const Board& board, Move move, int threshold) {
  const Square to = move_to(move);
  if (!(move & MOVE_FLAG_MASK) && !on_last_rank[to]) {
    const int mover = board.cells[move_from(move)];
    const int balance = piece_value[board.cells[to]] - piece_value[mover];
    if (balance >= threshold) return true;
    const int enemy_pawn = pawn_of_side[piece_colour(mover) ^ 1];
    const Square behind = to + pawn_step[piece_colour(mover)];
    const bool pawn_strikes = board.cells[behind - 1] == enemy_pawn || board.cells[behind + 1] == enemy_pawn;
    if (pawn_strikes && balance + piece_value[enemy_pawn] < threshold) return false;
  }
  return exchange_eval(board, move) >= threshold;
}

bool order_capture_safe(const Board& board, Move move) {
  if (move_is_en_passant(move)) return true;
  if (move_is_underpromotion(move)) return false;
  const int victim = move_victim(board, move);
  if (victim != EMPTY) {
    if (move_is_promotion(move)) return true;
    if (piece_value[victim] >= piece_value[board.cells[move_from(move)]]) return true;
  }
  return exchange_at_least(board, move, 0);
}

int order_capture_score(Move move, const Board& board) {
  const int mvv = order_mvv_value(move, board);
  return order_capture_safe(board, move) ? mvv + ORDER_SAFE_CAPTURE : mvv + ORDER_LOSING_CAPTURE;
}

int order_move_score(Move move, const Board& board, int ply, Move hash_move, int thread) {
  if (move == hash_move) return ORDER_HASH_MOVE;
  if (!move_is_noisy(move, board)) {
    const OrderTables& tables = order_tables[thread];
    if (move == tables.killers[ply][0]) return ORDER_KILLER_1;
    if (move == tables.killers[ply][1]) return ORDER_KILLER_2;
    return tables.history[history_index(move, board)] + ORDER_QUIET_BASE;
  }
  return order_capture_score(move, board);
}

void move_list_score(MoveList& list, int thread, const Board& board, int ply, Move hash_move) {
  if (list.count < 2) return;
  for (int i = 0; i < list.count; ++i)
    list.values[i] = static_cast<int16_t>(order_move_score(list.moves[i], board, ply, hash_move, thread));
}

// Insertion from the end with a sentinel after the last value: equal values never pass
// each other, so generation order survives among equals.
void move_list_sort(MoveList& list) {
  list.values[list.count] = -32768;
  for (int i = list.count - 2; i >= 0; --i) {
    const Move move = list.moves[i];
    const int16_t value = list.values[i];
    int j = i;
    while (list.values[j + 1] > value) {
      list.moves[j] = list.moves[j + 1];
      list.values[j] = list.values[j + 1];
      ++j;
    }
    list.moves[j] = move;
    list.values[j] = value;
  }
}

// ---- History updates -----------------------------------------------------------------------

static void history_halve_pair(OrderTables& tables, int index) {
  tables.history_hits[index] = static_cast<uint16_t>((tables.history_hits[index] + 1) / 2);
  tables.history_tries[index] = static_cast<uint16_t>((tables.history_tries[index] + 1) / 2);
}

void history_note_cutoff(Move move, const Board& board, int depth, int ply, int thread) {
  if (move_is_noisy(move, board)) return;
  OrderTables& tables = order_tables[thread];
  if (tables.killers[ply][0] != move) {
    tables.killers[ply][1] = tables.killers[ply][0];
    tables.killers[ply][0] = move;
  }
  const int index = history_index(move, board);
  tables.history[index] = static_cast<uint16_t>(tables.history[index] + depth * depth);
  if (tables.history[index] >= HISTORY_LIMIT) {
    for (int i = 0; i < HISTORY_SIZE; ++i)
      tables.history[i] = static_cast<uint16_t>((tables.history[i] + 1) / 2);
  }
}

void history_note_success(Move move, const Board& board, int thread) {
  if (move_is_noisy(move, board)) return;
  OrderTables& tables = order_tables[thread];
  const int index = history_index(move, board);
  ++tables.history_hits[index];
  if (++tables.history_tries[index] >= HISTORY_LIMIT) history_halve_pair(tables, index);
}

void history_note_failure(Move move, const Board& board, int thread) {
  if (move_is_noisy(move, board)) return;
  OrderTables& tables = order_tables[thread];
  const int index = history_index(move, board);
  if (++tables.history_tries[index] >= HISTORY_LIMIT) history_halve_pair(tables, index);
}

// ---- Validity of moves that come from elsewhere --------------------------------------------

static bool move_in_list(const MoveList& list, Move move) {
  for (int i = 0; i < list.count; ++i)
    if (list.moves[i] == move) return true;
  return false;
}

static bool pawn_move_fits(const Board& board, Square from, Square to) {
  if (on_last_rank[to]) return false;  // only a promotion may land there
  const int step = pawn_step[board.side];
  const bool target_empty = board.cells[to] == EMPTY;
  if (to == from + step) return target_empty;
  if (to == from + 2 * step)
    return target_empty && board.cells[from + step] == EMPTY && square_relative_rank(from, board.side) == 5;
  if (to == from + step - 1 || to == from + step + 1) return !target_empty;
  return false;
}

bool move_is_pseudo_legal(const Board& board, Move move) {
  // Bits 12-13 only name a promotion piece; no generator sets them on a plain move.
  if ((move & 0x3000) && !(move & MOVE_FLAG_MASK)) return false;
  if (move & MOVE_FLAG_MASK) {
    MoveList all;
    movegen_all(board, all);
    return move_in_list(all, move);
  }
  const Square from = move_from(move), to = move_to(move);
  const int piece = board.cells[from];
  const int own = side_flag(board.side);
  if (!(piece & own) || (board.cells[to] & own)) return false;
  if (piece_is_pawn(piece)) return pawn_move_fits(board, from, to);
  const int delta = to - from;
  if (!(delta_attackers(delta) & piece)) return false;
  if (piece_is_slider(piece)) {
    const int step = delta_step(delta);
    for (Square sq = from + step; sq != to; sq += step)
      if (board.cells[sq] != EMPTY) return false;
  }
  return true;
}

// A killer comes from a sibling position: only quiet moves and castling qualify.
static bool killer_fits(const Board& board, Move move) {
  if (move_is_castle(move)) {
    MoveList castling;
    castling.count = 0;
    movegen_castling(board, castling);
    return move_in_list(castling, move);
  }
  if (move & MOVE_FLAG_PROMOTION) return false;  // promotions and en passant
  return board.cells[move_to(move)] == EMPTY && move_is_pseudo_legal(board, move);
}

// ---- The staged picker --------------------------------------------------------------------------

// The quiet moves by falling history, ties in generation order. Moves without history share
// the lowest value, so they end the list in generation order: only the others are sorted.
// Each of those goes straight to its rank, the count of moves that come before it: the
// counting has no branch to mispredict, where an insertion sort takes one per move.
static void quiets_sort_by_history(MoveList& list, const Board& board, const uint16_t* history) {
  const int count = list.count;
  Move hot_moves[MOVE_LIST_CAPACITY];
  int32_t keys[MOVE_LIST_CAPACITY];  // history above the inverted generation index: all differ
  int hot = 0, cold = 0;
  for (int i = 0; i < count; ++i) {
    const Move move = list.moves[i];
    const int value = history[history_index(move, board)];
    hot_moves[hot] = move;
    keys[hot] = value << 10 | (1023 - hot);
    list.moves[cold] = move;  // cold <= i: the move read is never overwritten first
    hot += value != 0;
    cold += value == 0;
  }
  std::memmove(list.moves + hot, list.moves, sizeof(Move) * cold);
  // Padded to whole groups of four with keys below every real one, for the vector loop.
  const int padded = (hot + 3) & ~3;
  for (int j = hot; j < padded; ++j) keys[j] = -1;
  for (int i = 0; i < hot; ++i) {
    const int32_t key = keys[i];
    int rank = 0;
    for (int j = 0; j < padded; ++j) rank += keys[j] > key;
    list.moves[rank] = hot_moves[i];
  }
}

void picker_start(PickerState& state, Board& board, const CheckSet& checks, int ply, Move hash_move,
                  int thread) {
  state.hash_move = hash_move;
  state.killer_1 = order_tables[thread].killers[ply][0];
  state.killer_2 = order_tables[thread].killers[ply][1];
  state.board = &board;
  state.checks = &checks;
  state.history_slot = -1;
  state.pin_tested = state.pinned = 0;
  state.deferred.count = 0;
  state.list_position = 0;
  if (checks.count > 0) {
    movegen_evasions(board, state.current, checks, true, false);
    move_list_score(state.current, thread, board, ply, hash_move);
    move_list_sort(state.current);
    state.filter = FILTER_EVASIONS;
    state.stage_position = STAGES_EVASIONS + 1;  // the evasions are the stage: PICK_END is next
  } else {
    state.current.count = 0;
    state.filter = FILTER_NONE;
    state.stage_position = STAGES_FULL;
  }
}

void picker_start_quiescence(PickerState& state, Board& board, const CheckSet& checks, bool with_checks) {
  state.board = &board;
  state.checks = &checks;
  state.hash_move = state.killer_1 = state.killer_2 = MOVE_NONE;
  state.history_slot = -1;
  state.pin_tested = state.pinned = 0;
  state.filter = FILTER_NONE;
  state.stage_position =
      checks.count > 0 ? STAGES_QS_EVASIONS : (with_checks ? STAGES_QS_WITH_CHECKS : STAGES_QS_CAPTURES);
  state.current.count = 0;
  state.deferred.count = 0;
  state.list_position = 0;
}

// Fills the current list for the next stage; false at the end of the sequence.
static bool picker_enter_stage(PickerState& state, int thread) {
  const Board& board = *state.board;
  MoveList& list = state.current;
  const int code = stage_sequence[state.stage_position];
  state.list_position = 0;
  switch (code) {
    case PICK_HASH:
      list.count = 0;
      if (state.hash_move != MOVE_NONE) list.moves[list.count++] = state.hash_move;
      state.filter = FILTER_HASH;
      break;
    case PICK_GOOD_CAPTURES:
      list.count = 0;
      movegen_tactical(board, list);
      movegen_en_passant(board, list);
      if (list.count > 1) {
        for (int i = 0; i < list.count; ++i)
          list.values[i] = static_cast<int16_t>(order_mvv_value(list.moves[i], board));
        move_list_sort(list);
      }
      state.deferred.count = 0;
      state.filter = FILTER_GOOD_CAPTURES;
      break;
    case PICK_BAD_CAPTURES:
      list.count = state.deferred.count;
      std::memcpy(list.moves, state.deferred.moves, sizeof(Move) * state.deferred.count);
      state.filter = FILTER_BAD_CAPTURES;
      break;
    case PICK_KILLERS:
      list.count = 0;
      if (state.killer_1 != MOVE_NONE) list.moves[list.count++] = state.killer_1;
      if (state.killer_2 != MOVE_NONE) list.moves[list.count++] = state.killer_2;
      state.filter = FILTER_KILLERS;
      break;
    case PICK_QUIETS:
      list.count = 0;
      movegen_quiet(board, list);
      movegen_castling(board, list);
      if (list.count > 1) quiets_sort_by_history(list, board, order_tables[thread].history);
      state.filter = FILTER_QUIETS;
      break;
    default:
      // End of the sequence (or a quiescence code): stay here, hand out nothing more.
      list.count = 0;
      state.filter = FILTER_NONE;
      return false;
  }
  ++state.stage_position;
  return true;
}

// move_keeps_king_safe with the pin test of each origin made once per node.
static bool picker_keeps_king_safe(PickerState& state, Board& board, Move move) {
  const Square from = move_from(move);
  if (move_is_en_passant(move) || (board.cells[from] & KING_FLAG)) return move_keeps_king_safe(board, move);
  const uint64_t origin = uint64_t{1} << move_from_index(move);
  if (!(state.pin_tested & origin)) {
    state.pin_tested |= origin;
    if (piece_is_pinned(board, from, board.side)) state.pinned |= origin;
  }
  return !(state.pinned & origin) || move_keeps_king_safe(board, move);
}

Move picker_next(PickerState& state, int thread) {
  Board& board = *state.board;
  for (;;) {
    while (state.list_position < state.current.count) {
      const Move move = state.current.moves[state.list_position++];
      state.history_slot = -1;
      switch (state.filter) {
        case FILTER_EVASIONS:
          return move;
        case FILTER_HASH:
          if (move_is_pseudo_legal(board, move) && picker_keeps_king_safe(state, board, move)) return move;
          break;
        case FILTER_GOOD_CAPTURES:
          if (move == state.hash_move) break;
          if (move_is_en_passant(move)) {
            if (picker_keeps_king_safe(state, board, move)) return move;
            break;
          }
          if (!move_is_underpromotion(move) && order_capture_safe(board, move)) {
            if (picker_keeps_king_safe(state, board, move)) return move;
            break;
          }
          state.deferred.moves[state.deferred.count++] = move;
          break;
        case FILTER_BAD_CAPTURES:
          if (picker_keeps_king_safe(state, board, move)) return move;
          break;
        case FILTER_KILLERS:
          if (move == state.hash_move) break;
          if (killer_fits(board, move) && picker_keeps_king_safe(state, board, move)) return move;
          break;
        case FILTER_QUIETS:
          if (move == state.hash_move || move == state.killer_1 || move == state.killer_2) break;
          if (picker_keeps_king_safe(state, board, move)) {
            state.history_slot = history_index(move, board);
            return move;
          }
          break;
        default:
          break;
      }
    }
    if (!picker_enter_stage(state, thread)) return MOVE_NONE;
  }
}
