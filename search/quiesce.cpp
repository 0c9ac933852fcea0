// Quiescence search, the draw and mate tests and the mate-distance window.
#include "board/board.h"
#include "eval/eval.h"
#include "search/picker.h"
#include "search/rules.h"
#include "search/tree.h"

// Stand-pat margin under which a capture cannot raise alpha at a null-window node.
constexpr int QS_FUTILITY_MARGIN = 50;

// ---- Draw and mate tests --------------------------------------------------------------------

bool search_repetition(const Board& board) {
  const int reach = board.halfmove_clock < board.key_top ? board.halfmove_clock : board.key_top;
  for (int back = 4; back <= reach; back += 2)
    if (board.key_history[board.key_top - back] == board.key_full) return true;
  return false;
}

// Kept out of line: its list would otherwise sit in every caller's frame.
[[gnu::noinline]] bool search_mated_now(const Board& board) {
  CheckSet checks;
  if (find_checkers(board, checks) == 0) return false;
  MoveList none;
  return !movegen_evasions(board, none, checks, true, true);
}

bool search_rule_draw(const Board& board) {
  if (board.halfmove_clock > 100) return true;
  if (board.halfmove_clock == 100) return !search_mated_now(board);
  return board.halfmove_clock >= 4 && search_repetition(board);
}

bool search_corner_stalemate(const Board& board) {
  const Square king = board.piece_list[board.side][0];
  if (king != SQ_A1 && king != SQ_H1 && king != SQ_A8 && king != SQ_H8) return false;
  const int own = side_flag(board.side);
  for (const int* step = piece_steps[board.cells[king]]; *step; ++step) {
    const Square to = king + *step;
    const int cell = board.cells[to];
    if (cell == OFFBOARD || (cell & own)) continue;
    if (!square_attacked_by(board, board.side ^ 1, to)) return false;
  }
  return true;
}

bool search_futility_exempt(const Board& board, Move move) {
  const Square from = move_from(move), to = move_to(move);
  const int side = board.side;
  if (piece_is_pawn(board.cells[from]) && square_relative_rank(to, side) >= 10) return true;
  const int victim = board.cells[to];
  if ((victim & QUEEN_FLAGS) == QUEEN_FLAGS) return true;
  return piece_is_pawn(victim) && square_relative_rank(to, side ^ 1) == 10;
}

bool search_mate_window(const Board& board, int height, int& alpha, int& beta, int& score) {
  // Unless mated right now, the side to move is mated two plies from here at the soonest.
  int lower = height - (SCORE_MATE - 2);
  if (alpha < lower) {
    if (search_mated_now(board)) lower = height - SCORE_MATE;
    if (alpha < lower) {
      if (lower >= beta) {
        score = lower;
        return true;
      }
      alpha = lower;
    }
  }
  const int upper = SCORE_MATE - 1 - height;  // mating on the next ply
  if (upper < beta) {
    if (alpha >= upper) {
      score = upper;
      return true;
    }
    beta = upper;
  }
  return false;
}

// ---- Move stages ------------------------------------------------------------------------------

static void qs_sort_by_mvv(MoveList& list, const Board& board, bool quiet_low) {
  if (list.count < 2) return;
  for (int i = 0; i < list.count; ++i) {
    const Move move = list.moves[i];
    list.values[i] = static_cast<int16_t>(
        quiet_low && !move_is_noisy(move, board) ? ORDER_QUIET_BASE : order_mvv_value(move, board));
  }
  move_list_sort(list);
}

// Quiet checks, then the castling moves that give check.
[[gnu::noinline]] static void qs_generate_checks(Board& board, MoveList& list) {
  list.count = 0;
  movegen_quiet_checks(board, list);
  MoveList castling;
  castling.count = 0;
  movegen_castling(board, castling);
  for (int i = 0; i < castling.count; ++i)
    if (move_gives_check(board, castling.moves[i])) list.moves[list.count++] = castling.moves[i];
}

// Fills the list of the stage code; false at the end of the sequence.
static bool qs_enter_stage(PickerState& state, int& code) {
  Board& board = *state.board;
  MoveList& list = state.current;
  code = stage_sequence[state.stage_position];
  state.list_position = 0;
  switch (code) {
    case PICK_QS_EVASIONS:
      movegen_evasions(board, list, *state.checks, false, false);
      qs_sort_by_mvv(list, board, true);
      break;
    case PICK_QS_CAPTURES:
      list.count = 0;
      movegen_tactical(board, list);
      movegen_en_passant(board, list);
      qs_sort_by_mvv(list, board, false);
      break;
    case PICK_QS_CHECKS:
      qs_generate_checks(board, list);
      break;
    default:
      list.count = 0;
      return false;
  }
  ++state.stage_position;
  return true;
}

// The stage's own filter: which pseudo-legal moves are worth searching at all.
static bool qs_stage_accepts(const Board& board, Move move, int code) {
  switch (code) {
    case PICK_QS_CAPTURES:
      return order_capture_safe(board, move);
    case PICK_QS_CHECKS:
      return exchange_at_least(board, move, 0);
    default:
      return true;  // evasions: every one
  }
}

static int qs_victim_value(const Board& board, Move move) {
  return move_is_en_passant(move) ? piece_value[WHITE_PAWN] : piece_value[board.cells[move_to(move)]];
}

// A capture whose optimistic value stays at or below alpha is futile unless it is exempt
// or gives check.
static bool qs_capture_futile(Board& board, Move move) {
  return !search_futility_exempt(board, move) && !move_gives_check(board, move);
}

// ---- The quiescence node ------------------------------------------------------------------------

int search_quiesce(Board& board, int alpha, int beta, int qdepth, int height, Move* pv, int thread,
                   int qs_check_limit) {
  search_count_node(thread, height);
  pv[0] = MOVE_NONE;

  if (board.halfmove_clock >= 4 && search_rule_draw(board)) return 0;
  if (recognize_draw(board, thread)) return 0;

  int score;
  if (search_mate_window(board, height, alpha, beta, score)) return score;
  const int alpha_entry = alpha;

  CheckSet checks;
  const bool in_check = find_checkers(board, checks) > 0;
  if (in_check) ++qdepth;  // evasions do not use up a quiet-check ply

  if (height >= MAX_HEIGHT) return search_eval(thread, board, height, alpha, beta);

  int best, futility_base;
  if (in_check) {
    best = SCORE_NONE;
    futility_base = SCORE_MATE;  // nothing is pruned
  } else {
    const int side = board.side;
    if (board.piece_count[side] == 1 && board.pawn_count[side] == 0 && search_corner_stalemate(board))
      return 0;
    const int stand_pat = search_eval(thread, board, height, alpha, beta);
    best = stand_pat;
    if (stand_pat > alpha) {
      if (stand_pat >= beta) return stand_pat;
      alpha = stand_pat;
    }
    futility_base = stand_pat + QS_FUTILITY_MARGIN;
  }
  const bool null_window = !in_check && beta == alpha_entry + 1;

  PickerState state;
  picker_start_quiescence(state, board, checks, qdepth >= qs_check_limit);
  Move child[MAX_LINE];
  int code;
  while (qs_enter_stage(state, code)) {
    while (state.list_position < state.current.count) {
      const Move move = state.current.moves[state.list_position++];
      // Quiet checks give check by construction: only captures can be futile.
      const bool futility_applies = null_window && code == PICK_QS_CAPTURES;
      const int optimistic = futility_applies ? futility_base + qs_victim_value(board, move) : 0;
      // A futile capture that cannot raise best changes nothing, whether it passes the
      // stage's tests or not: those are spared.
      if (futility_applies && optimistic <= alpha && optimistic <= best && qs_capture_futile(board, move))
        continue;
      if (!qs_stage_accepts(board, move, code)) continue;
      if (!move_keeps_king_safe(board, move)) continue;
      // Below best it was tested above: futile ones are gone.
      if (futility_applies && optimistic <= alpha && optimistic > best && qs_capture_futile(board, move)) {
        best = optimistic;
        pv[0] = MOVE_NONE;
        continue;
      }
      UndoRecord undo;
      board_play_move(board, move, undo);
      const int value =
          -search_quiesce(board, -beta, -alpha, qdepth - 1, height + 1, child, thread, qs_check_limit);
      board_take_back(board, undo, move);
      if (value > best) {
        best = value;
        line_prepend(pv, move, child);
        if (value > alpha) {
          if (value >= beta) return value;
          alpha = value;
        }
      }
    }
  }
  return best == SCORE_NONE ? height - SCORE_MATE : best;
}
