// Pieces (mobility, outposts, rook files, seventh rank, queen closeness, enemy half)
// and king safety (shelter, pawn storms, attackers of the king zone).
#include <algorithm>
#include <cstdlib>

#include "board/board.h"
#include "eval/eval_internal.h"

uint8_t mobility_target[2][256];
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

constexpr int BISHOP_STEPS[4] = {-17, -15, 15, 17};
constexpr int ROOK_STEPS[4] = {-16, -1, 1, 16};
constexpr int KNIGHT_JUMPS[8] = {-33, -31, -18, -14, 14, 18, 31, 33};

bool enemy_pawn_attacks(const Board& board, int x, Square square) {
  const int enemy_pawn = pawn_of_side[x ^ 1];
  const Square behind = square + pawn_step[x];
  return board.cells[behind - 1] == enemy_pawn || board.cells[behind + 1] == enemy_pawn;
}

// Empty squares along one line plus the first occupied one when it is an enemy.
int line_mobility(const Board& board, int x, Square from, int step) {
  int count = 0;
  Square sq = from + step;
  while (board.cells[sq] == EMPTY) {
    count++;
    sq += step;
  }
  return count + mobility_target[x][board.cells[sq]];
}

int lines_mobility(const Board& board, int x, Square from, const int (&steps)[4]) {
  int count = 0;
  for (int step : steps) count += line_mobility(board, x, from, step);
  return count;
}

void knight_term(const Board& board, int x, Square sq, EvalPair& score) {
  int count = 0;
  for (int jump : KNIGHT_JUMPS) {
    const Square target = sq + jump;
    if (mobility_target[x][board.cells[target]] && !enemy_pawn_attacks(board, x, target)) count++;
  }
  const int mobility = KNIGHT_MOBILITY_UNIT * (count - KNIGHT_MOBILITY_BASE);
  score.opening += mobility;
  score.endgame += mobility;
  const Square behind = sq - pawn_step[x];
  const int own_pawn = pawn_of_side[x];
  const int defenders = (board.cells[behind - 1] == own_pawn) + (board.cells[behind + 1] == own_pawn);
  score.opening += KNIGHT_OUTPOST[square_relative_rank(sq, x) - 4][square_file(sq) - 4] * defenders;
}

// On x's seventh with enemy pawns still at home or the enemy king shut in on the eighth.
bool seventh_rank_matters(const Board& board, const PawnCacheEntry& pawns, int x, Square sq) {
  if (square_relative_rank(sq, x) != 10) return false;
  const Square enemy_king = board.piece_list[x ^ 1][0];
  return (pawns.rank2_pawn[x ^ 1] & 1) || square_relative_rank(enemy_king, x) == 11;
}

void rook_term(const Board& board, const MaterialCacheEntry& material, const PawnCacheEntry& pawns, int x,
               Square sq, EvalPair& score) {
  const int count = lines_mobility(board, x, sq, ROOK_STEPS);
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

void queen_term(const Board& board, const PawnCacheEntry& pawns, int x, Square sq, EvalPair& score) {
  const int count = lines_mobility(board, x, sq, ROOK_STEPS) + lines_mobility(board, x, sq, BISHOP_STEPS);
  score.opening += QUEEN_MOBILITY_UNIT.opening * (count - QUEEN_MOBILITY_BASE);
  score.endgame += QUEEN_MOBILITY_UNIT.endgame * (count - QUEEN_MOBILITY_BASE);
  const Square enemy_king = board.piece_list[x ^ 1][0];
  const int closeness = QUEEN_CLOSENESS_BASE - (std::abs(square_file(enemy_king) - square_file(sq)) +
                                                std::abs(square_rank(enemy_king) - square_rank(sq)));
  score.opening += closeness;
  score.endgame += closeness;
  if (seventh_rank_matters(board, pawns, x, sq)) {
    score.opening += QUEEN_SEVENTH.opening;
    score.endgame += QUEEN_SEVENTH.endgame;
  }
}

EvalPair pieces_of_side(const Board& board, const MaterialCacheEntry& material, const PawnCacheEntry& pawns,
                        int x) {
  EvalPair score = {0, 0};
  int in_enemy_half = 0, units = 0;
  for (const uint8_t* p = board.piece_list[x] + 1; *p; p++) {
    const Square sq = *p;
    const int code = board.cells[sq];
    const int kind = slider_kind_of_piece[code];
    if (kind == 0)
      knight_term(board, x, sq, score);
    else if (kind == 1) {
      const int mobility =
          BISHOP_MOBILITY_UNIT * (lines_mobility(board, x, sq, BISHOP_STEPS) - BISHOP_MOBILITY_BASE);
      score.opening += mobility;
      score.endgame += mobility;
    } else if (kind == 2)
      rook_term(board, material, pawns, x, sq, score);
    else
      queen_term(board, pawns, x, sq, score);
    if (square_relative_rank(sq, x) >= 8) {
      in_enemy_half++;
      units += attack_weight[kind];
    }
  }
  score.opening += ENEMY_HALF_SCALE[std::min(in_enemy_half, 15)] * units;
  return score;
}

// ---- King safety ---------------------------------------------------------------------------

// Cost of the first own pawn on file column col at or above relative rank `rank`.
int file_penalty(const Board& board, int x, int col, int rank) {
  const int p = lowest_rank[board.pawn_files[x][col] & ranks_from[rank]];
  return 36 - (8 - p) * (8 - p);
}

int shelter(const Board& board, int x, int col, int rank) {
  int total = 2 * file_penalty(board, x, col, rank);
  if (col > 4) total += file_penalty(board, x, col - 1, rank);
  if (col < 11) total += file_penalty(board, x, col + 1, rank);
  return total == 0 ? SHELTER_EMPTY_TOTAL : total;
}

int storm(const Board& board, int x, int col) {
  const int enemy_files = board.pawn_files[x ^ 1][col];
  return enemy_files ? STORM_VALUE[highest_rank[enemy_files]] : 0;
}

int storm3(const Board& board, int x, int col) {
  int total = storm(board, x, col);
  if (col > 4) total += storm(board, x, col - 1);
  if (col < 11) total += storm(board, x, col + 1);
  return total;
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

// Whether the enemy man on `from` reaches the zone around `king` by one of its listed steps.
bool attacks_king_zone(const Board& board, Square from, int kind, Square king) {
  const int8_t* steps = king_zone_steps[kind][king - from + DELTA_OFFSET];
  for (; *steps; steps++) {
    const int step = *steps;
    if (kind == 0) {
      if (square_is_real(from + step)) return true;
      continue;
    }
    for (Square sq = from + step; board.cells[sq] != OFFBOARD; sq += step) {
      if (square_distance(sq, king) <= 2) return true;
      if (board.cells[sq] != EMPTY) break;
    }
  }
  return false;
}

int attack_penalty(const Board& board, int x) {
  const Square king = board.piece_list[x][0];
  int attackers = 0, weight = 0;
  for (const uint8_t* p = board.piece_list[x ^ 1] + 1; *p; p++) {
    const int kind = slider_kind_of_piece[board.cells[*p]];
    if (attacks_king_zone(board, *p, kind, king)) {
      attackers++;
      weight += attack_weight[kind];
    }
  }
  return KING_ATTACK_UNIT * weight * KING_ATTACK_SCALE[std::min(attackers, 15)] / 256;
}

}  // namespace

void piece_tables_init() {
  for (int x = WHITE; x <= BLACK; x++)
    for (int code = 0; code < 256; code++) {
      const bool enemy = (code & side_flag(x ^ 1)) != 0 && code != OFFBOARD;
      mobility_target[x][code] = (code == EMPTY || enemy) ? 1 : 0;
    }
  attack_weight[0] = 1;  // knight
  attack_weight[1] = 1;  // bishop
  attack_weight[2] = 2;  // rook
  attack_weight[3] = 4;  // queen
}

void piece_terms(const Board& board, const MaterialCacheEntry& material, const PawnCacheEntry& pawns,
                 int& opening, int& endgame) {
  const EvalPair white = pieces_of_side(board, material, pawns, WHITE);
  const EvalPair black = pieces_of_side(board, material, pawns, BLACK);
  opening += white.opening - black.opening;
  endgame += white.endgame - black.endgame;
}

void king_terms(const Board& board, const MaterialCacheEntry& material, int& opening, int* attack_opening) {
  int attack = 0;
  for (int x = WHITE; x <= BLACK; x++) {
    if (!(material.side_flags[x] & SIDE_FLAG_KING_SAFETY)) continue;
    const int sign = x == WHITE ? 1 : -1;
    const int attacked = attack_penalty(board, x);
    opening -= sign * (shelter_penalty(board, x) + attacked);
    attack -= sign * attacked;
  }
  if (attack_opening) *attack_opening += attack;
}
