// Per-move rules of the full-width search: the check test, extensions, pruning, reductions.
#include "search/rules.h"

#include "board/board.h"
#include "search/picker.h"

// The mover's man, standing on `to` with `from` vacated, reaches the enemy king.
static bool gives_direct_check(const Board& board, int piece, Square from, Square to, Square king) {
  const int delta = king - to;
  if (!(delta_attackers(delta) & piece)) return false;
  if (!piece_is_slider(piece)) return true;
  const int step = delta_step(delta);
  for (Square sq = to + step; sq != king; sq += step)
    if (board.cells[sq] != EMPTY && sq != from) return false;
  return true;
}

// Leaving `from` opens a line of an own slider onto the enemy king, unless the man stays on it.
static bool gives_discovered_check(const Board& board, Square from, Square to, Square king) {
  const int step = delta_line_step(king - from);
  if (step == 0) return false;
  Square sq = from + step;
  while (board.cells[sq] == EMPTY) sq += step;
  if (sq != king) return false;
  sq = from - step;
  while (board.cells[sq] == EMPTY) sq -= step;
  const int behind = board.cells[sq];
  if (!(behind & side_flag(board.side)) || !(behind & sliders_of_step(step))) return false;
  return delta_line_step(king - to) != step;
}

bool move_gives_check(Board& board, Move move) {
  const int side = board.side;
  if (move & MOVE_FLAG_MASK) {
    // Castling, promotion and en passant change more than one square: play them.
    UndoRecord undo;
    board_play_move(board, move, undo);
    const bool check = square_attacked_by(board, side, board.piece_list[side ^ 1][0]);
    board_take_back(board, undo, move);
    return check;
  }
  const Square from = move_from(move), to = move_to(move);
  const Square king = board.piece_list[side ^ 1][0];
  return gives_direct_check(board, board.cells[from], from, to, king) ||
         gives_discovered_check(board, from, to, king);
}

bool move_is_passed_pawn(const Board& board, Move move) {
  const Square from = move_from(move), to = move_to(move);
  if (!piece_is_pawn(board.cells[from])) return false;
  const int side = board.side;
  const int file = square_file(to);
  const int rank_bit = square_relative_rank(to, side) - 4;  // 0 = own first rank
  // Own masks count from the mover's first rank, the enemy's from the far side.
  const int own_ahead = 0xFF & ~((2 << rank_bit) - 1);
  const int enemy_ahead = (1 << (7 - rank_bit)) - 1;
  if (board.pawn_files[side][file] & own_ahead) return false;
  const int32_t* enemy = board.pawn_files[side ^ 1];
  return ((enemy[file - 1] | enemy[file] | enemy[file + 1]) & enemy_ahead) == 0;
}

// Three men besides pawns, or three against two: taking a piece decides the ending.
bool rules_endgame_capture(const Board& board, int victim) {
  if (victim == EMPTY || piece_is_pawn(victim)) return false;
  const int white = board.piece_count[WHITE], black = board.piece_count[BLACK];
  return white + black == 3 || (white == 3 && black == 2) || (white == 2 && black == 3);
}

Extension rules_extension(Board& board, Move move, const NodeRules& node) {
  const bool pv_node = node.node_kind == NODE_PV;
  const int victim = move_victim(board, move);
  if (pv_node && rules_endgame_capture(board, victim)) return {true, false};
  if (node.single_reply) return {true, false};
  const bool check = move_gives_check(board, move);
  if (check && (pv_node || exchange_at_least(board, move, EXTENSION_SEE_FLOOR))) return {true, false};
  if (!pv_node || check) return {false, false};
  if (move_is_passed_pawn(board, move)) return {true, false};
  // A capture is extended once: its recapture below is not.
  if (victim != EMPTY && !node.capture_extended && exchange_at_least(board, move, EXTENSION_SEE_FLOOR))
    return {true, true};
  return {false, false};
}

bool rules_history_prune_candidate(const NodeRules& node, int moves_searched, bool passed_pawn) {
  if (node.in_check || node.depth > HISTORY_PRUNE_DEPTH || node.node_kind == NODE_PV) return false;
  return moves_searched >= node.depth + 1 && !passed_pawn;
}

bool rules_history_ratio_prunes(const NodeRules& node, int history_ratio) {
  return history_ratio < HISTORY_PRUNE_RATIO / (node.depth / 3 + 1);
}

bool rules_history_prune(const NodeRules& node, int history_ratio, int moves_searched, bool passed_pawn) {
  return rules_history_prune_candidate(node, moves_searched, passed_pawn) &&
         rules_history_ratio_prunes(node, history_ratio);
}

bool rules_futility_candidate(const Board& board, Move move, const NodeRules& node, bool passed_pawn) {
  if (node.node_kind == NODE_PV || node.depth > FUTILITY_DEPTH || node.in_check) return false;
  if (move & MOVE_FLAG_PROMOTION) return false;  // promotions and en passant
  return move_victim(board, move) == EMPTY && !passed_pawn;
}

int rules_futility_margin(int depth) {
  return depth == 1 ? FUTILITY_MARGIN_DEPTH1 : (depth + 4) * FUTILITY_MARGIN_STEP;
}

bool rules_reduce(const Board& board, Move move, const NodeRules& node, int moves_searched, bool passed_pawn,
                  bool& captures_phase) {
  if (node.in_check || moves_searched < REDUCTION_MOVES || node.depth < REDUCTION_DEPTH) return false;
  if (passed_pawn) return false;
  // Captures ordered before the first quiet move are the good ones: never reduced.
  if (captures_phase) {
    if (move_is_noisy(move, board)) return false;
    captures_phase = false;
  }
  return node.node_kind != NODE_PV || moves_searched >= REDUCTION_MOVES_PV;
}

// At the root every move but the plain quiet ones keeps the full depth.
int root_move_depth(Board& board, bool single_reply, Move move, int depth, bool& capture_extended) {
  capture_extended = false;
  const int victim = move_victim(board, move);
  if (rules_endgame_capture(board, victim)) return depth;
  if (single_reply && square_attacked_by(board, board.side ^ 1, board.piece_list[board.side][0]))
    return depth;
  if (move_gives_check(board, move)) return depth;
  if (move_is_passed_pawn(board, move)) return depth;
  if (victim != EMPTY && exchange_eval(board, move) >= EXTENSION_SEE_FLOOR) {
    capture_extended = true;
    return depth;
  }
  return depth - 1;
}
