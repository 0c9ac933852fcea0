// The three 64-bit position keys computed from scratch, and the castling key table.
#include "board/internal.h"

// Rebuilds the full, pawn and material keys by XORing random64 entries over the board's lists and
// counts; board_is_ok compares the incrementally kept keys with these results. castle_key holds
// the XOR for each set of castling rights, so castle_key[a] ^ castle_key[b] equals castle_key[a ^
// b]. castle_key_init has to fill that table before key_of_position or board_play_move reads it.
uint64_t castle_key[16];

void castle_key_init() {
  for (int rights = 0; rights < 16; ++rights) {
    uint64_t key = 0;
    for (int bit = 0; bit < 4; ++bit) {
      if (rights & (1 << bit)) key ^= random64[RANDOM_CASTLE + bit];
    }
    castle_key[rights] = key;
  }
}

uint64_t key_of_position(const Board& board) {
  uint64_t key = 0;
  for (int side = 0; side < 2; ++side) {
    for (int i = 0; board.piece_list[side][i] != 0; ++i) {
      const Square sq = board.piece_list[side][i];
      key ^= piece_key(kind_of_piece[board.cells[sq]], sq);
    }
    for (int i = 0; board.pawn_list[side][i] != 0; ++i) {
      const Square sq = board.pawn_list[side][i];
      key ^= piece_key(kind_of_piece[board.cells[sq]], sq);
    }
  }
  key ^= castle_key[board.castle_rights];
  if (board.ep_target != 0) key ^= ep_file_key(board.ep_target);
  if (board.side == WHITE) key ^= random64[RANDOM_WHITE_TO_MOVE];
  return key;
}

uint64_t key_of_pawns(const Board& board) {
  uint64_t key = 0;
  for (int side = 0; side < 2; ++side) {
    for (int i = 0; board.pawn_list[side][i] != 0; ++i) {
      const Square sq = board.pawn_list[side][i];
      key ^= piece_key(kind_of_piece[board.cells[sq]], sq);
    }
  }
  return key;
}

uint64_t key_of_material(const Board& board) {
  uint64_t key = 0;
  for (int kind = 0; kind < KIND_COUNT; ++kind) {
    // Two men of a kind contribute entries 16 * kind and 16 * kind + 1, so this key depends on
    // counts alone, not on squares.
    for (int n = 0; n < board.kind_count[kind]; ++n) key ^= random64[16 * kind + n];
  }
  return key;
}
