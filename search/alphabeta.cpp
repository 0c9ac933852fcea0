// Full-width principal-variation search below the root, its null-move verification and
// the conversion of scores to and from the transposition table.
#include <algorithm>
#include <cstring>

#include "board/board.h"
#include "eval/egbb.h"
#include "eval/eval.h"
#include "eval/syzygy.h"
#include "search/picker.h"
#include "search/rules.h"
#include "search/tree.h"
#include "search/ttable.h"

// Null move: the reply search is this much shallower; a fail high above the verification
// depth is checked by a reduced real search before it is trusted.
constexpr int NULL_MOVE_MIN_DEPTH = 2;
constexpr int NULL_MOVE_REDUCTION = 4;
constexpr int NULL_VERIFY_MAX_TRUST_DEPTH = 5;  // at or below: trusted without verification
constexpr int NULL_VERIFY_REDUCTION = 5;

// Quiet checks are searched in quiescence down to this quiescence depth (which counts down
// from 0): two plies of them below a PV node, one elsewhere.
constexpr int QS_CHECKS_LAST_DEPTH_PV = -1;
constexpr int QS_CHECKS_LAST_DEPTH = 0;

constexpr int IID_MIN_DEPTH = 3;
constexpr int MAX_SEARCHED_MOVES = 256;

// ---- Scores in the table ---------------------------------------------------------------------
// Mate and decided-endgame scores depend on the distance from the root; the table keeps
// them relative to the node instead, so that an entry is valid at any height.

int score_to_table(int score, int height) {
  if (score < -SCORE_MATE_BOUND) return score - height;
  if (score == -SCORE_MATE_BOUND) return score;
  if (score < -SCORE_DECIDED) return score - DECIDED_LOSS_PER_PLY * height;
  if (score <= SCORE_DECIDED) return score;
  if (score < SCORE_MATE_BOUND) return score + DECIDED_LOSS_PER_PLY * height;
  if (score == SCORE_MATE_BOUND) return score;
  return score + height;
}

int score_from_table(int score, int height) {
  if (score < -SCORE_MATE_BOUND) return score + height;
  if (score == -SCORE_MATE_BOUND) return score;
  if (score < -SCORE_DECIDED) return score + DECIDED_LOSS_PER_PLY * height;
  if (score <= SCORE_DECIDED) return score;
  if (score < SCORE_MATE_BOUND) return score - DECIDED_LOSS_PER_PLY * height;
  if (score == SCORE_MATE_BOUND) return score;
  return score - height;
}

// ---- Node steps -----------------------------------------------------------------------------------

// Bitbases are probed where they pay: near the horizon, or right after the move that
// entered the ending.
static bool probe_bitbases(const Board& board, int height, int thread, int& score) {
  const int horizon = 2 * thread_search[thread].root_depth / 3;
  const bool entered = board.last_target != 0 || piece_is_pawn(board.last_mover);
  const bool probe = board.total_count == 5 ? height == horizon || (height < horizon && entered)
                                            : height >= horizon || entered;
  if (!probe) return false;
  int answer;
  if (!egbb_probe(board, answer)) return false;
  score = score_from_table(answer, height);
  return true;
}

// The tables' WDL holds for a fresh fifty-move count and no castling rights. Positions with
// as many men as the largest tables, the costliest to read, wait for enough depth.
static bool probe_tables(const Board& board, int depth, int height, int thread, int& score) {
  if (board.halfmove_clock != 0 || board.castle_rights != 0) return false;
  if (board.total_count == search_settings.syzygy_largest && depth < search_settings.syzygy_depth)
    return false;
  int wdl;
  if (!syzygy_probe_wdl(board, wdl)) return false;
  std::atomic<uint64_t>& hits = thread_search[thread].table_hits;
  hits.store(hits.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
  score = syzygy_score(wdl, height, search_settings.syzygy_rule50);
  // A win is a lower bound and a loss an upper one: where a transposition meets the entry
  // with a later fifty-move count, a search may still find the mate, or the draw.
  const int bound = wdl == SYZYGY_WIN ? TT_LOWER : wdl == SYZYGY_LOSS ? TT_UPPER : TT_EXACT;
  ttable_save(board.key_full, MOVE_NONE, depth, bound, score_to_table(score, height), thread);
  return true;
}

// Looks the node up; the entry's move is taken at every node, its bound only off the PV.
static bool table_cutoff(const Board& board, int depth, int height, int node_kind, int alpha, int beta,
                         Move& table_move, int& score) {
  TableHit hit;
  if (!ttable_lookup(board.key_full, hit)) return false;
  table_move = hit.move;
  if (node_kind == NODE_PV) return false;
  int bound = TT_NONE;
  if (hit.depth >= depth)
    bound = hit.bound;
  else if (hit.score < -SCORE_MATE_BOUND && (hit.bound & TT_UPPER))
    bound = TT_UPPER;  // a mate against us found shallower stays a mate
  else if (hit.score > SCORE_MATE_BOUND && (hit.bound & TT_LOWER))
    bound = TT_LOWER;
  if (bound == TT_NONE) return false;
  const int value = score_from_table(hit.score, height);
  if (bound == TT_EXACT || ((bound & TT_LOWER) && value >= beta) || ((bound & TT_UPPER) && value <= alpha)) {
    score = value;
    return true;
  }
  return false;
}

// Passing is unsound in zugzwang, which king-and-pawn endings are full of.
static bool null_move_allowed(const Board& board, int depth, int beta, int node_kind, bool in_check) {
  return depth >= NULL_MOVE_MIN_DEPTH && !in_check && node_kind != NODE_PV && beta >= -SCORE_MATE_BOUND &&
         beta <= SCORE_MATE_BOUND && board.piece_count[board.side] > 1;
}

static void line_copy(Move* out, const Move* line) {
  int i = 0;
  while ((out[i] = line[i]) != MOVE_NONE) ++i;
}

// Killers and history learn from a quiet best move; a cutoff also rates the tries before it.
static void note_best_move(const Board& board, Move best_move, bool cutoff, const Move* searched,
                           int moves_searched, int depth, int height, int thread) {
  if (best_move == MOVE_NONE || move_is_noisy(best_move, board)) return;
  history_note_cutoff(best_move, board, depth, height, thread);
  if (!cutoff) return;
  for (int i = 0; i < moves_searched && searched[i] != best_move; ++i)
    if (!move_is_noisy(searched[i], board)) history_note_failure(searched[i], board, thread);
  history_note_success(best_move, board, thread);
}

static int store_result(const Board& board, int best, Move best_move, int depth, int height, int alpha_entry,
                        int beta_entry, int thread) {
  const int bound = (best > alpha_entry ? TT_LOWER : 0) | (best < beta_entry ? TT_UPPER : 0);
  // Decided-endgame scores far from the root can outgrow 16 bits in the stored form.
  const int stored = std::clamp(score_to_table(best, height), -32767, 32767);
  ttable_save(board.key_full, best_move, depth, bound, stored, thread);
  return best;
}

// ---- The full-width node ------------------------------------------------------------------------------

int search_alpha_beta(Board& board, int alpha, int beta, int depth, int height, Move* pv, int node_kind,
                      bool capture_extended, int thread) {
  // 1. No depth left.
  if (depth < 1)
    return search_quiesce(board, alpha, beta, 0, height, pv, thread,
                          node_kind == NODE_PV ? QS_CHECKS_LAST_DEPTH_PV : QS_CHECKS_LAST_DEPTH);

  // 2. Node accounting.
  search_count_node(thread, height);
  pv[0] = MOVE_NONE;

  // 3-5. Draws by rule, Syzygy tables, bitbases, recognised dead draws.
  if (board.halfmove_clock >= 4 && search_rule_draw(board)) return 0;
  int score;
  if (board.total_count <= search_settings.syzygy_men && probe_tables(board, depth, height, thread, score))
    return score;
  if (board.total_count <= 5 && search_settings.bitbases && probe_bitbases(board, height, thread, score))
    return score;
  if (recognize_draw(board, thread)) return 0;

  // 6. Mate-distance window.
  if (search_mate_window(board, height, alpha, beta, score)) return score;
  const int alpha_entry = alpha, beta_entry = beta;

  // 7. Transposition table.
  Move table_move = MOVE_NONE;
  if (table_cutoff(board, depth, height, node_kind, alpha, beta, table_move, score)) return score;

  // 8-9. Height limit, checkers.
  if (height >= MAX_HEIGHT) return search_eval(thread, board, height, alpha, beta);
  CheckSet checks;
  const bool in_check = find_checkers(board, checks) > 0;

  Move child[MAX_LINE];
  Move searched[MAX_SEARCHED_MOVES];
  int moves_searched = 0;
  int best = SCORE_NONE;
  Move best_move = MOVE_NONE;

  // 10. Null move, verified when deep.
  if (null_move_allowed(board, depth, beta, node_kind, in_check)) {
    NullUndo saved;
    board_play_null(board, saved);
    const int value = -search_alpha_beta(board, -beta, 1 - beta, depth - NULL_MOVE_REDUCTION, height + 1,
                                         child, -node_kind, false, thread);
    board_take_back_null(board, saved);
    if (value >= beta) {
      if (depth <= NULL_VERIFY_MAX_TRUST_DEPTH) {
        best = std::min(value, SCORE_MATE_BOUND);
        return store_result(board, best, MOVE_NONE, depth, height, alpha_entry, beta_entry, thread);
      }
      Move verify_move;
      const int verified = search_null_verify(board, alpha, beta, depth - NULL_VERIFY_REDUCTION, height,
                                              child, NODE_CUT, table_move, verify_move, thread);
      if (verified >= beta) {
        best = verified;
        best_move = verify_move;
        searched[moves_searched++] = verify_move;
        line_copy(pv, child);
        note_best_move(board, best_move, true, searched, moves_searched, depth, height, thread);
        return store_result(board, best, best_move, depth, height, alpha_entry, beta_entry, thread);
      }
    }
  }

  // 11. Internal iterative deepening finds a first move for a PV node the table could not.
  if (depth >= IID_MIN_DEPTH && node_kind == NODE_PV && table_move == MOVE_NONE) {
    const int iid_depth = std::min(depth - 2, depth / 2);
    const int value = search_alpha_beta(board, alpha, beta, iid_depth, height, child, NODE_PV, false, thread);
    if (value <= alpha)
      search_alpha_beta(board, -SCORE_MATE, beta, iid_depth, height, child, NODE_PV, false, thread);
    table_move = child[0];
  }

  // 12. Move source.
  PickerState picker;
  picker_start(picker, board, checks, height, table_move, thread);
  NodeRules node{node_kind, depth, in_check, in_check && picker.current.count == 1, capture_extended};
  int futility_value = 0;
  bool futility_known = false;
  bool captures_phase = true;

  // 13. Move loop.
  Move move;
  while ((move = picker_next(picker, thread)) != MOVE_NONE) {
    const Extension extension = rules_extension(board, move, node);
    int new_depth = extension.extended ? depth : depth - 1;
    bool reduced = false;
    if (!extension.extended) {
      const bool passed_pawn = move_is_passed_pawn(board, move);
      // The ratio costs a division: it is asked for only where it can prune.
      if (rules_history_prune_candidate(node, moves_searched, passed_pawn) &&
          rules_history_ratio_prunes(node, picker_history_ratio(picker, thread)))
        continue;
      // No estimate reaches a mate-score alpha: pruning there would drop every quiet move
      // of the winning side and lengthen the mate it finds.
      if (alpha < SCORE_MATE_BOUND && rules_futility_candidate(board, move, node, passed_pawn)) {
        if (!futility_known) {
          // The lazy estimate: an inverted window makes the evaluation take its first exit.
          futility_value = search_eval(thread, board, height, 32768, -32768) + rules_futility_margin(depth);
          futility_known = true;
        }
        if (futility_value <= alpha) {
          if (futility_value > best) {
            best = futility_value;
            pv[0] = MOVE_NONE;
          }
          continue;
        }
      }
      if (rules_reduce(board, move, node, moves_searched, passed_pawn, captures_phase)) {
        reduced = true;
        --new_depth;
      }
    }

    // Started before the move is made, the child's entry has the make's time to arrive: on
    // several threads it often comes from another processor's cache.
    if (new_depth >= 1) ttable_prefetch(board_key_after(board, move));
    UndoRecord undo;
    board_play_move(board, move, undo);
    int value;
    if (node.node_kind != NODE_PV || moves_searched == 0) {
      value = -search_alpha_beta(board, -beta, -alpha, new_depth, height + 1, child, -node.node_kind,
                                 extension.capture_extended, thread);
      if (value > alpha && reduced)
        value = -search_alpha_beta(board, -beta, -alpha, new_depth + 1, height + 1, child, -node.node_kind,
                                   extension.capture_extended, thread);
    } else {
      value = -search_alpha_beta(board, -alpha - 1, -alpha, new_depth, height + 1, child, NODE_CUT,
                                 extension.capture_extended, thread);
      if (value > alpha)
        value = -search_alpha_beta(board, -beta, -alpha, new_depth + (reduced ? 1 : 0), height + 1, child,
                                   NODE_PV, extension.capture_extended, thread);
    }
    board_take_back(board, undo, move);
    if (moves_searched < MAX_SEARCHED_MOVES) searched[moves_searched] = move;
    ++moves_searched;

    if (value > best) {
      best = value;
      line_prepend(pv, move, child);
      if (value > alpha) {
        best_move = move;
        if (value >= beta) break;
        alpha = value;
      }
    }
    // After its first child a cut node that did not cut is treated as an all node.
    if (node.node_kind == NODE_CUT) node.node_kind = NODE_ALL;
  }
  if (best == SCORE_NONE) return in_check ? height - SCORE_MATE : 0;

  // 14-15. History and killers, then the table.
  note_best_move(board, best_move, best >= beta, searched, std::min(moves_searched, MAX_SEARCHED_MOVES),
                 depth, height, thread);
  return store_result(board, best, best_move, depth, height, alpha_entry, beta_entry, thread);
}

// ---- Verification after a null-move fail high --------------------------------------------------------
// A plain search: no table, no null move, no pruning, no reductions.

int search_null_verify(Board& board, int alpha, int beta, int depth, int height, Move* pv, int node_kind,
                       Move table_move, Move& best_move, int thread) {
  search_count_node(thread, height);
  pv[0] = MOVE_NONE;
  CheckSet checks;
  find_checkers(board, checks);
  best_move = MOVE_NONE;
  PickerState picker;
  picker_start(picker, board, checks, height, table_move, thread);

  Move child[MAX_LINE];
  int best = SCORE_NONE;
  Move move;
  while ((move = picker_next(picker, thread)) != MOVE_NONE) {
    int new_depth = depth - 1;
    if (move_gives_check(board, move) && exchange_eval(board, move) >= EXTENSION_SEE_FLOOR) ++new_depth;
    UndoRecord undo;
    board_play_move(board, move, undo);
    const int value =
        -search_alpha_beta(board, -beta, -alpha, new_depth, height + 1, child, -node_kind, false, thread);
    board_take_back(board, undo, move);
    if (value > best) {
      best = value;
      line_prepend(pv, move, child);
      if (value > alpha) {
        best_move = move;
        if (value >= beta) return best;
        alpha = value;
      }
    }
  }
  return best == SCORE_NONE ? 0 : best;
}
