// Piece-square tables: an opening and an endgame value for every piece kind on every
// square, built from small per-file and per-rank profiles.
#include "eval/pst.h"

#include <cstring>

// Builds the table in two passes: pst_build computes the White kinds from the profiles through
// pst_set, then derives the Black kinds from the finished White ones. The profiles hold small
// integers, and the weights are applied where they are summed. Until pst_build has run, every
// entry is zero.
int16_t pst_table[KIND_COUNT][64][2];

namespace {

// [file or rank 0..7]
constexpr int PAWN_FILE[8] = {-3, -1, 0, 1, 1, 0, -1, -3};
constexpr int KNIGHT_LINE[8] = {-4, -2, 0, 1, 1, 0, -2, -4};
constexpr int KNIGHT_RANK[8] = {-2, -1, 0, 1, 2, 3, 2, 1};
constexpr int BISHOP_LINE[8] = {-3, -1, 0, 1, 1, 0, -1, -3};
constexpr int ROOK_FILE[8] = {-2, -1, 0, 1, 1, 0, -1, -2};
constexpr int QUEEN_LINE[8] = {-3, -1, 0, 1, 1, 0, -1, -3};
constexpr int KING_LINE[8] = {-3, -1, 0, 1, 1, 0, -1, -3};
constexpr int KING_FILE[8] = {3, 4, 2, 0, 0, 2, 4, 3};
constexpr int KING_RANK[8] = {1, 0, -2, -3, -4, -5, -6, -7};

constexpr int KNIGHT_CORNER_PENALTY = -100;  // a8 and h8, opening only
constexpr int BISHOP_BACK_RANK = -10;
constexpr int BISHOP_LONG_DIAGONAL = 4;
constexpr int QUEEN_BACK_RANK = -5;

void pst_set(int kind, int f, int r, int opening, int endgame) {
  pst_table[kind][8 * r + f][0] = static_cast<int16_t>(opening);
  pst_table[kind][8 * r + f][1] = static_cast<int16_t>(endgame);
}

}  // namespace

void pst_build() {
  std::memset(pst_table, 0, sizeof pst_table);
  for (int r = 0; r < 8; ++r) {
    for (int f = 0; f < 8; ++f) {
      pst_set(KIND_WHITE_PAWN, f, r, 5 * PAWN_FILE[f], 0);

      const int centre = 5 * (KNIGHT_LINE[f] + KNIGHT_LINE[r]);
      int knight = centre + 5 * KNIGHT_RANK[r];
      // On a8 the opening value is -40 + 5 - 100 = -135, while the endgame keeps the plain centre
      // value, -40.
      if (r == 7 && (f == 0 || f == 7)) knight += KNIGHT_CORNER_PENALTY;
      pst_set(KIND_WHITE_KNIGHT, f, r, knight, centre);

      const int line = BISHOP_LINE[f] + BISHOP_LINE[r];
      int bishop = 2 * line;
      if (r == 0) bishop += BISHOP_BACK_RANK;
      // A corner lies on a long diagonal too: a1 gets -12 - 10 + 4 = -18.
      if (f == r || f + r == 7) bishop += BISHOP_LONG_DIAGONAL;
      pst_set(KIND_WHITE_BISHOP, f, r, bishop, 3 * line);

      pst_set(KIND_WHITE_ROOK, f, r, 3 * ROOK_FILE[f], 0);
      pst_set(KIND_WHITE_QUEEN, f, r, r == 0 ? QUEEN_BACK_RANK : 0, 4 * (QUEEN_LINE[f] + QUEEN_LINE[r]));
      // The opening rewards g1 with 10 * (4 + 1) = 50, but the endgame gives it 12 * (-1 - 3) =
      // -48.
      pst_set(KIND_WHITE_KING, f, r, 10 * (KING_FILE[f] + KING_RANK[r]), 12 * (KING_LINE[f] + KING_LINE[r]));
    }
  }
  // Black mirrors White vertically with the sign flipped, so sums stay White-relative.
  for (int kind = KIND_WHITE_PAWN; kind < KIND_COUNT; kind += 2) {
    for (int sq = 0; sq < 64; ++sq) {
      for (int stage = 0; stage < 2; ++stage) {
        // XOR with 56 flips the rank and keeps the file: g8 (62) reads g1 (6), so a king's 50
        // becomes -50. Each Black kind must directly follow its White kind.
        pst_table[kind + 1][sq][stage] = static_cast<int16_t>(-pst_table[kind][sq ^ 56][stage]);
      }
    }
  }
}
