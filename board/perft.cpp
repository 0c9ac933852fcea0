// Perft: legal move-path counts, the board layer's correctness and speed yardstick.
#include <cinttypes>
#include <cstdio>

#include "board/board.h"

uint64_t perft_count(Board& board, int depth) {
  if (depth <= 0) return 1;
  MoveList list;
  movegen_legal(board, list);
  if (depth == 1) return static_cast<uint64_t>(list.count);
  uint64_t total = 0;
  for (int i = 0; i < list.count; ++i) {
    UndoRecord undo;
    board_play_move(board, list.moves[i], undo);
    total += perft_count(board, depth - 1);
    board_take_back(board, undo, list.moves[i]);
  }
  return total;
}

// One write per line, so the lines never mix with other output.
static void perft_write_line(const char* text, size_t length) {
  std::fwrite(text, 1, length, stdout);
  std::fflush(stdout);
}

uint64_t perft_divide(Board& board, int depth) {
  MoveList list;
  list.count = 0;
  // Depth 0 is the position itself: no root moves, one node.
  if (depth > 0) movegen_legal(board, list);
  uint64_t total = 0;
  char line[64];
  for (int i = 0; i < list.count; ++i) {
    uint64_t count = 1;
    if (depth > 1) {
      UndoRecord undo;
      board_play_move(board, list.moves[i], undo);
      count = perft_count(board, depth - 1);
      board_take_back(board, undo, list.moves[i]);
    }
    total += count;
    char move_text[8];
    move_write_text(list.moves[i], move_text, sizeof move_text);
    const int length = std::snprintf(line, sizeof line, "%s: %" PRIu64 "\n", move_text, count);
    perft_write_line(line, static_cast<size_t>(length));
  }
  if (depth <= 0) total = 1;
  perft_write_line("\n", 1);
  const int length = std::snprintf(line, sizeof line, "Nodes searched: %" PRIu64 "\n", total);
  perft_write_line(line, static_cast<size_t>(length));
  return total;
}
