// Endgame knowledge: draw scales for unwinnable placements and dead draws with few men.
// Class rules see the board from the pawn side, its pawn advancing up files a-d.
#include <algorithm>
#include <cstdlib>
#include <initializer_list>

#include "board/board.h"
#include "eval/eval.h"
#include "eval/eval_internal.h"

namespace {

constexpr int file_of(Square s) { return square_file(s) - 4; }  // 0 = a
constexpr int rank_of(Square s) { return square_rank(s) - 3; }  // 1..8

// The men of a recognised class, named from the pawn side (normalised squares).
struct Men {
  Square squares[32];
  int count;
  bool pawn_side_to_move;
};

Men men_of(const Board& board, int pawn_side) {
  Men m;
  m.count = normalised_men(board, pawn_side, m.squares);
  m.pawn_side_to_move = board.side == pawn_side;
  return m;
}

// Does a bishop on `from` reach `target` along a diagonal before meeting `blocker`?
bool diagonal_reaches(Square from, Square target, Square blocker) {
  const int step = delta_line_step(target - from);
  if (step != 15 && step != 17 && step != -15 && step != -17) return false;
  for (Square s = from + step;; s += step) {
    if (s == target) return true;
    if (s == blocker) return false;
  }
}

// Queen against a pawn on the seventh: distance the queen side's king must exceed.
// Returns -1 when the placement is no draw.
int queen_pawn_margin(Square king, Square pawn, Square queen, bool pawn_to_move) {
  auto on = [&](char file, int rank) { return king == square_named(file, rank); };
  const int queen_file = file_of(queen);
  if (pawn == square_named('a', 7)) {
    if (on('b', 7) || on('b', 8)) return pawn_to_move ? 3 : 4;
    if (on('a', 8) || ((on('c', 7) || on('c', 8)) && queen != square_named('a', 8))) {
      if (pawn_to_move) return 4;
      return queen_file == 1 ? 4 : -1;
    }
    return -1;
  }
  if (pawn == square_named('c', 7)) {
    const int line = delta_line_step(pawn - queen);
    const Square behind = line ? pawn + line : 0;  // next to c7 on the far side from the queen
    const int tempo = pawn_to_move ? 1 : 0;
    if (on('c', 8)) return pawn_to_move ? 4 : 5;
    if (on('b', 7) || on('b', 8)) return (king == behind ? 4 : 3) - tempo;
    if (on('d', 7) || on('d', 8)) return (king == behind ? 5 : 4) - tempo;
    if ((on('a', 7) || on('a', 8)) && queen != square_named('c', 8)) {
      if (pawn_to_move) return 3;
      return queen_file == 1 ? 3 : -1;
    }
    if ((on('e', 7) || on('e', 8)) && queen != square_named('c', 8)) {
      if (pawn_to_move) return 4;
      return queen_file == 3 ? 4 : -1;
    }
  }
  return -1;
}

bool queen_against_pawn(const Men& m) {  // K, P, k, Q
  const Square king = m.squares[0], pawn = m.squares[1], defender = m.squares[2], queen = m.squares[3];
  const int d = queen_pawn_margin(king, pawn, queen, m.pawn_side_to_move);
  return d >= 0 && square_distance(defender, promotion_square(WHITE, pawn)) > d;
}

bool rook_against_pawn(const Men& m) {  // K, P, k, R
  const Square king = m.squares[0], pawn = m.squares[1], defender = m.squares[2], rook = m.squares[3];
  const int near = square_distance(king, pawn);
  bool applies = near == 1;
  if (near == 2) {
    const int rank_gap =
        rank_of(king) > rank_of(pawn) ? rank_of(king) - rank_of(pawn) : rank_of(pawn) - rank_of(king);
    const bool rook_midway = file_of(rook) == (file_of(king) + file_of(pawn)) / 2;
    applies = rank_gap <= 1 && (m.pawn_side_to_move || rook_midway);
  }
  if (!applies) return false;
  const Square promotion = promotion_square(WHITE, pawn);
  int t = square_distance(pawn, promotion) + square_distance(king, promotion);
  if (king == promotion) t++;
  if (king == pawn + 16) {
    if (file_of(pawn) == 0) return false;  // a king in front of a rook pawn is stuck
    t++;
  }
  if (file_of(rook) != file_of(pawn) && rank_of(rook) != 8) t--;
  if (m.pawn_side_to_move) t--;
  return square_distance(defender, promotion) > t;
}

// The bishop controls a square of the pawn's path without the enemy king in its way.
bool bishop_stops_pawn(Square pawn, Square bishop, Square blocker) {
  for (Square s = pawn + 16; rank_of(s) <= 8 && square_is_real(s); s += 16)
    if (bishop == s || diagonal_reaches(bishop, s, blocker)) return true;
  return false;
}

bool bishop_against_pawn(const Men& m) {  // K, P, k, B
  return bishop_stops_pawn(m.squares[1], m.squares[3], m.squares[2]);
}

bool knight_against_pawn(const Men& m) {  // K, P, k, N
  const Square pawn = m.squares[1], knight = m.squares[3];
  const Square promotion = promotion_square(WHITE, pawn);
  for (Square s = pawn + 16; square_is_real(s); s += 16) {
    if (file_of(pawn) == 0 && s == promotion) break;
    if (knight == s || (delta_attackers(s - knight) & KNIGHT_FLAG)) return true;
  }
  return false;
}

bool knight_rook_pawn(const Men& m) {  // K, N, P, k
  return m.squares[2] == square_named('a', 7) && square_distance(m.squares[3], square_named('a', 8)) <= 1;
}

bool rook_pawn_against_rook(const Men& m) {  // K, R, P, k, r
  const Square king = m.squares[0], rook = m.squares[1], pawn = m.squares[2];
  const Square defender = m.squares[3], defender_rook = m.squares[4];
  const Square promotion = promotion_square(WHITE, pawn);
  if (defender == promotion && file_of(defender_rook) > file_of(pawn)) return true;
  if (file_of(defender) == file_of(pawn) && rank_of(defender) > rank_of(pawn)) return true;
  if (rook == promotion && rank_of(pawn) == 7 &&
      (defender == square_named('g', 7) || defender == square_named('h', 7)) &&
      file_of(defender_rook) == file_of(pawn)) {
    const int needed = rank_of(defender_rook) >= 4 ? 3 : 2;
    return square_distance(king, pawn) >= needed;
  }
  return false;
}

bool opposite_bishops(const Men& m) {  // K, B, P, k, b
  const Square bishop = m.squares[1], pawn = m.squares[2], defender = m.squares[3],
               defender_bishop = m.squares[4];
  if (squares_same_colour(bishop, defender_bishop)) return false;
  return bishop_stops_pawn(pawn, defender_bishop, defender);
}

// King and pawn against king; the pawn side is White in the normalised view.
bool king_pawn_draw(const Men& m) {  // K, P, k
  const Square king = m.squares[0], pawn = m.squares[1], defender = m.squares[2];
  const bool pawn_to_move = m.pawn_side_to_move;
  const int rank = rank_of(pawn);
  const bool king_behind_diagonally = king == pawn - 15 || king == pawn - 17;
  if (defender == pawn + 16) {
    if (rank <= 6) return true;
    if (pawn_to_move ? king_behind_diagonally : !king_behind_diagonally) return true;
  } else if (defender == pawn + 32) {
    if (rank <= 5) return true;
    if (!pawn_to_move) return true;
    if (!(king == pawn - 1 || king == pawn + 1)) return true;
  } else if (king == pawn - 1 || king == pawn + 1) {
    if (defender == king + 32 && pawn_to_move) return true;
  } else if (king == pawn + 15 || king == pawn + 16 || king == pawn + 17) {
    if (rank <= 4 && defender == king + 32 && pawn_to_move) return true;
  }
  // Otherwise only a rook pawn is known: a king in the corner, or the pawn side's king
  // shut in on the rook file. A pawn on its seventh is not held that way: it promotes.
  if (file_of(pawn) != 0) return false;
  if (square_distance(defender, square_named('a', 8)) <= 1) return true;
  if (rank == 7) return false;
  const int pawn_rank = rank == 2 ? 3 : rank;
  return file_of(king) == 0 && file_of(defender) == 2 && rank_of(defender) > pawn_rank;
}

bool bishop_rook_pawn_draw(const Men& m) {  // K, B, P, k
  const Square bishop = m.squares[1], pawn = m.squares[2], defender = m.squares[3];
  return file_of(pawn) == 0 && square_distance(defender, square_named('a', 8)) <= 1 &&
         !squares_same_colour(bishop, square_named('a', 8));
}

// Bishop and knight against the lone king: the lone king is pushed to the edge, then along
// it towards a corner of the bishop's colour, where alone the mate exists; the strong king
// and the knight stay by it.
constexpr int KBNK_CORNER_WEIGHT = 200;  // per step off the long diagonal between the wrong corners
constexpr int KBNK_EDGE_WEIGHT = 20;     // per ring from the centre
constexpr int KBNK_KINGS_WEIGHT = 20;    // per step between the kings
constexpr int KBNK_KNIGHT_WEIGHT = 8;    // per step between the knight and the lone king
constexpr int KBNK_FLIGHT_PERCENT = 50;  // of the place an open flight square would give up

// How far the lone king is on its way to a mating corner, from the strong side.
int lone_king_place(Square lone_king, bool light_corners) {
  int file = file_of(lone_king);
  const int rank = rank_of(lone_king) - 1;
  if (light_corners) file = 7 - file;  // a8 and h1 onto a1 and h8
  const int towards_corner = std::abs(file + rank - 7);
  const int ring = std::max(std::abs(2 * file - 7), std::abs(2 * rank - 7)) / 2;
  return KBNK_CORNER_WEIGHT * towards_corner + KBNK_EDGE_WEIGHT * ring;
}

using ClassRule = bool (*)(const Men&);

struct ClassDraw {
  uint8_t material_class;
  int pawn_side;
  ClassRule rule;
};

constexpr ClassDraw CLASS_DRAWS[] = {
    {CLASS_KPKQ, WHITE, queen_against_pawn},      {CLASS_KQKP, BLACK, queen_against_pawn},
    {CLASS_KPKR, WHITE, rook_against_pawn},       {CLASS_KRKP, BLACK, rook_against_pawn},
    {CLASS_KPKB, WHITE, bishop_against_pawn},     {CLASS_KBKP, BLACK, bishop_against_pawn},
    {CLASS_KPKN, WHITE, knight_against_pawn},     {CLASS_KNKP, BLACK, knight_against_pawn},
    {CLASS_KNPK, WHITE, knight_rook_pawn},        {CLASS_KKNP, BLACK, knight_rook_pawn},
    {CLASS_KRPKR, WHITE, rook_pawn_against_rook}, {CLASS_KRKRP, BLACK, rook_pawn_against_rook},
    {CLASS_KBPKB, WHITE, opposite_bishops},       {CLASS_KBKBP, BLACK, opposite_bishops},
};

}  // namespace

bool has_bishop_of_colour(const Board& board, int colour, Square square) {
  const int bishop = colour == WHITE ? WHITE_BISHOP : BLACK_BISHOP;
  for (const uint8_t* p = board.piece_list[colour] + 1; *p; p++)
    if (board.cells[*p] == bishop && squares_same_colour(*p, square)) return true;
  return false;
}

int normalised_men(const Board& board, int colour, Square men[32]) {
  int flip = colour == BLACK ? 0xF0 : 0;
  const Square pawn = board.pawn_list[colour][0];
  if (pawn && square_file(pawn) >= 8) flip |= 0x0F;  // files e-h mirror onto d-a
  int count = 0;
  for (int side : {colour, colour ^ 1}) {
    for (const uint8_t* p = board.piece_list[side]; *p; p++) men[count++] = *p ^ flip;
    for (const uint8_t* p = board.pawn_list[side]; *p; p++) men[count++] = *p ^ flip;
  }
  return count;
}

int mating_corner_term(const Board& board, uint8_t material_class) {
  if (material_class != CLASS_KBNK && material_class != CLASS_KKBN) return 0;
  const int strong = material_class == CLASS_KBNK ? WHITE : BLACK;
  const bool light_corners = has_bishop_of_colour(board, strong, square_named('a', 8));
  const Square king = board.piece_list[strong][0], lone_king = board.piece_list[strong ^ 1][0];
  const int place = lone_king_place(lone_king, light_corners);
  int pull = place - KBNK_KINGS_WEIGHT * square_distance(king, lone_king);
  const int knight = strong == WHITE ? WHITE_KNIGHT : BLACK_KNIGHT;
  for (const uint8_t* p = board.piece_list[strong] + 1; *p; p++)
    if (board.cells[*p] == knight) pull -= KBNK_KNIGHT_WEIGHT * square_distance(*p, lone_king);
  // A search too shallow to see the drive through lets the lone king slip back along the
  // edge or out to the centre; each open square that way costs a share of what it gives up,
  // so closing it is progress the search sees at once.
  for (int step : {-17, -16, -15, -1, 1, 15, 16, 17}) {
    const Square flight = lone_king + step;
    if (!square_is_real(flight) || square_attacked_by(board, strong, flight)) continue;
    const int lost = place - lone_king_place(flight, light_corners);
    if (lost > 0) pull -= lost * KBNK_FLIGHT_PERCENT / 100;
  }
  return strong == WHITE ? pull : -pull;
}

// Queen against rook: the rook side's king is pushed to the edge and into a corner with the
// strong king by it, which also ends the checks a lone queen could never escape.
constexpr int KQKR_CENTRE_WEIGHT = 20;  // per step (file and rank) from the centre
constexpr int KQKR_KINGS_WEIGHT = 20;   // per step between the kings

int queen_rook_drive(const Board& board, int strong) {
  const Square king = board.piece_list[strong][0], lone_king = board.piece_list[strong ^ 1][0];
  const int file = file_of(lone_king), rank = rank_of(lone_king) - 1;
  const int off_centre = std::abs(2 * file - 7) / 2 + std::abs(2 * rank - 7) / 2;
  const int pull = KQKR_CENTRE_WEIGHT * off_centre - KQKR_KINGS_WEIGHT * square_distance(king, lone_king);
  return strong == WHITE ? pull : -pull;
}

int mating_term(const Board& board, uint8_t material_class) {
  if (material_class == CLASS_KQKR) return queen_rook_drive(board, WHITE);
  if (material_class == CLASS_KRKQ) return queen_rook_drive(board, BLACK);
  return mating_corner_term(board, material_class);
}

// The side flags that can bring a side's scale to zero.
constexpr int DRAW_SCALE_FLAGS = SIDE_FLAG_BISHOPS_PAWNS | SIDE_FLAG_ONE_BISHOP_PAWNS | SIDE_FLAG_KNIGHT_PAWN;

void draw_scale_adjust(const Board& board, const MaterialCacheEntry& material, const PawnCacheEntry& pawns,
                       int scale[2]) {
  // Most positions have none of the flags and no class: nothing to adjust.
  if (((material.side_flags[WHITE] | material.side_flags[BLACK]) & DRAW_SCALE_FLAGS) == 0 &&
      material.material_class == CLASS_NONE)
    return;
  for (int x = WHITE; x <= BLACK; x++) {
    const int flags = material.side_flags[x];
    const int lone = pawns.lone_file_square[x];
    const Square enemy_king = board.piece_list[x ^ 1][0];
    if ((flags & SIDE_FLAG_BISHOPS_PAWNS) && lone) {
      const int col = lone & 0x0F;
      if (col == 4 || col == 11) {
        const Square promotion = promotion_square(x, lone);
        if (square_distance(enemy_king, promotion) <= 1 && !has_bishop_of_colour(board, x, promotion))
          scale[x] = 0;
      }
    }
    if ((flags & SIDE_FLAG_ONE_BISHOP_PAWNS) && lone) {
      if (square_file(enemy_king) == (lone & 0x0F) && square_relative_rank(enemy_king, x) > (lone >> 4) &&
          !has_bishop_of_colour(board, x, enemy_king))
        scale[x] = 0;
    }
    if (flags & SIDE_FLAG_KNIGHT_PAWN) {
      const Square pawn = board.pawn_list[x][0];
      if (square_file(enemy_king) == square_file(pawn) &&
          square_relative_rank(enemy_king, x) > square_relative_rank(pawn, x) &&
          square_relative_rank(pawn, x) - 3 <= 6)
        scale[x] = 0;
    }
  }
  if (material.material_class == CLASS_NONE) return;  // most positions: no class has a rule
  for (const ClassDraw& c : CLASS_DRAWS)
    if (c.material_class == material.material_class) {
      if (c.rule(men_of(board, c.pawn_side))) scale[WHITE] = scale[BLACK] = 0;
      return;
    }
}

bool recognize_draw(const Board& board, int thread) {
  if (board.total_count > 4) return false;
  const MaterialCacheEntry material = material_probe(thread, board);
  if (!(material.draw_flags & DRAW_FLAG_DRAWISH)) return false;
  switch (material.material_class) {
    case CLASS_KK:
    case CLASS_KBK:
    case CLASS_KKB:
    case CLASS_KNK:
    case CLASS_KKN:
      return true;
    case CLASS_KPK:
      return king_pawn_draw(men_of(board, WHITE));
    case CLASS_KKP:
      return king_pawn_draw(men_of(board, BLACK));
    case CLASS_KBKB:
      return squares_same_colour(board.piece_list[WHITE][1], board.piece_list[BLACK][1]);
    case CLASS_KBPK:
      return bishop_rook_pawn_draw(men_of(board, WHITE));
    case CLASS_KKBP:
      return bishop_rook_pawn_draw(men_of(board, BLACK));
    default:
      return false;
  }
}
