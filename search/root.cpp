// The root search: one iteration and one reported line for one thread.
#include "board/board.h"
#include "search/records.h"
#include "search/rules.h"
#include "search/ttable.h"
#include "shell/output.h"

namespace {

// Searches the root moves that no earlier line has reported, records the best as this thread's
// line and returns its score. The first move searched gets the given window; later ones, unless
// first is set, get a null window and a re-search when they beat alpha. Lines must run in order
// from 0, because each skips the moves recorded by the lower ones.
constexpr int ROOT_WINDOW = SCORE_MATE;  // the failing side of the window opens to this at once

bool root_move_reported(int thread, int line_index, Move move) {
  for (int line = 0; line < line_index; line++) {
    if (thread_lines[thread][line].pv[0] == move) return true;
  }
  return false;
}

// A re-search of the best line keeps the clock going; one of a later line does not.
void root_note_research(int thread) {
  if (thread_search[thread].line_index == 0) {
    RootState& root = root_states[thread];
    root.best_changed = true;
    root.clear_lead = false;
    root.halt_requested = false;
  }
  report_current_move(thread);
}

void root_record_line(int thread, int line_index, Move move, int score, int alpha, int beta, int depth,
                      const Move* child_pv) {
  ThreadLine& line = thread_lines[thread][line_index];
  line.move = move;
  line.score = score;
  line.bound = score <= alpha ? TT_UPPER : score >= beta ? TT_LOWER : TT_EXACT;
  line.depth = depth;
  line_prepend(line.pv, move, child_pv);
  lines_publish(thread);
}

}  // namespace

int root_search(MoveList& list, Board& board, int alpha, int beta, int depth, bool first, int thread) {
  ThreadSearch& search = thread_search[thread];
  RootState& root = root_states[thread];
  // Only this thread writes its counter, so a plain load and store do without an atomic addition.
  search.nodes.store(search.nodes.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
  thread_slots[thread].poll_countdown--;
  const int line_index = search.line_index;
  // Later lines keep the values: the moves they skip still need their scores for the sort below.
  if (line_index == 0) {
    for (int i = 0; i < list.count; i++) list.values[i] = SCORE_NONE;
  }

  int best = SCORE_NONE;
  int alpha_entry = alpha;
  Move child_pv[MAX_LINE];
  for (int i = 0; i < list.count; i++) {
    Move move = list.moves[i];
    if (line_index > 0 && root_move_reported(thread, line_index, move)) continue;
    root.current_move = move;
    root.depth = depth;
    root.current_index = i;
    root.move_count = list.count;
    if (thread == 0) report_current_move(0);

    bool capture_extended;
    // Asked before the move is played, as the rules read the mover and victim from the board. The
    // unrestricted move count keeps a one-move searchmoves list from passing for a forced reply.
    int new_depth =
        root_move_depth(board, search_limits.root_legal_count == 1, move, depth, capture_extended);
    UndoRecord undo;
    board_play_move(board, move, undo);
    child_pv[0] = MOVE_NONE;
    int score;
    // Not i == 0: a later line may have skipped the head of the list.
    if (first || best == SCORE_NONE) {
      score =
          -search_alpha_beta(board, -beta, -alpha, new_depth, 1, child_pv, NODE_PV, capture_extended, thread);
      // With a window of 20 to 60, a score of 5 is searched again from -ROOT_WINDOW to 20.
      // Lowering alpha and alpha_entry too makes the new score count as exact.
      if (score <= alpha) {
        root_note_research(thread);
        score = -search_alpha_beta(board, -alpha, ROOT_WINDOW, new_depth, 1, child_pv, NODE_PV,
                                   capture_extended, thread);
        alpha = -ROOT_WINDOW;
        alpha_entry = -ROOT_WINDOW;
      } else if (score >= beta) {
        root_note_research(thread);
        score = -search_alpha_beta(board, -ROOT_WINDOW, -beta, new_depth, 1, child_pv, NODE_PV,
                                   capture_extended, thread);
        beta = ROOT_WINDOW;
      }
    } else {
      score = -search_alpha_beta(board, -alpha - 1, -alpha, new_depth, 1, child_pv, NODE_CUT,
                                 capture_extended, thread);
      // With alpha 30 the null window is 30 to 31, so a score of 31 proves only that the move is
      // better; the wide search finds by how much.
      if (score > alpha) {
        root_note_research(thread);
        score = -search_alpha_beta(board, -ROOT_WINDOW, -alpha, new_depth, 1, child_pv, NODE_PV,
                                   capture_extended, thread);
        if (score >= beta) beta = ROOT_WINDOW;
      }
    }
    board_take_back(board, undo, move);
    list.values[i] = static_cast<int16_t>(score);

    // Must precede the raising of alpha, or the new best would be stored as an upper bound.
    if (score > best && (best == SCORE_NONE || score > alpha))
      root_record_line(thread, line_index, move, score, alpha, beta, depth, child_pv);
    if (score > best) {
      best = score;
      // At depth 1 alpha stays put, so every root move gets an exact score.
      if (!first && score > alpha) alpha = score;
    }
  }

  move_list_sort(list);
  // Compared with alpha_entry because alpha itself has risen to best by now.
  if (best <= alpha_entry || best >= beta) return best;
  ttable_save_line(thread_lines[thread][line_index].pv, board, thread);
  return best;
}
