// Per-move rules of the searches: the check test, extensions, pruning and reductions.
#pragma once

#include "board/types.h"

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

// The three kinds of full-width node. A child of a PV node's first move is a PV node; a
// cut node that does not cut after its first child becomes an all node, and children
// take the opposite kind (the negation) of their parent.
constexpr int NODE_PV = 0, NODE_CUT = 1, NODE_ALL = -1;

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

bool move_gives_check(Board& board, Move move);
bool move_is_passed_pawn(const Board& board, Move move);
// Few pieces are left, so a capture of the victim (a piece, not a pawn) decides the ending.
bool rules_endgame_capture(const Board& board, int victim);
Extension rules_extension(Board& board, Move move, const NodeRules& node);
// History pruning in two halves, so that the ratio (a division) is asked for only where
// the move is a candidate: rules_history_prune is both together.
bool rules_history_prune_candidate(const NodeRules& node, int moves_searched, bool passed_pawn);
bool rules_history_ratio_prunes(const NodeRules& node, int history_ratio);
bool rules_history_prune(const NodeRules& node, int history_ratio, int moves_searched, bool passed_pawn);
// Whether futility pruning may look at the move at all (the value test is the caller's).
bool rules_futility_candidate(const Board& board, Move move, const NodeRules& node, bool passed_pawn);
int rules_futility_margin(int depth);
// The reduction test; captures_phase is the node's flag, cleared here by the first quiet move.
bool rules_reduce(const Board& board, Move move, const NodeRules& node, int moves_searched, bool passed_pawn,
                  bool& captures_phase);
// Depth for a root move after its extension; single_reply: the root has one legal move.
// capture_extended tells whether the capture rule gave it.
int root_move_depth(Board& board, bool single_reply, Move move, int depth, bool& capture_extended);
