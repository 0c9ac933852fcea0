// Pawn structure: doubled, isolated, backward and candidate pawns, attacked squares,
// passed-pawn files and lone-file facts, with the per-thread pawn cache and the rank masks.
#include "board/board.h"
#include "board/internal.h"
#include "eval/eval_internal.h"

uint8_t rank_bit[10];
uint8_t ranks_behind[10];
uint8_t ranks_up_to[10];
uint8_t ranks_ahead[10];
uint8_t ranks_from[10];
uint8_t next_rank[10];
uint8_t next_two_ranks[10];
uint8_t next_three_ranks[10];
uint8_t lowest_rank[256];
uint8_t highest_rank[256];
uint8_t bit_count[256];
uint8_t bits_reversed[256];
int pawn_rank_factor[9];

namespace {

constexpr EvalPair DOUBLED = {-10, -20};
constexpr EvalPair ISOLATED_OPEN = {-20, -20};
constexpr EvalPair ISOLATED = {-10, -20};
constexpr EvalPair BACKWARD_OPEN = {-16, -10};
constexpr EvalPair BACKWARD = {-8, -10};
constexpr EvalPair CANDIDATE_BASE = {5, 10};
constexpr EvalPair CANDIDATE_SCALE = {50, 100};  // times the rank factor / 256

// [rank 1..8 as 0..7][file a..h], White's view; Black reads its own relative rank.
constexpr int PAWN_TARGET[8][8] = {
    {0, 0, 0, 0, 0, 0, 0, 0},       {0, 0, 0, 0, 0, 0, 0, 0},     {1, 2, 3, 3, 3, 3, 2, 1},
    {2, 4, 5, 7, 7, 5, 4, 2},       {3, 5, 6, 10, 10, 6, 5, 3},   {5, 10, 15, 20, 20, 15, 10, 5},
    {5, 10, 15, 25, 25, 15, 10, 5}, {5, 5, 10, 15, 15, 10, 5, 5},
};

// [square also struck by the enemy][64-index seen from the pawns' side]: PAWN_TARGET,
// halved (rounding up) on a square the enemy also strikes.
int8_t pawn_target_value[2][64];

// [rank 1..8]
constexpr int RANK_FACTOR[9] = {0, 0, 0, 0, 26, 77, 154, 256, 0};

uint8_t set_of_ranks(int first, int last) {
  int m = 0;
  for (int r = first; r <= last; r++)
    if (r >= 1 && r <= 8) m |= 1 << (r - 1);
  return static_cast<uint8_t>(m);
}

// Both colours' masks of each file column, the enemy's turned into x's rank order. Only
// the columns of files a-h and the two beside them are read.
constexpr int FIRST_MASK_COLUMN = 3, LAST_MASK_COLUMN = 12;
struct FileMasks {
  const int32_t* own;
  int opp[16];
};

void file_masks_fill(const Board& board, int x, FileMasks& m) {
  m.own = board.pawn_files[x];
  for (int col = FIRST_MASK_COLUMN; col <= LAST_MASK_COLUMN; col++)
    m.opp[col] = bits_reversed[board.pawn_files[x ^ 1][col] & 0xFF];
}

// Backward: the pawn has no neighbour level with or behind it and cannot safely join one.
bool pawn_is_backward(int rank, int col, const FileMasks& m) {
  const int neighbours = m.own[col - 1] | m.own[col + 1];
  if (neighbours & ranks_up_to[rank]) return false;
  const int enemy_sides = m.opp[col - 1] | m.opp[col + 1];
  const int front = m.own[col] | m.opp[col];
  if (neighbours & next_rank[rank]) return (enemy_sides & next_two_ranks[rank]) || (front & next_rank[rank]);
  if (rank == 2 && (neighbours & rank_bit[4]))
    return (enemy_sides & next_three_ranks[2]) || (front & next_two_ranks[2]);
  return true;
}

bool pawn_is_candidate(int rank, int col, const FileMasks& m) {
  const int left = m.own[col - 1], right = m.own[col + 1];
  const int enemy_left = m.opp[col - 1], enemy_right = m.opp[col + 1];
  const int s1 = bit_count[left & ranks_up_to[rank]] + bit_count[right & ranks_up_to[rank]];
  const int e1 = bit_count[enemy_left & ranks_ahead[rank]] + bit_count[enemy_right & ranks_ahead[rank]];
  const int s2 = bit_count[left & rank_bit[rank - 1]] + bit_count[right & rank_bit[rank - 1]];
  const int e2 = bit_count[enemy_left & next_rank[rank]] + bit_count[enemy_right & next_rank[rank]];
  return s1 - e1 >= 0 && s2 - e2 >= 0;
}

// Square sets seen from one colour (`colour_view`): that colour's pawns move up, rank 1 is
// its own first rank. The terms are counted over sets rather than pawn by pawn, since
// which pawn is doubled, isolated or passed is hard for a branch to foresee.
SquareSet colour_view(int x, SquareSet set) { return x == WHITE ? set : __builtin_bswap64(set); }
SquareSet fill_up(SquareSet set) {
  set |= set << 8;
  set |= set << 16;
  return set | set << 32;
}
SquareSet fill_down(SquareSet set) {
  set |= set >> 8;
  set |= set >> 16;
  return set | set >> 32;
}
SquareSet squares_ahead(SquareSet set) { return fill_up(set << 8); }
SquareSet squares_behind(SquareSet set) { return fill_down(set >> 8); }
SquareSet beside_files(SquareSet set) { return ((set & ~FILE_A_SET) >> 1) | ((set & ~FILE_H_SET) << 1); }
int file_byte(SquareSet set) { return static_cast<int>(fill_down(set) & 0xFF); }

void pair_add(EvalPair& score, const EvalPair& amount, int count) {
  score.opening += amount.opening * count;
  score.endgame += amount.endgame * count;
}

// Target value of the squares the pawns attack, one strike per pawn and square; a square
// the enemy also covers counts half.
int pawn_attack_value(SquareSet own, SquareSet enemy_strikes) {
  int total = 0;
  for (SquareSet targets = (own & ~FILE_A_SET) << 7; targets; targets &= targets - 1) {
    const int target = lowest_index(targets);
    total += pawn_target_value[(enemy_strikes >> target) & 1][target];
  }
  for (SquareSet targets = (own & ~FILE_H_SET) << 9; targets; targets &= targets - 1) {
    const int target = lowest_index(targets);
    total += pawn_target_value[(enemy_strikes >> target) & 1][target];
  }
  return total;
}

// Scores x's pawns; returns the set of files (bit = column) that hold them.
int pawn_side_compute(const CellSets& sets, int x, const FileMasks& m, EvalPair& score, PawnCacheEntry& e) {
  const SquareSet own = colour_view(x, sets.pawns[x]);
  const SquareSet enemy = colour_view(x, sets.pawns[x ^ 1]);
  const SquareSet enemy_strikes = pawn_strikes_of(BLACK, enemy);  // the enemy moves down in this view

  const SquareSet doubled = own & squares_ahead(own);
  const SquareSet isolated = own & ~beside_files(fill_up(fill_down(own)));
  const SquareSet open = own & ~squares_behind(own | enemy);
  const SquareSet passed = open & ~squares_behind(beside_files(enemy));
  if (own & 0xFF00) e.rank2_pawn[x] |= 1;
  e.passed_files[x] = static_cast<uint8_t>(file_byte(passed));

  pair_add(score, DOUBLED, square_count(doubled));
  pair_add(score, ISOLATED_OPEN, square_count(isolated & open));
  pair_add(score, ISOLATED, square_count(isolated & ~open));
  // Backward needs a neighbour file's pawn, and none level with it or behind it.
  for (SquareSet set = own & ~isolated & ~fill_up(beside_files(own)); set; set &= set - 1) {
    const int index = lowest_index(set);
    if (pawn_is_backward((index >> 3) + 1, (index & 7) + 4, m))
      pair_add(score, (open >> index) & 1 ? BACKWARD_OPEN : BACKWARD, 1);
  }
  for (SquareSet set = open & ~passed; set; set &= set - 1) {
    const int index = lowest_index(set);
    const int rank = (index >> 3) + 1;
    if (!pawn_is_candidate(rank, (index & 7) + 4, m)) continue;
    const int factor = pawn_rank_factor[rank];
    score.opening += (factor * CANDIDATE_SCALE.opening + 128) / 256 + CANDIDATE_BASE.opening;
    score.endgame += (factor * CANDIDATE_SCALE.endgame + 128) / 256 + CANDIDATE_BASE.endgame;
  }
  score.opening += pawn_attack_value(own, enemy_strikes);
  return file_byte(own) << 4;
}

// The leading pawn of a side whose pawns all stand on one file, when no enemy pawn
// on a neighbouring file can meet the rearmost of them.
uint8_t lone_file_square_of(int files, const FileMasks& m) {
  if (files == 0 || (files & (files - 1)) != 0) return 0;
  int col = 0;
  while (!(files & (1 << col))) col++;
  const int rearmost = lowest_rank[m.own[col]];
  const int leading = highest_rank[m.own[col]];
  if ((m.opp[col - 1] | m.opp[col + 1]) & ranks_ahead[rearmost]) return 0;
  return static_cast<uint8_t>(((leading + 3) << 4) | col);
}

}  // namespace

void pawn_masks_init() {
  for (int r = 0; r < 10; r++) {
    rank_bit[r] = set_of_ranks(r, r);
    ranks_behind[r] = set_of_ranks(1, r - 1);
    ranks_up_to[r] = set_of_ranks(1, r);
    ranks_ahead[r] = set_of_ranks(r + 1, 8);
    ranks_from[r] = set_of_ranks(r, 8);
    next_rank[r] = set_of_ranks(r + 1, r + 1);
    next_two_ranks[r] = set_of_ranks(r + 1, r + 2);
    next_three_ranks[r] = set_of_ranks(r + 1, r + 3);
  }
  for (int index = 0; index < 64; index++) {
    const int v = PAWN_TARGET[index >> 3][index & 7];
    pawn_target_value[0][index] = static_cast<int8_t>(v);
    pawn_target_value[1][index] = static_cast<int8_t>((v + 1) / 2);
  }
  for (int m = 0; m < 256; m++) {
    int low = 8, high = 1, count = 0, reversed = 0;
    for (int k = 7; k >= 0; k--) {
      if (!(m & (1 << k))) continue;
      if (count == 0) high = k + 1;
      low = k + 1;
      count++;
      reversed |= 1 << (7 - k);
    }
    lowest_rank[m] = static_cast<uint8_t>(low);
    highest_rank[m] = static_cast<uint8_t>(high);
    bit_count[m] = static_cast<uint8_t>(count);
    bits_reversed[m] = static_cast<uint8_t>(reversed);
  }
}

// Only the factor table: the cache records keep what eval_caches_init has given them,
// so a second first-use initialisation finds its caches again.
void pawn_rank_factor_init() {
  for (int r = 0; r < 9; r++) pawn_rank_factor[r] = RANK_FACTOR[r];
}

PawnCacheEntry pawn_compute(const Board& board) {
  PawnCacheEntry e{};
  EvalPair score[2] = {{0, 0}, {0, 0}};
  FileMasks masks[2];
  int files[2] = {0, 0};
  const CellSets sets = cell_sets<true>(board);
  for (int x = WHITE; x <= BLACK; x++) {
    if (board.pawn_count[x] == 0) continue;
    file_masks_fill(board, x, masks[x]);
    files[x] = pawn_side_compute(sets, x, masks[x], score[x], e);
  }
  for (int x = WHITE; x <= BLACK; x++)
    if (files[x]) e.lone_file_square[x] = lone_file_square_of(files[x], masks[x]);
  e.score_opening = static_cast<int16_t>(score[WHITE].opening - score[BLACK].opening);
  e.score_endgame = static_cast<int16_t>(score[WHITE].endgame - score[BLACK].endgame);
  return e;
}

PawnCacheEntry pawn_probe(int thread, const Board& board) {
  return eval_cache_probe<PawnCacheEntry, pawn_compute>(pawn_caches[thread], board.key_pawns, board);
}
