// Bishop and knight against the lone king, solved. The drive towards the right corner is
// knowledge a search of 9-11 plies cannot always finish: from a wrong corner the way out is
// longer than it sees. So the first time a game reaches this ending, a thread of its own at
// idle priority solves it backwards from the mates (what that costs is measured in
// docs/architecture.md), and from then on the evaluation knows the distance to mate of every
// position: the search only has to follow it.
#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "board/board.h"
#include "eval/eval.h"
#include "eval/eval_internal.h"
#include "eval/solver.h"

namespace {

// The strong side is White with its bishop on a dark square, its king in the quarter below
// both long diagonals and, when the king stands on one of them, the first man off that
// diagonal below it: the symmetries that keep the squares' colours bring every other position
// onto one of these.
constexpr size_t KBNK_ENTRIES = size_t(SOLVER_QUARTER_SQUARES) * 64 * 32 * 64;
constexpr uint8_t KBNK_DRAW = 255;  // a lone-king count: this position is not lost
// Positions decided at one ply, at most: the largest ply has about a quarter of a million.
constexpr size_t KBNK_LIST_CAPACITY = KBNK_ENTRIES / 4;

constexpr uint64_t bit(int square) { return solver_bit(square); }

// Index of a position, turned into the quarter: the kings, the bishop on one of the 32 dark
// squares, the knight.
inline size_t kbnk_index(int king, int lone, int bishop, int knight) {
  const uint8_t* turned = solver_symmetric[solver_symmetry_to_quarter[king]];
  const int k = turned[king];
  int l = turned[lone], b = turned[bishop], n = turned[knight];
  // On a diagonal, its own reflection keeps the king where it is.
  const bool main = solver_side_of_diagonal(k) == 0, other = solver_side_of_antidiagonal(k) == 0;
  if (main || other) {
    auto side = main ? solver_side_of_diagonal : solver_side_of_antidiagonal;
    int first = side(l);
    if (first == 0) first = side(b);
    if (first == 0) first = side(n);
    if (first < 0) {
      const uint8_t* reflected = solver_symmetric[main ? 4 : 7];
      l = reflected[l], b = reflected[b], n = reflected[n];
    }
  }
  return ((size_t(solver_quarter_number[k]) * 64 + l) * 32 + (b >> 1)) * 64 + n;
}

// Whether the strong side attacks `square`; `occupied` holds the men that block the bishop.
inline bool strong_attacks(int king, int bishop, int knight, uint64_t occupied, int square) {
  return (solver_king_reach[king] & bit(square)) || (solver_knight_reach[knight] & bit(square)) ||
         solver_slides(bishop, square, solver_diagonals[bishop], occupied);
}

inline bool position_exists(int king, int lone, int bishop, int knight) {
  return king != lone && king != bishop && king != knight && lone != bishop && lone != knight &&
         bishop != knight && !(solver_king_reach[king] & bit(lone));
}

// The men of an index.
inline void kbnk_men(size_t index, int& king, int& lone, int& bishop, int& knight) {
  knight = int(index & 63);
  const int dark = int(index >> 6) & 31, rank = dark >> 2;
  bishop = rank * 8 + 2 * (dark & 3) + (rank & 1);
  lone = int(index >> 11) & 63;
  king = solver_quarter_square[index >> 17];
}

// The lone king's moves taken back from a position with the strong side to move: visit(index)
// for each position it came from.
template <typename Visit>
void lone_origins(int king, int lone, int bishop, int knight, Visit visit) {
  const uint64_t occupied = bit(king) | bit(lone) | bit(bishop) | bit(knight);
  uint64_t from = solver_king_reach[lone] & ~occupied & ~solver_king_reach[king];
  while (from) {
    const int l = __builtin_ctzll(from);
    from &= from - 1;
    visit(kbnk_index(king, l, bishop, knight));
  }
}

// Solves backwards from the mates, one ply at a time: a strong-side move into a lost
// position wins, and a lone-king position all of whose moves lead to wins is lost.
bool kbnk_solve(SolverSpace& space) {
  uint8_t *strong_to_move = space.strong_to_move, *lone_to_move = space.weak_to_move;
  uint8_t* open_moves = space.open_moves;
  SolverList &lost = space.lost, &won = space.won;
  std::memset(strong_to_move, 0, KBNK_ENTRIES);
  std::memset(lone_to_move, 0, KBNK_ENTRIES);
  // Whether an index is a position of its own, turned as the index turns it (a king on a
  // diagonal leaves twins that are not).
  auto exists = [](size_t index, int king, int lone, int bishop, int knight) {
    return position_exists(king, lone, bishop, knight) && kbnk_index(king, lone, bishop, knight) == index;
  };
  for (size_t index = 0; index < KBNK_ENTRIES; index++) {
    int king, lone, bishop, knight;
    kbnk_men(index, king, lone, bishop, knight);
    open_moves[index] = KBNK_DRAW;
    if (!exists(index, king, lone, bishop, knight)) continue;
    const uint64_t others = bit(king) | bit(bishop) | bit(knight);
    int moves = 0;
    bool takes = false;
    uint64_t targets = solver_king_reach[lone] & ~bit(king);
    while (targets) {
      const int to = __builtin_ctzll(targets);
      targets &= targets - 1;
      if (to == bishop || to == knight) {
        // Taking a piece leaves no mate: a draw, when nothing guards it.
        const bool guarded = (solver_king_reach[king] & bit(to)) ||
                             (to == bishop && (solver_knight_reach[knight] & bit(to))) ||
                             (to == knight && solver_slides(bishop, to, solver_diagonals[bishop], bit(king)));
        if (!guarded) takes = true;
        continue;
      }
      if (!strong_attacks(king, bishop, knight, others, to)) moves++;
    }
    if (takes) continue;
    if (moves > 0) {
      open_moves[index] = 0;  // counted below
    } else if (strong_attacks(king, bishop, knight, others, lone)) {
      lone_to_move[index] = 1;  // mated
      solver_list_push(lost, index);
    }
    // No move and no check: stalemate, a draw.
  }
  // A lone-king position is lost once every position its moves lead to is won. Its moves are
  // counted as the backward step below finds them, from each position they lead to: a
  // position the symmetries map onto itself is found from there as often as it is counted.
  for (size_t index = 0; index < KBNK_ENTRIES; index++) {
    int king, lone, bishop, knight;
    kbnk_men(index, king, lone, bishop, knight);
    if (!exists(index, king, lone, bishop, knight)) continue;
    if (strong_attacks(king, bishop, knight, bit(king) | bit(bishop) | bit(knight), lone)) continue;
    lone_origins(king, lone, bishop, knight, [&](size_t origin) {
      if (open_moves[origin] != KBNK_DRAW && lone_to_move[origin] == 0) open_moves[origin]++;
    });
  }
  if (lost.count == 0) return false;

  for (int plies = 0; lost.count > 0 && !lost.overflow && !won.overflow; plies += 2) {
    const uint8_t won_mark = uint8_t(plies + 2), next_lost = uint8_t(plies + 3);
    won.count = 0;
    for (size_t i = 0; i < lost.count; i++) {
      int king, lone, bishop, knight;
      kbnk_men(lost.items[i], king, lone, bishop, knight);
      const uint64_t occupied = bit(king) | bit(lone) | bit(bishop) | bit(knight);
      // The strong side's last move, taken back: each origin is a position it wins.
      auto mark = [&](int k, int b, int n) {
        if (strong_attacks(k, b, n, bit(k) | bit(b) | bit(n), lone)) return;  // lone king in check
        const size_t index = kbnk_index(k, lone, b, n);
        if (strong_to_move[index] != 0) return;
        strong_to_move[index] = won_mark;
        solver_list_push(won, index);
      };
      uint64_t from = solver_king_reach[king] & ~occupied & ~solver_king_reach[lone];
      while (from) {
        const int k = __builtin_ctzll(from);
        from &= from - 1;
        mark(k, bishop, knight);
      }
      from = solver_knight_reach[knight] & ~occupied;
      while (from) {
        const int n = __builtin_ctzll(from);
        from &= from - 1;
        mark(king, bishop, n);
      }
      from = solver_diagonals[bishop] & ~occupied;
      while (from) {
        const int b = __builtin_ctzll(from);
        from &= from - 1;
        if (!(solver_between[bishop][b] & occupied)) mark(king, b, knight);
      }
    }
    lost.count = 0;
    for (size_t i = 0; i < won.count; i++) {
      int king, lone, bishop, knight;
      kbnk_men(won.items[i], king, lone, bishop, knight);
      // The lone king's last move, taken back.
      lone_origins(king, lone, bishop, knight, [&](size_t index) {
        uint8_t& open = open_moves[index];
        if (open == KBNK_DRAW || open == 0 || --open != 0) return;
        lone_to_move[index] = next_lost;
        solver_list_push(lost, index);
      });
    }
  }
  return !lost.overflow && !won.overflow;
}

// The men of the ending, turned so that the strong side is White with a dark bishop;
// false when the position is not exactly king, bishop and knight against the king.
bool kbnk_normalise(const Board& board, int& king, int& lone, int& bishop, int& knight,
                    bool& strong_to_move) {
  if (board.pawn_list[WHITE][0] || board.pawn_list[BLACK][0]) return false;
  int strong = -1;
  for (int side : {WHITE, BLACK})
    if (board.piece_list[side][1] && !board.piece_list[side ^ 1][1]) strong = side;
  if (strong < 0) return false;
  const uint8_t* men = board.piece_list[strong];
  if (!men[1] || !men[2] || men[3]) return false;
  int b = -1, n = -1;
  for (int i = 1; i <= 2; i++) {
    const int piece = board.cells[men[i]] & ~3;  // without the colour
    if (piece == BISHOP_FLAG) b = index_of_square[men[i]];
    if (piece == KNIGHT_FLAG) n = index_of_square[men[i]];
  }
  if (b < 0 || n < 0) return false;
  int k = index_of_square[men[0]], l = index_of_square[board.piece_list[strong ^ 1][0]];
  const int flip = (strong == BLACK ? 56 : 0);
  k ^= flip, l ^= flip, b ^= flip, n ^= flip;
  if (((b & 7) + (b >> 3)) & 1) {  // a light bishop: the files mirrored
    k ^= 7, l ^= 7, b ^= 7, n ^= 7;
  }
  king = k, lone = l, bishop = b, knight = n;
  strong_to_move = board.side == strong;
  return true;
}

}  // namespace

bool kbnk_near(const Board& board) {
  // Bishop and knight with no pawn, against the king and at most one man that may fall.
  for (int side : {WHITE, BLACK}) {
    const uint8_t* men = board.piece_list[side];
    const int others = board.piece_count[side ^ 1] + board.pawn_count[side ^ 1];
    if (board.pawn_count[side] != 0 || board.piece_count[side] != 3 || others > 2) continue;
    const int first = board.cells[men[1]] & ~3, second = board.cells[men[2]] & ~3;
    if ((first | second) == (BISHOP_FLAG | KNIGHT_FLAG)) return true;
  }
  return false;
}

Solution kbnk_solution{.entries = KBNK_ENTRIES, .list_capacity = KBNK_LIST_CAPACITY, .solve = kbnk_solve};

int kbnk_table_distance(const Board& board) {
  int king, lone, bishop, knight;
  bool strong_to_move;
  if (!solution_ready(kbnk_solution) || !kbnk_normalise(board, king, lone, bishop, knight, strong_to_move))
    return -1;
  return solution_distance(kbnk_solution, kbnk_index(king, lone, bishop, knight), strong_to_move);
}
