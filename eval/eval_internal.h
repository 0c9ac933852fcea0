// Records, caches and shared tables of the evaluation terms (not for other modules).
#pragma once

#include <cstdint>

#include "board/types.h"

// Opening/endgame pair of one term, White's view.
struct EvalPair {
  int opening;
  int endgame;
};

// ---- Squares -------------------------------------------------------------------------------
// The square of a file letter and a rank number: square_named('a', 7).
constexpr Square square_named(char file, int rank) { return square_make(file - 'a', rank - 1); }
// Whether two squares have the same colour: file + rank of the same parity.
constexpr bool squares_same_colour(Square a, Square b) {
  return ((square_file(a) + square_rank(a) + square_file(b) + square_rank(b)) & 1) == 0;
}
// Where a pawn of colour on the file of `square` promotes.
constexpr Square promotion_square(int colour, Square square) {
  return (colour == WHITE ? 0xB0 : 0x40) | square_file(square);
}

// ---- Material ------------------------------------------------------------------------------
// Material classes: the first king's side is White; exactly the listed men, nothing else.
enum MaterialClass : uint8_t {
  CLASS_NONE = 0,
  CLASS_KK,
  CLASS_KBK,
  CLASS_KKB,
  CLASS_KNK,
  CLASS_KKN,
  CLASS_KPK,
  CLASS_KKP,
  CLASS_KQKQ,
  CLASS_KQKP,
  CLASS_KPKQ,
  CLASS_KRKR,
  CLASS_KRKP,
  CLASS_KPKR,
  CLASS_KBKB,
  CLASS_KBKP,
  CLASS_KPKB,
  CLASS_KBPK,
  CLASS_KKBP,
  CLASS_KNKN,
  CLASS_KNKP,
  CLASS_KPKN,
  CLASS_KNPK,
  CLASS_KKNP,
  CLASS_KRPKR,
  CLASS_KRKRP,
  CLASS_KBPKB,
  CLASS_KBKBP,
  CLASS_KBNK,  // bishop and knight against the lone king: a mate needs the right corner
  CLASS_KKBN,
  CLASS_KQKR,  // queen against rook: the rook side's king is driven to the edge
  CLASS_KRKQ,
};

constexpr int DRAW_FLAG_DRAWISH = 1;           // bit 0
constexpr int DRAW_FLAG_OPPOSITE_BISHOPS = 2;  // bit 1: candidate, squares decide
constexpr int SIDE_FLAG_BISHOPS_PAWNS = 1;     // bit 0: only bishops and pawns, a pawn
constexpr int SIDE_FLAG_ONE_BISHOP_PAWNS = 2;  // bit 1: bit 0, at most one bishop, enemy piece
constexpr int SIDE_FLAG_KNIGHT_PAWN = 4;       // bit 2: one knight and one pawn, enemy piece
constexpr int SIDE_FLAG_KING_SAFETY = 8;       // bit 3: enemy queen plus one more piece

// Layout (16 bytes):
//   0  key_check        high half of the material key, 0 = empty
//   4  material_class   MaterialClass
//   5  draw_flags       DRAW_FLAG_*
//   6  side_flags[2]    SIDE_FLAG_* per colour
//   8  scale[2]         sixteenths, applied when the score favours that colour
//  10  game_phase       0 (full material) .. 256 (no pieces)
//  12  score_opening, score_endgame (White's view)
struct MaterialCacheEntry {
  uint32_t key_check;
  uint8_t material_class;
  uint8_t draw_flags;
  uint8_t side_flags[2];
  uint8_t scale[2];
  int16_t game_phase;
  int16_t score_opening;
  int16_t score_endgame;
};
static_assert(sizeof(MaterialCacheEntry) == 16, "material entries are 16 bytes");

// ---- Pawn structure ----------------------------------------------------------------------
// Layout (16 bytes):
//   0  key_check            high half of the pawn key, 0 = empty
//   4  score_opening, score_endgame (White's total minus Black's)
//   8  rank2_pawn[2]        bit 0: a pawn on the colour's own second rank
//  10  passed_files[2]      bit k: a passed pawn on file k+1
//  12  lone_file_square[2]  0 or (relative rank row << 4 | file column) of the leading pawn
//  14  unused
struct PawnCacheEntry {
  uint32_t key_check;
  int16_t score_opening;
  int16_t score_endgame;
  uint8_t rank2_pawn[2];
  uint8_t passed_files[2];
  uint8_t lone_file_square[2];
  uint8_t unused[2];
};
static_assert(sizeof(PawnCacheEntry) == 16, "pawn entries are 16 bytes");

// ---- Per-thread caches ----------------------------------------------------------------------
// Direct-mapped: index = low half of the key AND mask, one entry per index, a miss
// overwrites. Entries stay null until eval_caches_init reaches the thread.
constexpr int EVAL_CACHE_SLOTS = MAX_THREADS;  // descriptors only; entries come with the thread
constexpr uint32_t MATERIAL_CACHE_SIZE = 256;
constexpr uint32_t PAWN_CACHE_SIZE = 16384;

template <typename Entry>
struct EvalCache {
  Entry* entries;
  uint32_t size;
  uint32_t mask;
};
using MaterialCache = EvalCache<MaterialCacheEntry>;
using PawnCache = EvalCache<PawnCacheEntry>;

extern MaterialCache material_caches[EVAL_CACHE_SLOTS];
extern PawnCache pawn_caches[EVAL_CACHE_SLOTS];

// The entry of `key`, computed and stored on a miss. A check of 0 marks an empty slot, so a
// key whose check is 0 (the pawn key of every position without pawns) is computed each time,
// as is every entry of a thread without caches.
template <typename Entry, Entry (*COMPUTE)(const Board&)>
Entry eval_cache_probe(const EvalCache<Entry>& cache, uint64_t key, const Board& board) {
  const uint32_t check = static_cast<uint32_t>(key >> 32);
  if (check == 0 || cache.entries == nullptr) {
    Entry entry = COMPUTE(board);
    entry.key_check = check;
    return entry;
  }
  Entry& slot = cache.entries[static_cast<uint32_t>(key) & cache.mask];
  if (slot.key_check != check) {
    slot = COMPUTE(board);
    slot.key_check = check;
  }
  return slot;
}

// ---- Rank-mask and bit tables (8-bit rank sets, bit r-1 = rank r) ----------------------------
// Rank-indexed tables are [rank 0..9]; 0 and 9 read as empty so r-1 and r+1 need no test.
extern uint8_t rank_bit[10];
extern uint8_t ranks_behind[10];
extern uint8_t ranks_up_to[10];
extern uint8_t ranks_ahead[10];
extern uint8_t ranks_from[10];
extern uint8_t next_rank[10];
extern uint8_t next_two_ranks[10];
extern uint8_t next_three_ranks[10];
// [any 8-bit set]
extern uint8_t lowest_rank[256];   // 8 when empty
extern uint8_t highest_rank[256];  // 1 when empty
extern uint8_t bit_count[256];
extern uint8_t bits_reversed[256];
// [rank 1..8]: weight of a pawn's advance, 256 = on the seventh.
extern int pawn_rank_factor[9];

// ---- Piece tables -----------------------------------------------------------------------------
extern uint8_t attack_weight[4];  // [slider kind: knight, bishop, rook, queen]

// ---- Terms (each adds White's total minus Black's) ------------------------------------------
MaterialCacheEntry material_compute(const Board& board);
MaterialCacheEntry material_probe(int thread, const Board& board);
PawnCacheEntry pawn_compute(const Board& board);
PawnCacheEntry pawn_probe(int thread, const Board& board);

void pattern_terms(const Board& board, int& opening, int& endgame);
void passer_terms(const Board& board, const PawnCacheEntry& pawns, int& opening, int& endgame);
bool passer_outruns_king(int colour, const Board& board, Square square);
bool passer_escorted(const Board& board, int colour, Square square);

// Pieces is White's total minus Black's, king.opening the king terms' total (shelter and
// attack, opening only) and king.endgame its attack share.
void piece_and_king_terms(const Board& board, const MaterialCacheEntry& material, const PawnCacheEntry& pawns,
                          EvalPair& pieces, EvalPair& king);

void draw_scale_adjust(const Board& board, const MaterialCacheEntry& material, const PawnCacheEntry& pawns,
                       int scale[2]);
bool has_bishop_of_colour(const Board& board, int colour, Square square);
// King, bishop and knight against a lone king: the pull of the lone king towards a corner of
// the bishop's colour and of the kings together, White's view; 0 for any other class.
int mating_corner_term(const Board& board, uint8_t material_class);
// The drive of the classes that mate without a pawn (bishop and knight, queen against rook),
// White's view; 0 for any other class.
int mating_term(const Board& board, uint8_t material_class);
// Endings solved at run time (eval/kbnk.cpp, eval/kqkr.cpp, built through eval/solver.h).
// Distances are in plies, -1 where the strong side has no win or the solution is not ready;
// `near` tells a board from which the ending may come.
struct Solution;
extern Solution kbnk_solution, kqkr_solution;
// Bishop and knight: the distance to mate.
int kbnk_table_distance(const Board& board);
bool kbnk_near(const Board& board);
// A solved win at mate distance 0, inside the decided band at every distance and height.
constexpr int KBNK_SOLVED_SCORE = 20000;
static_assert(KBNK_SOLVED_SCORE - DECIDED_LOSS_PER_PLY * (66 + MAX_LINE) > SCORE_DECIDED);
// Queen against rook: the distance to the mate or to taking the rook safely.
int kqkr_table_distance(const Board& board);
bool kqkr_near(const Board& board);
// Below any queen against the lone king, so that the search takes the rook when it can; the
// longest distance is 62 plies.
constexpr int KQKR_SOLVED_SCORE = 700;
constexpr int KQKR_SOLVED_PER_PLY = 3;
// Squares of colour's pieces, its pawns, the other pieces and pawns, seen with colour
// moving up on files a-d. Returns the count.
int normalised_men(const Board& board, int colour, Square men[32]);

// ---- Driver -------------------------------------------------------------------------------------
// What one evaluation added, term by term (filled only when asked for).
struct EvalBreakdown {
  EvalPair material;
  EvalPair pst;
  EvalPair pawns;
  EvalPair tempo;
  EvalPair patterns;
  EvalPair passers;
  EvalPair pieces;
  EvalPair king;    // shelter and attack, opening only
  EvalPair mating;  // the corner pull of bishop and knight against the king, after the blend
  int king_attack;  // the attack share of king.opening
  int scale[2];     // after draw adjustments and opposite bishops
  int game_phase;
  int blended;      // before the scales
  int white_score;  // final, White's view
  int score;        // final, side to move's view
};

// The evaluation itself; with a breakdown it never takes the lazy exit.
int eval_run(int thread, const Board& board, int alpha, int beta, EvalBreakdown* breakdown);
