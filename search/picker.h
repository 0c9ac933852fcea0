// Move ordering: per-thread killer and history tables, ordering values, the staged picker.
#pragma once

#include <cstdint>

#include "board/types.h"
#include "search/search.h"

// ---- Per-thread ordering tables -------------------------------------------------------
// Reset at the start of every search of the thread; each thread touches only its own row.
constexpr int KILLER_PLIES = 256;
constexpr int HISTORY_SIZE = KIND_COUNT * 64;  // [piece kind][64-index of the destination]
constexpr int HISTORY_LIMIT = 16384;           // an entry reaching it halves its table
constexpr int HISTORY_RATIO_ONE = 16384;       // hits / tries scaled: 16384 = every try succeeded

struct alignas(64) OrderTables {
  Move killers[KILLER_PLIES][2];
  uint16_t history[HISTORY_SIZE];
  uint16_t history_hits[HISTORY_SIZE];
  uint16_t history_tries[HISTORY_SIZE];
};

extern OrderTables* order_tables;  // grown with the other per-thread records

// ---- Ordering values --------------------------------------------------------------------
constexpr int ORDER_HASH_MOVE = 32766;
constexpr int ORDER_KILLER_1 = 4;
constexpr int ORDER_KILLER_2 = 2;
constexpr int ORDER_QUIET_BASE = -24000;  // plus history; quiet evasions in quiescence get it alone
constexpr int ORDER_SAFE_CAPTURE = 4000;  // plus the victim/attacker value
constexpr int ORDER_LOSING_CAPTURE = -28000;

int history_index(Move move, const Board& board);
bool move_is_noisy(Move move, const Board& board);
bool move_is_underpromotion(Move move);
int order_mvv_value(Move move, const Board& board);
// exchange_eval(board, move) >= threshold, often decided without the exchange.
bool exchange_at_least(const Board& board, Move move, int threshold);
bool order_capture_safe(const Board& board, Move move);
int order_capture_score(Move move, const Board& board);
void move_list_score(MoveList& list, int thread, const Board& board, int ply, Move hash_move);

void history_note_cutoff(Move move, const Board& board, int depth, int ply, int thread);
void history_note_success(Move move, const Board& board, int thread);
void history_note_failure(Move move, const Board& board, int thread);

// ---- The staged picker ------------------------------------------------------------------
// Stage codes; 7..9 are carried out by the quiescence search itself.
constexpr int PICK_EVASIONS = 1, PICK_HASH = 2, PICK_GOOD_CAPTURES = 3, PICK_BAD_CAPTURES = 4,
              PICK_KILLERS = 5, PICK_QUIETS = 6, PICK_QS_EVASIONS = 7, PICK_QS_CAPTURES = 8,
              PICK_QS_CHECKS = 9, PICK_END = 10;

// Start positions in stage_sequence.
constexpr int STAGES_EVASIONS = 0, STAGES_FULL = 2, STAGES_QS_EVASIONS = 8, STAGES_QS_WITH_CHECKS = 10,
              STAGES_QS_CAPTURES = 13;
constexpr int STAGE_SEQUENCE_SIZE = 15;
extern const int stage_sequence[STAGE_SEQUENCE_SIZE];

// How the moves of the current list are tested before they are handed out.
enum PickFilter : int {
  FILTER_NONE,
  FILTER_EVASIONS,
  FILTER_HASH,
  FILTER_GOOD_CAPTURES,
  FILTER_BAD_CAPTURES,
  FILTER_KILLERS,
  FILTER_QUIETS,
};

// One node's picker, kept in the search frame.
struct PickerState {
  Move hash_move;
  Move killer_1;
  Move killer_2;
  int32_t stage_position;
  int32_t filter;
  int32_t list_position;
  int32_t history_slot;  // history index of the last move returned; -1 outside the quiet stage
  Board* board;
  const CheckSet* checks;
  // Which origins (bit = 64-index) have been tested for a pin, and which are pinned: the
  // node's position is the same at every call, and a man's moves share the answer.
  uint64_t pin_tested;
  uint64_t pinned;
  MoveList current;
  MoveList deferred;  // captures and under-promotions set aside as losing, in that order
};

void picker_start(PickerState& state, Board& board, const CheckSet& checks, int ply, Move hash_move,
                  int thread);
void picker_start_quiescence(PickerState& state, Board& board, const CheckSet& checks, bool with_checks);
Move picker_next(PickerState& state, int thread);

// The success ratio of the last move returned, HISTORY_RATIO_ONE outside the quiet stage.
// Asked for only where a rule needs it, which spares most moves the division.
inline int picker_history_ratio(const PickerState& state, int thread) {
  if (state.history_slot < 0) return HISTORY_RATIO_ONE;
  const OrderTables& tables = order_tables[thread];
  return tables.history_hits[state.history_slot] * HISTORY_RATIO_ONE /
         tables.history_tries[state.history_slot];
}

// A move from the table or a killer slot: pseudo-legal in the position (flagged moves
// by membership in the generated moves). Used by the picker's hash and killer tests.
bool move_is_pseudo_legal(const Board& board, Move move);
