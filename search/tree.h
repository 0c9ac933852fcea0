// Internals shared by the full-width and quiescence searches: node accounting, draw and
// mate tests, and the null-move verification.
#pragma once

#include "board/types.h"
#include "search/records.h"
#include "shell/output.h"

// ---- Node accounting ---------------------------------------------------------------------
// Every node of the searches: one more node, one step nearer the periodic check (which may
// throw SearchAbort), and the selective depth. Each counter has a single writer, its thread.
inline void search_count_node(int thread, int height) {
  ThreadSearch& search = thread_search[thread];
  search.nodes.store(search.nodes.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
  if (height > search.sel_depth.load(std::memory_order_relaxed))
    search.sel_depth.store(height, std::memory_order_relaxed);
  ThreadSlot& slot = thread_slots[thread];
  if (--slot.poll_countdown <= 0) {
    slot.poll_countdown += slot.poll_interval;
    search_poll(thread);
  }
}

constexpr int MAX_HEIGHT = 255;  // a node this far from the root returns its static score

// ---- Draw and mate tests (search/quiesce.cpp) ---------------------------------------------
bool search_rule_draw(const Board& board);
bool search_repetition(const Board& board);
bool search_mated_now(const Board& board);
bool search_corner_stalemate(const Board& board);
bool search_futility_exempt(const Board& board, Move move);

// Narrows the window to the mate scores still reachable from this height. True when that
// alone decides the node; its value is then in score.
bool search_mate_window(const Board& board, int height, int& alpha, int& beta, int& score);

// ---- Verification search after a null-move fail high (search/alphabeta.cpp) -------------
int search_null_verify(Board& board, int alpha, int beta, int depth, int height, Move* pv, int node_kind,
                       Move table_move, Move& best_move, int thread);
