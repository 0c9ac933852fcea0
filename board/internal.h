// Small inline helpers shared by the board layer's own files (not part of its API).
#pragma once

#include <bit>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "board/board.h"
#include "eval/pst.h"

// Polyglot numbers its pieces black first, so the kind index has its low bit flipped.
inline uint64_t piece_key(int kind, Square sq) { return random64[64 * (kind ^ 1) + index_of_square[sq]]; }

constexpr int RANDOM_CASTLE = 768;
constexpr int RANDOM_EP_FILE = 772;
constexpr int RANDOM_WHITE_TO_MOVE = 780;

inline uint64_t ep_file_key(Square target) { return random64[RANDOM_EP_FILE + (target & 15) - 4]; }

// Bit of a pawn in pawn_files: its rank counted from its own side's first rank, minus one.
inline int pawn_file_bit(int side, Square sq) { return 1 << (square_relative_rank(sq, side) - 4); }

inline bool cell_is_enemy(const Board& board, Square sq, int side) {
  return (board.cells[sq] & side_flag(side ^ 1)) != 0;
}

inline Square king_square(const Board& board, int side) { return board.piece_list[side][0]; }

// Walks from origin by step until a non-empty cell; returns that cell.
inline Square first_occupied(const Board& board, Square origin, int step) {
  Square sq = origin + step;
  while (board.cells[sq] == EMPTY) sq += step;
  return sq;
}

// The man on `from` (code `code`) reaches `target` over empty cells; a man on `transparent`
// does not block (the king stepping out of a slider's check still stands in its line).
inline bool piece_attacks_square(const Board& board, int code, Square from, Square target,
                                 Square transparent = SQUARE_NONE) {
  const int delta = target - from;
  if ((delta_attackers(delta) & code) == 0) return false;
  const int step = delta_step(delta);
  Square sq = from + step;
  while (sq != target) {
    if (board.cells[sq] != EMPTY && sq != transparent) return false;
    sq += step;
  }
  return true;
}

inline bool square_attacked_past(const Board& board, int side, Square target, Square transparent) {
  const Square behind = target - pawn_step[side];
  const int pawn = pawn_of_side[side];
  if (board.cells[behind + 1] == pawn || board.cells[behind - 1] == pawn) return true;
  const uint8_t* list = board.piece_list[side];
  for (int i = 0; list[i] != 0; ++i) {
    const Square from = list[i];
    if (piece_attacks_square(board, board.cells[from], from, target, transparent)) return true;
  }
  return false;
}

// ---- Castling -------------------------------------------------------------------------------
// Whatever the start squares, the king ends on the g- or c-file and the rook beside it.
constexpr Square castle_king_destination(int right) {
  return square_make(right & 1 ? 2 : 6, right >> 1 ? 7 : 0);
}
constexpr Square castle_rook_destination(int right) {
  return square_make(right & 1 ? 3 : 5, right >> 1 ? 7 : 0);
}

// The right a castling move of `side` to `to` uses: the destination tells the wing.
inline int castle_right_of(const Board& board, int side, Square to) {
  const int short_right = castle_right_index(side, false);
  return short_right + (to != board.castle_target[short_right]);
}

// Once the rook has left, its square may open the back rank between the king's destination
// and an enemy rook or queen beyond it. Any other line through the rook's square meets the
// back rank only there, and an attack through the king's own start square would be a check.
inline bool castle_rook_shields(const Board& board, int right, Square king_to) {
  const int step = board.castle_shield[right];
  if (step == 0) return false;
  const int side = right >> 1;
  const Square rook = board.castle_rook[right];
  const Square king = king_square(board, side);
  for (Square sq = king_to + step; sq != rook; sq += step) {
    if (board.cells[sq] != EMPTY && sq != king) return false;
  }
  const int far = board.cells[first_occupied(board, rook, step)];
  return (far & side_flag(side ^ 1)) && (far & ROOK_FLAG);
}

// The right is held, every square the king and the rook cross or land on is free but for
// the two of them, and no square the king crosses is attacked. WITH_DESTINATION also
// tests the king's destination, as it will stand once the rook has moved.
static_assert(std::endian::native == std::endian::little, "castle_empty reads the back rank as one word");
template <bool WITH_DESTINATION>
inline bool castle_is_open(const Board& board, int right) {
  if (!(board.castle_rights & (1 << right))) return false;
  const int side = right >> 1;
  uint64_t back_rank;
  std::memcpy(&back_rank, board.cells + (side == WHITE ? SQ_A1 : SQ_A8), sizeof back_rank);
  if (back_rank & board.castle_empty[right]) return false;
  const Square king = king_square(board, side);
  const Square king_to = castle_king_destination(right);
  if (king != king_to) {
    const int step = king_to > king ? 1 : -1;
    for (Square sq = king + step; sq != king_to; sq += step) {
      if (square_attacked_by(board, side ^ 1, sq)) return false;
    }
  }
  return !WITH_DESTINATION ||
         (!square_attacked_by(board, side ^ 1, king_to) && !castle_rook_shields(board, right, king_to));
}

// ---- Square sets --------------------------------------------------------------------------
// Bit i of a SquareSet is the square of 64-index i (a1 = 0 .. h8 = 63). Rays 0..3 raise
// the index (their first man is the lowest bit), rays 4..7 lower it (the highest bit).
using SquareSet = uint64_t;

constexpr int RAY_COUNT = 8;
constexpr int RAY_NORTH = 0, RAY_EAST = 1, RAY_NORTH_EAST = 2, RAY_NORTH_WEST = 3, RAY_SOUTH = 4,
              RAY_WEST = 5, RAY_SOUTH_WEST = 6, RAY_SOUTH_EAST = 7;
constexpr int RAY_STEPS[RAY_COUNT] = {16, 1, 17, 15, -16, -1, -17, -15};
constexpr int TOP_INDEX = 63;    // h8: ends every rising ray, and its own rising rays are empty
constexpr int BOTTOM_INDEX = 0;  // a1: the same for the falling rays

extern SquareSet ray_squares[RAY_COUNT][64];  // [ray][64-index]: the squares up to the edge
extern SquareSet knight_squares[64];          // [64-index]
extern SquareSet king_squares[64];            // [64-index]
// Line tables of the diagonal and straight reaches (see diagonal_reach).
extern uint8_t line_reach[8][64];          // [position 0..7 on the line][its inner six men]
extern SquareSet file_reach[8][64];        // line_reach laid out on the a-file
extern SquareSet diagonal_squares[2][64];  // [rising or falling][64-index]: the whole diagonal

constexpr SquareSet square_bit(int index) { return SquareSet{1} << index; }
inline int lowest_index(SquareSet set) { return __builtin_ctzll(set); }        // set not empty
inline int highest_index(SquareSet set) { return 63 ^ __builtin_clzll(set); }  // set not empty

// Squares in the set. The portable build has no popcnt instruction, and std::popcount
// there is a call into the compiler's library: the bit-parallel count inlines instead.
inline int square_count(SquareSet set) {
#ifdef __POPCNT__
  return __builtin_popcountll(set);
#else
  set -= (set >> 1) & 0x5555555555555555ull;
  set = (set & 0x3333333333333333ull) + ((set >> 2) & 0x3333333333333333ull);
  set = (set + (set >> 4)) & 0x0F0F0F0F0F0F0F0Full;
  return static_cast<int>((set * 0x0101010101010101ull) >> 56);
#endif
}

constexpr SquareSet FILE_A_SET = 0x0101010101010101ull;
constexpr SquareSet FILE_H_SET = 0x8080808080808080ull;

// The squares a colour's pawns strike.
inline SquareSet pawn_strikes_of(int colour, SquareSet pawns) {
  return colour == WHITE ? ((pawns & ~FILE_A_SET) << 7) | ((pawns & ~FILE_H_SET) << 9)
                         : ((pawns & ~FILE_A_SET) >> 9) | ((pawns & ~FILE_H_SET) >> 7);
}

// The first man on the ray from `index`, or the edge square standing in when there is none.
template <int RAY>
inline int ray_first_index(int index, SquareSet occupied) {
  const SquareSet blockers = ray_squares[RAY][index] & occupied;
  return RAY < RAY_SOUTH ? lowest_index(blockers | square_bit(TOP_INDEX))
                         : highest_index(blockers | square_bit(BOTTOM_INDEX));
}

// The ray's squares up to and including its first man.
template <int RAY>
inline SquareSet ray_reach(int index, SquareSet occupied) {
  return ray_squares[RAY][index] ^ ray_squares[RAY][ray_first_index<RAY>(index, occupied)];
}

// The squares a line mover on `index` reaches, each line's first man included. A line
// (rank, file, diagonal) holds at most eight squares; a multiplication gathers its inner six
// (the edge squares never block) into the top six bits, and line_reach gives the squares
// reached as a byte of positions. The gathering never carries: each man's bit lands on its
// own product bit.
constexpr SquareSet FILE_B_SET = 0x0202020202020202ull;
constexpr SquareSet BYTE_SPREAD = 0x0101010101010101ull;  // a byte copied into every rank
// Bits 15, 22, .., 50 (h2 to c7): rank r of the a-file goes to bit 57 + r.
constexpr SquareSet FILE_GATHER = 0x0004081020408000ull;

// A diagonal has one square per file, so its men are gathered as a rank's are.
inline SquareSet diagonal_line_reach(int direction, int index, SquareSet occupied) {
  const SquareSet line = diagonal_squares[direction][index];
  const uint8_t positions = line_reach[index & 7][((occupied & line) * FILE_B_SET) >> 58];
  return (positions * BYTE_SPREAD) & line;
}

inline SquareSet diagonal_reach(int index, SquareSet occupied) {
  return diagonal_line_reach(0, index, occupied) | diagonal_line_reach(1, index, occupied);
}

inline SquareSet straight_reach(int index, SquareSet occupied) {
  const int rank_shift = index & ~7, file = index & 7;
  const SquareSet along_rank = SquareSet{line_reach[file][(occupied >> (rank_shift + 1)) & 63]} << rank_shift;
  const SquareSet file_men = (occupied >> file) & FILE_A_SET;
  return along_rank | (file_reach[index >> 3][(file_men * FILE_GATHER) >> 58] << file);
}

// Each colour's men, and with WITH_PAWNS each colour's pawns, read from the cells: a man's
// code has bit 0 (white) or 1 (black) set, a pawn's also bit 2 (white) or 3 (black). With
// SSE2 a byte shift and a mask of byte tops read two ranks (sixteen cells) at a time;
// otherwise a multiplication gathers one bit of each of a rank's eight bytes into a byte of
// file bits. A rank's cells are consecutive, file a first.
struct CellSets {
  SquareSet men[2];
  SquareSet pawns[2];  // only with WITH_PAWNS
};

constexpr int WHITE_PAWN_BIT = 2, BLACK_PAWN_BIT = 3;

#if defined(__SSE2__)
template <int BIT>
inline SquareSet two_ranks_flag_bits(__m128i cells_of_ranks) {
  return static_cast<uint32_t>(_mm_movemask_epi8(_mm_slli_epi16(cells_of_ranks, 7 - BIT)));
}

template <bool WITH_PAWNS>
inline CellSets cell_sets(const Board& board) {
  CellSets sets = {{0, 0}, {0, 0}};
  for (int rank = 0; rank < 8; rank += 2) {
    const __m128i low = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(board.cells + square_make(0, rank)));
    const __m128i high =
        _mm_loadl_epi64(reinterpret_cast<const __m128i*>(board.cells + square_make(0, rank + 1)));
    const __m128i cells_of_ranks = _mm_unpacklo_epi64(low, high);
    sets.men[WHITE] |= two_ranks_flag_bits<WHITE>(cells_of_ranks) << (8 * rank);
    sets.men[BLACK] |= two_ranks_flag_bits<BLACK>(cells_of_ranks) << (8 * rank);
    if constexpr (WITH_PAWNS) {
      sets.pawns[WHITE] |= two_ranks_flag_bits<WHITE_PAWN_BIT>(cells_of_ranks) << (8 * rank);
      sets.pawns[BLACK] |= two_ranks_flag_bits<BLACK_PAWN_BIT>(cells_of_ranks) << (8 * rank);
    }
  }
  return sets;
}
#else
constexpr uint64_t BYTE_LOW_BITS = 0x0101010101010101ull;
constexpr uint64_t GATHER_BYTE_BITS = 0x0102040810204080ull;
static_assert(std::endian::native == std::endian::little, "a rank's cells are read as one word");

inline SquareSet rank_flag_bits(uint64_t cells_of_rank, int bit) {
  return (((cells_of_rank >> bit) & BYTE_LOW_BITS) * GATHER_BYTE_BITS) >> 56;
}

template <bool WITH_PAWNS>
inline CellSets cell_sets(const Board& board) {
  CellSets sets = {{0, 0}, {0, 0}};
  for (int rank = 0; rank < 8; ++rank) {
    uint64_t cells_of_rank;
    std::memcpy(&cells_of_rank, board.cells + square_make(0, rank), sizeof cells_of_rank);
    sets.men[WHITE] |= rank_flag_bits(cells_of_rank, WHITE) << (8 * rank);
    sets.men[BLACK] |= rank_flag_bits(cells_of_rank, BLACK) << (8 * rank);
    if constexpr (WITH_PAWNS) {
      sets.pawns[WHITE] |= rank_flag_bits(cells_of_rank, WHITE_PAWN_BIT) << (8 * rank);
      sets.pawns[BLACK] |= rank_flag_bits(cells_of_rank, BLACK_PAWN_BIT) << (8 * rank);
    }
  }
  return sets;
}
#endif

inline CellSets colour_sets(const Board& board) { return cell_sets<false>(board); }

inline SquareSet occupied_squares(const Board& board) {
  const CellSets sets = colour_sets(board);
  return sets.men[WHITE] | sets.men[BLACK];
}

inline Move move_between(Square from, Square to, int flag = 0) {
  return static_cast<Move>((index_of_square[from] << 6) | index_of_square[to] | flag);
}
