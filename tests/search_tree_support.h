// Shared set-up of the search-tree tests: start-up tables, a small table, thread 0's
// records ready for calling the searches directly, and move text helpers.
#pragma once

#include <string>
#include <vector>

#include "board/board.h"
#include "eval/eval.h"
#include "eval/pst.h"
#include "search/records.h"
#include "search/search.h"
#include "search/ttable.h"
#include "shell/shell.h"

inline void search_tables_ready() {
  static bool done = false;
  if (done) return;
  done = true;
  option_table_reset();
  shell_tables_init();
  pawn_rank_factor_init();
  eval_caches_init(1);
  pst_build();
  piece_tables_init();
  ttable_create(4);
}

// Thread 0 as a search of the given iteration depth would find it, never polled.
inline void search_thread_ready(int root_depth = 1) {
  search_tables_ready();
  ThreadSlot& slot = thread_slots[0];
  slot.poll_interval = 1 << 30;
  slot.poll_countdown = 1 << 30;
  ThreadSearch& search = thread_search[0];
  search.nodes = 0;
  search.sel_depth = 0;
  search.root_depth = root_depth;
  order_tables_reset(0);
  ttable_wipe();
}

inline Board board_at(const char* fen) {
  search_tables_ready();
  Board board;
  board_from_fen(board, fen);
  return board;
}

inline Move move_of(const Board& board, const char* text) { return text_to_move(text, board); }

inline std::string text_of(Move move) {
  char buffer[8];
  move_write_text(move, buffer, sizeof buffer);
  return buffer;
}

// Plays a sequence of moves given as text, separated by blanks.
inline void play_moves(Board& board, const std::string& moves) {
  size_t start = 0;
  while (start < moves.size()) {
    size_t end = moves.find(' ', start);
    if (end == std::string::npos) end = moves.size();
    const std::string text = moves.substr(start, end - start);
    if (!text.empty()) {
      UndoRecord undo;
      board_play_move(board, text_to_move(text.c_str(), board), undo);
    }
    start = end + 1;
  }
}

inline std::vector<std::string> texts_of(const std::vector<Move>& moves) {
  std::vector<std::string> texts;
  for (Move move : moves) texts.push_back(text_of(move));
  return texts;
}
