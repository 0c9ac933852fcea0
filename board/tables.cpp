// Start-up tables of the board layer: square and piece translations, exchange values,
// castling masks, and the delta tables behind every attack question.
#include <cstring>

#include "board/internal.h"

// Fills the lookup tables that turn board geometry and piece codes into plain array reads. Squares
// live on a 16-wide grid whose real 8x8 area spans 0x44 to 0xBB, while square sets and kinds use
// dense indexes, so translations run both ways. Most attack tables are keyed by a delta, target
// square minus origin square, shifted by DELTA_OFFSET to stay non-negative. The square tables and
// the distance table must be filled before attack_tables_init, whose helpers turn squares into
// indexes and ask for distances.
const Square square_of_index[64] = {
    0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4A, 0x4B, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5A, 0x5B,
    0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6A, 0x6B, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7A, 0x7B,
    0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8A, 0x8B, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99, 0x9A, 0x9B,
    0xA4, 0xA5, 0xA6, 0xA7, 0xA8, 0xA9, 0xAA, 0xAB, 0xB4, 0xB5, 0xB6, 0xB7, 0xB8, 0xB9, 0xBA, 0xBB};

// White and black codes alternate, so a kind's low bit is the side and kind >> 1 the piece type.
// PIECE_LETTERS follows the same order, and the two must change together.
const int piece_of_kind[KIND_COUNT] = {5, 10, 17, 18, 33, 34, 65, 66, 97, 98, 129, 130};
const int pawn_of_side[2] = {WHITE_PAWN, BLACK_PAWN};
const int pawn_step[2] = {16, -16};
const int promotion_piece_type[4] = {KNIGHT_FLAG, BISHOP_FLAG, ROOK_FLAG, QUEEN_FLAGS};
const char PIECE_LETTERS[] = "PpNnBbRrQqKk";

// Direction order is the order in which every generator tries directions.
const int KNIGHT_STEPS[9] = {-33, -31, -18, -14, 14, 18, 31, 33, 0};
const int BISHOP_STEPS[5] = {-17, -15, 15, 17, 0};
const int ROOK_STEPS[5] = {-16, -1, 1, 16, 0};
const int QUEEN_STEPS[9] = {-17, -16, -15, -1, 1, 15, 16, 17, 0};
// Just the terminator, so a loop over the steps of a pawn, an empty square or an unused code ends
// at once without a null check.
static const int NO_STEPS[1] = {0};

int8_t index_of_square[256];
uint8_t on_last_rank[256];
int8_t kind_of_piece[256];
int8_t type_of_piece[256];
const int* piece_steps[256];
uint8_t castle_keep_mask[256];
int piece_value[256];

// Deltas between real squares run from -119 to 119. Each belongs to one rank and file offset,
// because file offsets differ by at most 14, less than the row width of 16.
uint8_t attackers_of_delta[DELTA_SIZE];
int8_t step_of_delta[DELTA_SIZE];
int8_t line_step_of_delta[DELTA_SIZE];
uint8_t sliders_of_step_table[35];
int8_t slider_kind_of_piece[256];
int8_t square_distance_table[DELTA_SIZE];
int8_t king_zone_steps[4][DELTA_SIZE][3];
SquareSet ray_squares[RAY_COUNT][64];
SquareSet knight_squares[64];
SquareSet king_squares[64];
uint8_t line_reach[8][64];
SquareSet file_reach[8][64];
SquareSet diagonal_squares[2][64];

// Off-board squares keep index -1, so test a square before using its index as a shift or
// subscript. Rows 4 and 11 are both marked as last ranks, whichever side is moving.
void board_tables_init_squares() {
  for (int sq = 0; sq < 256; ++sq) index_of_square[sq] = -1;
  for (int i = 0; i < 64; ++i) index_of_square[square_of_index[i]] = static_cast<int8_t>(i);
  for (int sq = 0; sq < 256; ++sq) {
    const int row = sq >> 4;
    on_last_rank[sq] = (square_is_real(sq) && (row == 4 || row == 11)) ? 1 : 0;
  }
}

void board_tables_init_pieces() {
  for (int code = 0; code < 256; ++code) {
    kind_of_piece[code] = -1;
    type_of_piece[code] = -1;
    piece_steps[code] = NO_STEPS;
  }
  for (int k = 0; k < KIND_COUNT; ++k) {
    kind_of_piece[piece_of_kind[k]] = static_cast<int8_t>(k);
    type_of_piece[piece_of_kind[k]] = static_cast<int8_t>(k >> 1);
  }
  piece_steps[WHITE_KNIGHT] = piece_steps[BLACK_KNIGHT] = KNIGHT_STEPS;
  piece_steps[WHITE_BISHOP] = piece_steps[BLACK_BISHOP] = BISHOP_STEPS;
  piece_steps[WHITE_ROOK] = piece_steps[BLACK_ROOK] = ROOK_STEPS;
  piece_steps[WHITE_QUEEN] = piece_steps[BLACK_QUEEN] = QUEEN_STEPS;
  piece_steps[WHITE_KING] = piece_steps[BLACK_KING] = QUEEN_STEPS;
}

// Codes that are no piece keep -1, while empty and off-board squares count as 0, so an exchange
// sum can add them harmlessly.
void board_tables_init_values() {
  for (int code = 0; code < 256; ++code) piece_value[code] = -1;
  piece_value[EMPTY] = 0;
  piece_value[OFFBOARD] = 0;
  piece_value[WHITE_PAWN] = piece_value[BLACK_PAWN] = 100;
  piece_value[WHITE_KNIGHT] = piece_value[BLACK_KNIGHT] = 325;
  piece_value[WHITE_BISHOP] = piece_value[BLACK_BISHOP] = 325;
  piece_value[WHITE_ROOK] = piece_value[BLACK_ROOK] = 500;
  piece_value[WHITE_QUEEN] = piece_value[BLACK_QUEEN] = 1000;
  piece_value[WHITE_KING] = piece_value[BLACK_KING] = 10000;
}

// A mask holds the rights that survive when its square is touched: ANDing with 15 changes nothing,
// a rook corner drops one right and a king square drops both of its side's.
void board_tables_init_castling() {
  for (int sq = 0; sq < 256; ++sq) castle_keep_mask[sq] = 15;
  castle_keep_mask[SQ_H1] &= ~CASTLE_WHITE_SHORT;
  castle_keep_mask[SQ_A1] &= ~CASTLE_WHITE_LONG;
  castle_keep_mask[SQ_H8] &= ~CASTLE_BLACK_SHORT;
  castle_keep_mask[SQ_A8] &= ~CASTLE_BLACK_LONG;
  castle_keep_mask[SQ_E1] &= ~(CASTLE_WHITE_SHORT | CASTLE_WHITE_LONG);
  castle_keep_mask[SQ_E8] &= ~(CASTLE_BLACK_SHORT | CASTLE_BLACK_LONG);
}

// Distance is the number of king moves, the larger of the two offsets: delta 33 is two rows and
// one file, giving 2. Deltas that no two real squares can have stay -1.
void square_distance_init() {
  for (int i = 0; i < DELTA_SIZE; ++i) square_distance_table[i] = -1;
  for (int dr = -7; dr <= 7; ++dr) {
    for (int df = -7; df <= 7; ++df) {
      const int adr = dr < 0 ? -dr : dr;
      const int adf = df < 0 ? -df : df;
      square_distance_table[16 * dr + df + DELTA_OFFSET] = static_cast<int8_t>(adr > adf ? adr : adf);
    }
  }
}

// Appends a first step to a king-zone list unless present; a list keeps two at most.
static void king_zone_record(int slider, int delta, int step) {
  // The third slot is never written, so its zero ends even a full list. A further distinct step is
  // dropped, which makes the scan order decide what is kept.
  int8_t* list = king_zone_steps[slider][delta + DELTA_OFFSET];
  for (int i = 0; i < 2; ++i) {
    if (list[i] == step) return;
    if (list[i] == 0) {
      list[i] = static_cast<int8_t>(step);
      return;
    }
  }
}

// For each slider kind and delta, collects first steps that lead to a square next to the target,
// on an empty board. Lists merge all origins sharing a delta, so a step may leave the board from
// some of them. A knight at delta 32 gets 33 then 31, because from 0x44, the first origin tried,
// 31 lands off the board.
static void king_zone_init() {
  std::memset(king_zone_steps, 0, sizeof king_zone_steps);
  static const int* const slider_steps[4] = {KNIGHT_STEPS, BISHOP_STEPS, ROOK_STEPS, QUEEN_STEPS};
  for (int ti = 0; ti < 64; ++ti) {
    const Square t = square_of_index[ti];
    for (int oi = 0; oi < 64; ++oi) {
      const Square o = square_of_index[oi];
      const int delta = t - o;
      for (int j = 0; KNIGHT_STEPS[j] != 0; ++j) {
        const int m = o + KNIGHT_STEPS[j];
        if (square_is_real(m) && square_distance(m, t) == 1) king_zone_record(0, delta, KNIGHT_STEPS[j]);
      }
      for (int slider = 1; slider < 4; ++slider) {
        for (const int* s = slider_steps[slider]; *s != 0; ++s) {
          for (int m = o + *s; square_is_real(m); m += *s) {
            // Distance must be exactly 1: the target itself does not count, and the walk passes
            // through it to the square beyond.
            if (square_distance(m, t) == 1) {
              king_zone_record(slider, delta, *s);
              break;
            }
          }
        }
      }
    }
  }
}

static SquareSet jump_squares(Square from, const int* steps) {
  SquareSet squares = 0;
  for (; *steps != 0; ++steps)
    if (square_is_real(from + *steps)) squares |= square_bit(index_of_square[from + *steps]);
  return squares;
}

static void square_sets_init() {
  for (int index = 0; index < 64; ++index) {
    const Square from = square_of_index[index];
    for (int ray = 0; ray < RAY_COUNT; ++ray) {
      SquareSet squares = 0;
      for (Square sq = from + RAY_STEPS[ray]; square_is_real(sq); sq += RAY_STEPS[ray])
        squares |= square_bit(index_of_square[sq]);
      ray_squares[ray][index] = squares;
    }
    knight_squares[index] = jump_squares(from, KNIGHT_STEPS);
    king_squares[index] = jump_squares(from, QUEEN_STEPS);
  }
  // A line is eight squares, and inner holds the occupancy of squares 1 to 6 as bits 0 to 5. The
  // end squares need no bit, since the walk stops there anyway. A blocker is itself reached, so
  // captures are included. From position 3 with inner 16, square 5 blocks: squares 0, 1, 2, 4 and
  // 5 are reached, giving 55.
  for (int position = 0; position < 8; position++)
    for (int inner = 0; inner < 64; inner++) {
      int reached = 0;
      for (int step = -1; step <= 1; step += 2)
        for (int p = position + step; p >= 0 && p < 8; p += step) {
          reached |= 1 << p;
          if (p >= 1 && p <= 6 && (inner & (1 << (p - 1)))) break;
        }
      line_reach[position][inner] = static_cast<uint8_t>(reached);
      SquareSet on_file = 0;
      // Spreads the line over the first file, bit p going to index 8 * p; other files need the set
      // shifted.
      for (int p = 0; p < 8; p++)
        if (reached & (1 << p)) on_file |= square_bit(8 * p);
      file_reach[position][inner] = on_file;
    }
  for (int index = 0; index < 64; index++)
    for (int other = 0; other < 64; other++) {
      const int file_step = (other & 7) - (index & 7), rank_step = (other >> 3) - (index >> 3);
      // Both diagonals include the square itself, as both offsets are then 0, unlike the ray sets,
      // which start one step away.
      if (file_step == rank_step) diagonal_squares[0][index] |= square_bit(other);
      if (file_step == -rank_step) diagonal_squares[1][index] |= square_bit(other);
    }
}

void attack_tables_init() {
  std::memset(attackers_of_delta, 0, sizeof attackers_of_delta);
  std::memset(step_of_delta, 0, sizeof step_of_delta);
  std::memset(line_step_of_delta, 0, sizeof line_step_of_delta);
  std::memset(sliders_of_step_table, 0, sizeof sliders_of_step_table);

  // Pawn flags depend on the sign: white captures towards higher squares, so +15 and +17 are
  // white's and the negatives black's.
  attackers_of_delta[-17 + DELTA_OFFSET] |= BLACK_PAWN_FLAG;
  attackers_of_delta[-15 + DELTA_OFFSET] |= BLACK_PAWN_FLAG;
  attackers_of_delta[15 + DELTA_OFFSET] |= WHITE_PAWN_FLAG;
  attackers_of_delta[17 + DELTA_OFFSET] |= WHITE_PAWN_FLAG;
  for (const int* j = KNIGHT_STEPS; *j != 0; ++j) {
    attackers_of_delta[*j + DELTA_OFFSET] |= KNIGHT_FLAG;
    // A knight delta is its own step, and none coincides with a line delta, so the slider loops
    // below never overwrite it. It stays 0 in line_step_of_delta, which tells lines from jumps.
    step_of_delta[*j + DELTA_OFFSET] = static_cast<int8_t>(*j);
  }
  for (const int* s = BISHOP_STEPS; *s != 0; ++s) {
    // Steps span -17 to 17, so adding 17 fits them into the 35 entries.
    sliders_of_step_table[*s + 17] |= BISHOP_FLAG;
    for (int k = 1; k <= 7; ++k) {
      attackers_of_delta[k * *s + DELTA_OFFSET] |= BISHOP_FLAG;
      step_of_delta[k * *s + DELTA_OFFSET] = static_cast<int8_t>(*s);
      line_step_of_delta[k * *s + DELTA_OFFSET] = static_cast<int8_t>(*s);
    }
  }
  for (const int* s = ROOK_STEPS; *s != 0; ++s) {
    sliders_of_step_table[*s + 17] |= ROOK_FLAG;
    for (int k = 1; k <= 7; ++k) {
      attackers_of_delta[k * *s + DELTA_OFFSET] |= ROOK_FLAG;
      step_of_delta[k * *s + DELTA_OFFSET] = static_cast<int8_t>(*s);
      line_step_of_delta[k * *s + DELTA_OFFSET] = static_cast<int8_t>(*s);
    }
  }
  for (const int* s = QUEEN_STEPS; *s != 0; ++s) attackers_of_delta[*s + DELTA_OFFSET] |= KING_FLAG;

  // The numbers 0 to 3 must match the order of slider_steps in king_zone_init, as they select the
  // first dimension of king_zone_steps.
  for (int code = 0; code < 256; ++code) slider_kind_of_piece[code] = -1;
  slider_kind_of_piece[WHITE_KNIGHT] = slider_kind_of_piece[BLACK_KNIGHT] = 0;
  slider_kind_of_piece[WHITE_BISHOP] = slider_kind_of_piece[BLACK_BISHOP] = 1;
  slider_kind_of_piece[WHITE_ROOK] = slider_kind_of_piece[BLACK_ROOK] = 2;
  slider_kind_of_piece[WHITE_QUEEN] = slider_kind_of_piece[BLACK_QUEEN] = 3;

  king_zone_init();
  square_sets_init();
}
