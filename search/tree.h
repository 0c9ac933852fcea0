// Internals shared by the full-width and quiescence searches: node accounting, draw and
// mate tests, and the per-move depth rules.
#pragma once

#include "board/types.h"
#include "search/records.h"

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

// ---- Per-move rules (search/rules.cpp) ----------------------------------------------------
constexpr int EXTENSION_SEE_FLOOR = -100;  // checks and captures losing more are not extended

// History pruning: quiet moves that rarely succeed, near the leaves of non-PV nodes.
constexpr int HISTORY_PRUNE_DEPTH = 4;
constexpr int HISTORY_PRUNE_RATIO = 9830;  // 60% of a perfect ratio, divided by depth / 3 + 1

// Futility pruning: quiet moves when even a margin over the static score stays below alpha.
constexpr int FUTILITY_DEPTH = 3;
constexpr int FUTILITY_MARGIN_DEPTH1 = 100;
constexpr int FUTILITY_MARGIN_STEP = 50;  // (depth + 4) x 50 at depths 2 and 3

// Late-move reduction.
constexpr int REDUCTION_DEPTH = 3;
constexpr int REDUCTION_MOVES = 3;     // moves searched before one is reduced
constexpr int REDUCTION_MOVES_PV = 6;  // the same at PV nodes

struct Extension {
  bool extended;
  bool capture_extended;  // handed to the child
};

// The node values the rules read.
struct NodeRules {
  int node_kind;
  int depth;
  bool in_check;
  bool single_reply;
  bool capture_extended;  // the parent extended the capture that led here
};

bool move_is_passed_pawn(const Board& board, Move move);
Extension rules_extension(Board& board, Move move, const NodeRules& node);
bool rules_history_prune(const NodeRules& node, int history_ratio, int moves_searched, bool passed_pawn);
// Whether futility pruning may look at the move at all (the value test is the caller's).
bool rules_futility_candidate(const Board& board, Move move, const NodeRules& node, bool passed_pawn);
int rules_futility_margin(int depth);
// The reduction test; captures_phase is the node's flag, cleared here by the first quiet move.
bool rules_reduce(const Board& board, Move move, const NodeRules& node, int moves_searched, bool passed_pawn,
                  bool& captures_phase);
