// Core vocabulary shared by every module: the thread limit, squares, piece codes, moves, lists,
// the Board record.
#pragma once

#include <cstddef>
#include <cstdint>

// ---- Threads ----------------------------------------------------------------
// 64-bit builds search on up to 1024 threads; 32-bit ones keep sixteen, the most the
// engine ever picks by itself (at start-up and for Max threads). Every layer that keeps
// per-thread records sizes them by these.
constexpr bool WIDE_BUILD = sizeof(void*) >= 8;
constexpr int MAX_THREADS_AUTO = 16;
constexpr int MAX_THREADS = WIDE_BUILD ? 1024 : MAX_THREADS_AUTO;

// ---- Squares -------------------------------------------------------------
// A Square indexes the 16x16 mailbox: file column = sq & 15 (4..11 = a..h),
// rank row = sq >> 4 (4..11 = ranks 1..8); a1 = 0x44, h8 = 0xBB, 0 = none.
// The 64-index (a1 = 0 .. h8 = 63) is used by moves, keys and piece-square tables.
using Square = int32_t;

constexpr Square SQUARE_NONE = 0;
constexpr Square SQ_A1 = 0x44, SQ_B1 = 0x45, SQ_C1 = 0x46, SQ_D1 = 0x47, SQ_E1 = 0x48, SQ_F1 = 0x49,
                 SQ_G1 = 0x4A, SQ_H1 = 0x4B;
constexpr Square SQ_A8 = 0xB4, SQ_B8 = 0xB5, SQ_C8 = 0xB6, SQ_D8 = 0xB7, SQ_E8 = 0xB8, SQ_F8 = 0xB9,
                 SQ_G8 = 0xBA, SQ_H8 = 0xBB;

constexpr int square_file(Square sq) { return sq & 15; }  // 4..11 on the board
constexpr int square_rank(Square sq) { return sq >> 4; }  // 4..11 on the board
constexpr Square square_make(int file0, int rank0) { return 0x44 + 16 * rank0 + file0; }
constexpr bool square_is_real(int sq) { return sq >= 0 && sq < 256 && ((sq - 0x44) & ~0x77) == 0; }
// Rank row seen from a side: both colours' first rank is row 4, eighth rank row 11.
constexpr int square_relative_rank(Square sq, int side) { return (sq >> 4) ^ (side ? 15 : 0); }

// ---- Colours and piece codes ----------------------------------------------
// Cell codes are flag sets:
//   bit 1 WHITE_FLAG | bit 2 BLACK_FLAG | 4 white pawn | 8 black pawn
//   16 knight | 32 bishop (diagonal mover) | 64 rook (line mover) | 128 king
// queen = 32 + 64. OFFBOARD (16) has no colour bit, so colour tests reject it.
constexpr int WHITE = 0, BLACK = 1;

constexpr int EMPTY = 0;
constexpr int OFFBOARD = 16;
constexpr int WHITE_FLAG = 1, BLACK_FLAG = 2;
constexpr int WHITE_PAWN_FLAG = 4, BLACK_PAWN_FLAG = 8, PAWN_FLAGS = 12;
constexpr int KNIGHT_FLAG = 16, BISHOP_FLAG = 32, ROOK_FLAG = 64, QUEEN_FLAGS = 96, KING_FLAG = 128;

constexpr int WHITE_PAWN = 5, BLACK_PAWN = 10;
constexpr int WHITE_KNIGHT = 17, BLACK_KNIGHT = 18;
constexpr int WHITE_BISHOP = 33, BLACK_BISHOP = 34;
constexpr int WHITE_ROOK = 65, BLACK_ROOK = 66;
constexpr int WHITE_QUEEN = 97, BLACK_QUEEN = 98;
constexpr int WHITE_KING = 129, BLACK_KING = 130;

constexpr int side_flag(int side) { return side + 1; }
constexpr int piece_colour(int code) { return (code & 3) - 1; }
constexpr bool piece_is_pawn(int code) { return (code & PAWN_FLAGS) != 0; }
constexpr bool piece_is_slider(int code) { return (code & QUEEN_FLAGS) != 0; }
constexpr bool piece_is_king(int code) { return (code & KING_FLAG) != 0; }

// Piece-kind index 0..11 follows "PpNnBbRrQqKk"; type index = kind / 2.
constexpr int KIND_COUNT = 12;
constexpr int TYPE_PAWN = 0, TYPE_KNIGHT = 1, TYPE_BISHOP = 2, TYPE_ROOK = 3, TYPE_QUEEN = 4, TYPE_KING = 5;
constexpr int KIND_WHITE_PAWN = 0, KIND_BLACK_PAWN = 1, KIND_WHITE_KNIGHT = 2, KIND_BLACK_KNIGHT = 3,
              KIND_WHITE_BISHOP = 4, KIND_BLACK_BISHOP = 5, KIND_WHITE_ROOK = 6, KIND_BLACK_ROOK = 7,
              KIND_WHITE_QUEEN = 8, KIND_BLACK_QUEEN = 9, KIND_WHITE_KING = 10, KIND_BLACK_KING = 11;

// ---- Castling rights --------------------------------------------------------
// Right r (0..3) is bit 1 << r: r = 2 * side + (1 for the long, a-side wing).
constexpr int CASTLE_WHITE_SHORT = 1, CASTLE_WHITE_LONG = 2, CASTLE_BLACK_SHORT = 4, CASTLE_BLACK_LONG = 8;
constexpr int CASTLE_RIGHT_COUNT = 4;
constexpr int castle_right_index(int side, bool long_side) { return 2 * side + (long_side ? 1 : 0); }

// ---- Moves --------------------------------------------------------------------
// 16-bit Move:
//   bits 0-5   destination (64-index)
//   bits 6-11  origin (64-index)
//   bits 12-15 flag: 0x0000 normal | 0x4000 castle | 0x8000 promotion (piece in
//              bits 12-13: 0 knight, 1 bishop, 2 rook, 3 queen) | 0xC000 en passant
// A castling move is the king's: to its g- or c-file square, or in Chess960 to the square of
// the rook it castles with. MOVE_NONE ends sequences; MOVE_NULL (a1 to d2, no real move) is
// the null move.
using Move = uint16_t;

constexpr Move MOVE_NONE = 0;
constexpr Move MOVE_NULL = 11;
constexpr int MOVE_FLAG_MASK = 0xC000;
constexpr int MOVE_FLAG_CASTLE = 0x4000;
constexpr int MOVE_FLAG_PROMOTION = 0x8000;
constexpr int MOVE_FLAG_EN_PASSANT = 0xC000;
constexpr int MOVE_PROMOTE_KNIGHT = 0x8000, MOVE_PROMOTE_BISHOP = 0x9000, MOVE_PROMOTE_ROOK = 0xA000,
              MOVE_PROMOTE_QUEEN = 0xB000;

constexpr int move_to_index(Move m) { return m & 63; }
constexpr int move_from_index(Move m) { return (m >> 6) & 63; }
constexpr int move_flag(Move m) { return m & MOVE_FLAG_MASK; }
constexpr bool move_is_promotion(Move m) { return (m & MOVE_FLAG_MASK) == MOVE_FLAG_PROMOTION; }
constexpr bool move_is_castle(Move m) { return (m & MOVE_FLAG_MASK) == MOVE_FLAG_CASTLE; }
constexpr bool move_is_en_passant(Move m) { return (m & MOVE_FLAG_MASK) == MOVE_FLAG_EN_PASSANT; }
constexpr Move move_make(int from_index, int to_index, int flag = 0) {
  return static_cast<Move>((from_index << 6) | to_index | flag);
}

// ---- Move lists -----------------------------------------------------------------
// Sized well above the worst position the set-up accepts (fifteen queens and a king
// stay below 256 legal or pseudo-legal moves once the other king is shielded, and
// could never pass 413), with room for the sort's sentinel after the last move.
constexpr int MOVE_LIST_CAPACITY = 512;
constexpr int MAX_LINE = 256;  // principal variations, ended by MOVE_NONE

struct MoveList {
  int32_t count;
  Move moves[MOVE_LIST_CAPACITY];
  int16_t values[MOVE_LIST_CAPACITY];
};

// Checkers of the side to move's king: squares and, for sliders, the step from the
// king toward the checker (0 for pawns and knights); both arrays end with 0. A position
// set up from text may show more checkers; the set stops at two (only king moves help).
struct CheckSet {
  int32_t count;
  Square from[3];
  int32_t step[3];
};

// ---- Board ------------------------------------------------------------------------
// Holds no pointers: a whole-record copy is an independent position.
// The key history keeps at least the keys since the last irreversible move (the
// repetition test never looks further back than 100 plies); older ones are dropped
// when the window fills, so long games never overrun it.
constexpr int KEY_HISTORY_SIZE = 4096;

struct Board {
  uint8_t cells[256];         // EMPTY or a piece code on real squares, OFFBOARD elsewhere
  int8_t list_index[256];     // position of the man in its colour's list, -1 when none
  uint8_t piece_list[2][32];  // non-pawn men (king first), ended by 0
  uint8_t pawn_list[2][16];   // pawns, ended by 0
  int32_t piece_count[2];
  int32_t pawn_count[2];
  int32_t total_count;
  int32_t kind_count[KIND_COUNT];
  int32_t pawn_files[2][16];  // per file column: bit (relative rank - 1) per pawn of that colour
  int32_t key_top;
  // From side to key_material: the state a move's undo record keeps, in one block.
  int32_t side;
  int32_t castle_rights;
  int32_t ep_target;
  int32_t halfmove_clock;
  int32_t last_target;  // destination of the last move when it captured or promoted
  int32_t last_mover;   // code of the man that made the last move, 0 after null/set-up
  int32_t pst_opening;
  int32_t pst_endgame;
  uint64_t key_full;      // Polyglot key of the position
  uint64_t key_pawns;     // pawn placement only
  uint64_t key_material;  // material counts only
  // Castling geometry, fixed at set-up (a right is only ever lost). In Chess960 a castling
  // move is the king taking its own rook; otherwise the king's two-square step.
  int32_t chess960;
  uint8_t castle_rook[CASTLE_RIGHT_COUNT];    // [right] the rook's start square
  uint8_t castle_target[CASTLE_RIGHT_COUNT];  // [right] the castling move's destination
  int8_t castle_shield[CASTLE_RIGHT_COUNT];   // [right] step beyond the rook away from the king's
                                              // destination, 0 when nothing can stand there
  uint64_t castle_empty[CASTLE_RIGHT_COUNT];  // [right] 0xFF in each back-rank cell to be free
  uint8_t castle_keep[64];                    // [64-index] rights surviving a move from or to it
  uint64_t key_history[KEY_HISTORY_SIZE];
};

// The block of Board from side to key_material, copied whole by make and unmake.
constexpr size_t BOARD_STATE_OFFSET = offsetof(Board, side);
constexpr size_t BOARD_STATE_SIZE = offsetof(Board, key_material) + sizeof(uint64_t) - BOARD_STATE_OFFSET;
static_assert(BOARD_STATE_OFFSET % 8 == 0 && BOARD_STATE_SIZE == 56);

// Snapshot taken by board_play_move: what the move took, and the board's state block.
struct UndoRecord {
  bool captured_flag;
  int32_t capture_square;
  int32_t captured_piece;
  int32_t captured_index;
  int32_t pawn_index;
  alignas(8) unsigned char state[BOARD_STATE_SIZE];
};

struct NullUndo {
  int32_t side;
  int32_t ep_target;
  int32_t halfmove_clock;
  int32_t last_target;
  int32_t last_mover;
  uint64_t key_full;
};

// Exchange attacker list: squares ordered by decreasing piece code, the least
// valuable man last. Sized for every man of one colour plus x-rays.
constexpr int ATTACKER_LIST_CAPACITY = 32;
struct AttackerList {
  int32_t count;
  Square squares[ATTACKER_LIST_CAPACITY];
};

// ---- Scores -------------------------------------------------------------------------
constexpr int SCORE_MATE = 30000;
constexpr int SCORE_MATE_BOUND = 29744;   // beyond this a score is a mate score
constexpr int SCORE_DECIDED = 3000;       // beyond this (up to the mate bound) a decided endgame
constexpr int DECIDED_LOSS_PER_PLY = 40;  // a decided score fades by this per ply of height
constexpr int SCORE_NONE = -32767;        // nothing searched yet
