// Pieces (mobility, outposts, rook files, seventh rank, queen closeness, enemy half)
// and king safety (shelter, pawn storms, attackers of the king zone).
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "board/board.h"
#include "board/internal.h"
#include "eval/eval_internal.h"

uint8_t attack_weight[4];

namespace {

// Mobility: bonus per reachable square above a typical count.
constexpr int KNIGHT_MOBILITY_UNIT = 4, KNIGHT_MOBILITY_BASE = 4;
constexpr int BISHOP_MOBILITY_UNIT = 5, BISHOP_MOBILITY_BASE = 6;
constexpr EvalPair ROOK_MOBILITY_UNIT = {2, 4};
constexpr int ROOK_MOBILITY_BASE = 7;
constexpr EvalPair QUEEN_MOBILITY_UNIT = {2, 4};
constexpr int QUEEN_MOBILITY_BASE = 13;

constexpr EvalPair ROOK_FILE_OWN_PAWN = {-10, -10};
constexpr EvalPair ROOK_FILE_OPEN = {10, 10};
constexpr int ROOK_ON_KING_FILE = 20, ROOK_BESIDE_KING_FILE = 10;  // opening, king safety on
constexpr EvalPair ROOK_SEVENTH = {20, 40};
constexpr EvalPair QUEEN_SEVENTH = {10, 20};
constexpr int QUEEN_CLOSENESS_BASE = 10;

// [rank 1..8 as 0..7][file a..h], White's view, opening only.
constexpr int KNIGHT_OUTPOST[8][8] = {
    {0, 0, 0, 0, 0, 0, 0, 0},   {0, 0, 0, 0, 0, 0, 0, 0},   {2, 2, 5, 5, 5, 5, 2, 2},
    {3, 3, 6, 10, 10, 6, 3, 3}, {3, 4, 7, 10, 10, 7, 4, 3}, {3, 5, 7, 7, 7, 7, 5, 3},
    {2, 3, 3, 3, 3, 3, 3, 2},   {0, 0, 0, 0, 0, 0, 0, 0},
};

// [pieces in the enemy half, 0..15]
constexpr int ENEMY_HALF_SCALE[16] = {0, 2, 5, 8, 12, 15, 20, 20, 20, 20, 20, 20, 20, 20, 20, 20};
// [attackers of the king zone, 0..15]: one attacker alone costs nothing.
constexpr int KING_ATTACK_SCALE[16] = {0,   0,   128, 192, 224, 240, 248, 252,
                                       254, 255, 256, 256, 256, 256, 256, 256};
constexpr int KING_ATTACK_UNIT = 20;

constexpr int SHELTER_EMPTY_TOTAL = 11;                         // a perfect shelter still costs a little
constexpr int STORM_VALUE[9] = {0, 0, 0, 0, 10, 20, 30, 0, 0};  // [enemy's relative rank]

// ---- Square sets for mobility ------------------------------------------------------------------
// The board layer's square sets answer the mobility walks without a branch per square; each
// count equals the walk's: the empty squares of a line plus its first man when he is an enemy.

// What king_zone_reach is built from.
SquareSet king_zone_sets[64];  // [64-index of the king]: the squares at most two steps away
constexpr int STEP_OFFSET = 17;
int8_t ray_of_step[2 * STEP_OFFSET + 1];  // [line step + 17]
// [64-index of the king][slider kind][64-index of the man]: a man reaches the king's zone
// when his reach meets this set. A line mover counts only the zone squares of the king's
// listed steps from him; a knight only the squares his listed steps land on.
SquareSet king_zone_reach[64][4][64];

int8_t knight_outpost[2][64];        // [colour][64-index]: KNIGHT_OUTPOST from that side
int8_t queen_closeness[DELTA_SIZE];  // [enemy king - queen + DELTA_OFFSET]
// [own pawns of a file at or above the king's rank]: the first one's cost, 36 when none.
uint8_t shelter_file_cost[256];
// [enemy pawns of a file]: the storm of the most advanced one.
uint8_t storm_file_cost[256];

// The enemy men whose reach meets the zone of x's king, and their attack weight.
struct ZoneAttack {
  int attackers;
  int weight;
};

// The men of both colours and the squares each colour's pawns strike.
struct Occupancy {
  SquareSet men[2];
  SquareSet all;
  SquareSet pawn_strikes[2];
};

void occupancy_fill(const Board& board, Occupancy& occupancy) {
  const CellSets sets = cell_sets<true>(board);
  occupancy.men[WHITE] = sets.men[WHITE];
  occupancy.men[BLACK] = sets.men[BLACK];
  occupancy.all = sets.men[WHITE] | sets.men[BLACK];
  occupancy.pawn_strikes[WHITE] = pawn_strikes_of(WHITE, sets.pawns[WHITE]);
  occupancy.pawn_strikes[BLACK] = pawn_strikes_of(BLACK, sets.pawns[BLACK]);
}

// Squares of a line mover's reach that are empty or hold an enemy.
int reach_mobility(const Occupancy& occupancy, int x, SquareSet reach) {
  return square_count(reach & ~occupancy.men[x]);
}

void knight_term(const Board& board, const Occupancy& occupancy, int x, Square sq, SquareSet reach,
                 EvalPair& score) {
  const SquareSet targets = reach & ~occupancy.men[x] & ~occupancy.pawn_strikes[x ^ 1];
  const int mobility = KNIGHT_MOBILITY_UNIT * (square_count(targets) - KNIGHT_MOBILITY_BASE);
  score.opening += mobility;
  score.endgame += mobility;
  const int outpost = knight_outpost[x][index_of_square[sq]];
  if (outpost == 0) return;
  const Square behind = sq - pawn_step[x];
  const int own_pawn = pawn_of_side[x];
  const int defenders = (board.cells[behind - 1] == own_pawn) + (board.cells[behind + 1] == own_pawn);
  score.opening += outpost * defenders;
}

// On x's seventh with enemy pawns still at home or the enemy king shut in on the eighth.
bool seventh_rank_matters(const Board& board, const PawnCacheEntry& pawns, int x, Square sq) {
  if (square_relative_rank(sq, x) != 10) return false;
  const Square enemy_king = board.piece_list[x ^ 1][0];
  return (pawns.rank2_pawn[x ^ 1] & 1) || square_relative_rank(enemy_king, x) == 11;
}

void rook_term(const Board& board, const MaterialCacheEntry& material, const PawnCacheEntry& pawns,
               const Occupancy& occupancy, int x, Square sq, SquareSet reach, EvalPair& score) {
  const int count = reach_mobility(occupancy, x, reach);
  score.opening += ROOK_MOBILITY_UNIT.opening * (count - ROOK_MOBILITY_BASE);
  score.endgame += ROOK_MOBILITY_UNIT.endgame * (count - ROOK_MOBILITY_BASE);
  const int col = square_file(sq);
  if (board.pawn_files[x][col]) {
    score.opening += ROOK_FILE_OWN_PAWN.opening;
    score.endgame += ROOK_FILE_OWN_PAWN.endgame;
  } else {
    if (!board.pawn_files[x ^ 1][col]) {
      score.opening += ROOK_FILE_OPEN.opening;
      score.endgame += ROOK_FILE_OPEN.endgame;
    }
    if (material.side_flags[x ^ 1] & SIDE_FLAG_KING_SAFETY) {
      const int king_col = square_file(board.piece_list[x ^ 1][0]);
      if (king_col == col)
        score.opening += ROOK_ON_KING_FILE;
      else if (std::abs(king_col - col) == 1)
        score.opening += ROOK_BESIDE_KING_FILE;
    }
  }
  if (seventh_rank_matters(board, pawns, x, sq)) {
    score.opening += ROOK_SEVENTH.opening;
    score.endgame += ROOK_SEVENTH.endgame;
  }
}

void queen_term(const Board& board, const PawnCacheEntry& pawns, const Occupancy& occupancy, int x, Square sq,
                SquareSet reach, EvalPair& score) {
  const int count = reach_mobility(occupancy, x, reach);
  score.opening += QUEEN_MOBILITY_UNIT.opening * (count - QUEEN_MOBILITY_BASE);
  score.endgame += QUEEN_MOBILITY_UNIT.endgame * (count - QUEEN_MOBILITY_BASE);
  const int closeness = queen_closeness[board.piece_list[x ^ 1][0] - sq + DELTA_OFFSET];
  score.opening += closeness;
  score.endgame += closeness;
  if (seventh_rank_matters(board, pawns, x, sq)) {
    score.opening += QUEEN_SEVENTH.opening;
    score.endgame += QUEEN_SEVENTH.endgame;
  }
}

// Also counts x's men that reach the zone of the enemy king.
EvalPair pieces_of_side(const Board& board, const MaterialCacheEntry& material, const PawnCacheEntry& pawns,
                        const Occupancy& occupancy, int x, ZoneAttack& zone_attack) {
  EvalPair score = {0, 0};
  int in_enemy_half = 0, units = 0;
  const SquareSet(*zone_reach)[64] = king_zone_reach[index_of_square[board.piece_list[x ^ 1][0]]];
  zone_attack = {0, 0};
  for (const uint8_t* p = board.piece_list[x] + 1; *p; p++) {
    const Square sq = *p;
    const int index = index_of_square[sq];
    const int slider = slider_kind_of_piece[board.cells[sq]];
    SquareSet reach;
    if (slider == 0) {
      reach = knight_squares[index];
      knight_term(board, occupancy, x, sq, reach, score);
    } else if (slider == 1) {
      reach = diagonal_reach(index, occupancy.all);
      const int mobility =
          BISHOP_MOBILITY_UNIT * (reach_mobility(occupancy, x, reach) - BISHOP_MOBILITY_BASE);
      score.opening += mobility;
      score.endgame += mobility;
    } else if (slider == 2) {
      reach = straight_reach(index, occupancy.all);
      rook_term(board, material, pawns, occupancy, x, sq, reach, score);
    } else {
      reach = straight_reach(index, occupancy.all) | diagonal_reach(index, occupancy.all);
      queen_term(board, pawns, occupancy, x, sq, reach, score);
    }
    if (reach & zone_reach[slider][index]) {
      zone_attack.attackers++;
      zone_attack.weight += attack_weight[slider];
    }
    if (square_relative_rank(sq, x) >= 8) {
      in_enemy_half++;
      units += attack_weight[slider];
    }
  }
  score.opening += ENEMY_HALF_SCALE[std::min(in_enemy_half, 15)] * units;
  return score;
}

// ---- King safety ---------------------------------------------------------------------------

// Cost of the first own pawn on file column col at or above relative rank `rank`.
int file_penalty(const Board& board, int x, int col, int rank) {
  return shelter_file_cost[board.pawn_files[x][col] & ranks_from[rank]];
}

int shelter(const Board& board, int x, int col, int rank) {
  int total = 2 * file_penalty(board, x, col, rank);
  if (col > 4) total += file_penalty(board, x, col - 1, rank);
  if (col < 11) total += file_penalty(board, x, col + 1, rank);
  return total == 0 ? SHELTER_EMPTY_TOTAL : total;
}

// The file columns beside a and h hold no pawns, so they add no storm.
int storm3(const Board& board, int x, int col) {
  const int32_t* enemy_files = board.pawn_files[x ^ 1];
  return storm_file_cost[enemy_files[col - 1]] + storm_file_cost[enemy_files[col]] +
         storm_file_cost[enemy_files[col + 1]];
}

constexpr int G_FILE = 10, B_FILE = 5;  // file columns of the castled king squares

int shelter_penalty(const Board& board, int x) {
  const Square king = board.piece_list[x][0];
  const int col = square_file(king);
  const int storm_here = storm3(board, x, col);
  const int a = shelter(board, x, col, square_relative_rank(king, x) - 3) + storm_here;
  int b = a;
  const int short_right = x == WHITE ? CASTLE_WHITE_SHORT : CASTLE_BLACK_SHORT;
  const int long_right = x == WHITE ? CASTLE_WHITE_LONG : CASTLE_BLACK_LONG;
  if (board.castle_rights & short_right)
    b = std::min(b, shelter(board, x, G_FILE, 1) + storm3(board, x, G_FILE));
  if (board.castle_rights & long_right)
    b = std::min(b, shelter(board, x, B_FILE, 1) + storm3(board, x, B_FILE));
  return (a + b) / 2 + storm_here;
}

int attack_penalty(const ZoneAttack& zone_attack) {
  return KING_ATTACK_UNIT * zone_attack.weight * KING_ATTACK_SCALE[std::min(zone_attack.attackers, 15)] / 256;
}

EvalPair piece_terms_of(const Board& board, const MaterialCacheEntry& material, const PawnCacheEntry& pawns,
                        const Occupancy& occupancy, ZoneAttack zone_attack[2]) {
  const EvalPair white = pieces_of_side(board, material, pawns, occupancy, WHITE, zone_attack[BLACK]);
  const EvalPair black = pieces_of_side(board, material, pawns, occupancy, BLACK, zone_attack[WHITE]);
  return {white.opening - black.opening, white.endgame - black.endgame};
}

// The king terms' opening total and its attack share.
EvalPair king_terms_of(const Board& board, const MaterialCacheEntry& material,
                       const ZoneAttack zone_attack[2]) {
  int opening = 0, attack = 0;
  for (int x = WHITE; x <= BLACK; x++) {
    if (!(material.side_flags[x] & SIDE_FLAG_KING_SAFETY)) continue;
    const int sign = x == WHITE ? 1 : -1;
    const int attacked = attack_penalty(zone_attack[x]);
    opening -= sign * (shelter_penalty(board, x) + attacked);
    attack -= sign * attacked;
  }
  return {opening, attack};
}

// The squares of king_zone_reach: a line mover's listed rays within the zone, a knight's
// listed landing squares on the board.
SquareSet zone_reach_squares(int slider, int index, int king) {
  const Square from = square_of_index[index];
  SquareSet squares = 0;
  for (const int8_t* steps = king_zone_steps[slider][square_of_index[king] - from + DELTA_OFFSET]; *steps;
       steps++) {
    if (slider == 0) {
      if (square_is_real(from + *steps)) squares |= square_bit(index_of_square[from + *steps]);
    } else {
      squares |= ray_squares[ray_of_step[*steps + STEP_OFFSET]][index] & king_zone_sets[king];
    }
  }
  return squares;
}

}  // namespace

void piece_tables_init() {
  for (int index = 0; index < 64; index++) {
    const Square from = square_of_index[index];
    SquareSet zone = 0;
    for (int other = 0; other < 64; other++)
      if (square_distance(from, square_of_index[other]) <= 2) zone |= square_bit(other);
    king_zone_sets[index] = zone;
  }
  for (int ray = 0; ray < RAY_COUNT; ray++)
    ray_of_step[RAY_STEPS[ray] + STEP_OFFSET] = static_cast<int8_t>(ray);
  for (int king = 0; king < 64; king++)
    for (int slider = 0; slider < 4; slider++)
      for (int index = 0; index < 64; index++)
        king_zone_reach[king][slider][index] = zone_reach_squares(slider, index, king);
  for (int index = 0; index < 64; index++) {
    const Square sq = square_of_index[index];
    for (int x = WHITE; x <= BLACK; x++)
      knight_outpost[x][index] =
          static_cast<int8_t>(KNIGHT_OUTPOST[square_relative_rank(sq, x) - 4][square_file(sq) - 4]);
  }
  for (int df = -7; df <= 7; df++)
    for (int dr = -7; dr <= 7; dr++)
      queen_closeness[16 * dr + df + DELTA_OFFSET] =
          static_cast<int8_t>(QUEEN_CLOSENESS_BASE - (std::abs(df) + std::abs(dr)));
  for (int m = 0; m < 256; m++) {
    const int distance = 8 - lowest_rank[m];
    shelter_file_cost[m] = static_cast<uint8_t>(36 - distance * distance);
    storm_file_cost[m] = static_cast<uint8_t>(m ? STORM_VALUE[highest_rank[m]] : 0);
  }
  attack_weight[0] = 1;  // knight
  attack_weight[1] = 1;  // bishop
  attack_weight[2] = 2;  // rook
  attack_weight[3] = 4;  // queen
}

void piece_and_king_terms(const Board& board, const MaterialCacheEntry& material, const PawnCacheEntry& pawns,
                          EvalPair& pieces, EvalPair& king) {
  Occupancy occupancy;
  occupancy_fill(board, occupancy);
  ZoneAttack zone_attack[2];
  pieces = piece_terms_of(board, material, pawns, occupancy, zone_attack);
  king = king_terms_of(board, material, zone_attack);
}
