// Queen against rook, solved. The drive of the rook side's king to the edge wins most starts,
// but a shallow search can spend the fifty moves on checks that lead nowhere while its king
// stays away. So the first time a game reaches the ending, a thread of its own at idle
// priority solves it backwards from the mates and from the safe captures of the rook (queen
// against the lone king wins from there on knowledge alone), and from then on the evaluation
// knows how far each position is from that.
#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "board/board.h"
#include "eval/eval.h"
#include "eval/eval_internal.h"
#include "eval/solver.h"

namespace {

// The strong side is White with its king in the triangle a1-d1-d4 and, when the king stands
// on the long diagonal, the first man off that diagonal below it: the board's eight symmetries
// bring every other position onto one of these.
constexpr size_t KQKR_ENTRIES = size_t(SOLVER_TRIANGLE_SQUARES) * 64 * 64 * 64;
constexpr uint8_t KQKR_DRAW = 255;  // a rook-side count: this position is not lost
// Positions decided at one ply, at most: the largest is the first, the 0.44 million positions
// where the rook can be taken at once.
constexpr size_t KQKR_LIST_CAPACITY = KQKR_ENTRIES / 4;

constexpr uint64_t bit(int square) { return solver_bit(square); }

// The index of the men's position, turned by the symmetry that brings it into the triangle.
inline size_t kqkr_index(int king, int weak, int queen, int rook) {
  const uint8_t* turned = solver_symmetric[solver_symmetry_to_triangle[king]];
  const int k = turned[king];
  int w = turned[weak], q = turned[queen], r = turned[rook];
  if (solver_side_of_diagonal(k) == 0) {
    int side = solver_side_of_diagonal(w);
    if (side == 0) side = solver_side_of_diagonal(q);
    if (side == 0) side = solver_side_of_diagonal(r);
    if (side < 0) {  // the swap keeps the king where it is
      const uint8_t* swapped = solver_symmetric[4];
      w = swapped[w], q = swapped[q], r = swapped[r];
    }
  }
  return ((size_t(solver_triangle_number[k]) * 64 + w) * 64 + q) * 64 + r;
}

inline void kqkr_men(size_t index, int& king, int& weak, int& queen, int& rook) {
  rook = int(index & 63);
  queen = int(index >> 6) & 63;
  weak = int(index >> 12) & 63;
  king = solver_triangle_square[index >> 18];
}

inline bool queen_hits(int queen, int square, uint64_t occupied) {
  return solver_slides(queen, square, solver_lines[queen] | solver_diagonals[queen], occupied);
}

// Whether the strong side attacks `square`, the men in `occupied` blocking the queen.
inline bool strong_attacks(int king, int queen, uint64_t occupied, int square) {
  return (solver_king_reach[king] & bit(square)) || queen_hits(queen, square, occupied);
}

inline bool weak_attacks(int weak, int rook, uint64_t occupied, int square) {
  return (solver_king_reach[weak] & bit(square)) || solver_slides(rook, square, solver_lines[rook], occupied);
}

// Queen against the lone king with the lone king to move: won unless it takes the queen or
// has no move.
bool queen_ending_won(int king, int weak, int queen) {
  if ((solver_king_reach[weak] & bit(queen)) && !(solver_king_reach[king] & bit(queen))) return false;
  const uint64_t others = bit(king) | bit(queen);
  if (strong_attacks(king, queen, others, weak)) return true;  // in check: it cannot be stalemate
  uint64_t targets = solver_king_reach[weak] & ~others;
  while (targets) {
    const int to = __builtin_ctzll(targets);
    targets &= targets - 1;
    if (!strong_attacks(king, queen, others, to)) return true;
  }
  return false;  // stalemate
}

// The strong side, to move, takes the rook and wins.
bool takes_rook(int king, int weak, int queen, int rook) {
  const uint64_t occupied = bit(king) | bit(weak) | bit(queen) | bit(rook);
  if (queen_hits(queen, rook, occupied) && queen_ending_won(king, weak, rook)) return true;
  return (solver_king_reach[king] & bit(rook)) && !(solver_king_reach[weak] & bit(rook)) &&
         queen_ending_won(rook, weak, queen);
}

// The rook side to move: the number of its moves, or KQKR_DRAW when one of them takes the
// queen or no move is left without mate.
uint8_t weak_moves(int king, int weak, int queen, int rook, bool& mated) {
  mated = false;
  const uint64_t occupied = bit(king) | bit(weak) | bit(queen) | bit(rook);
  int moves = 0;
  uint64_t targets = solver_king_reach[weak] & ~bit(rook) & ~solver_king_reach[king];
  while (targets) {
    const int to = __builtin_ctzll(targets);
    targets &= targets - 1;
    if (to == queen) return KQKR_DRAW;  // not next to the strong king: unguarded
    if (!strong_attacks(king, queen, occupied & ~bit(weak), to)) moves++;
  }
  uint64_t slides = solver_lines[rook];
  while (slides) {
    const int to = __builtin_ctzll(slides);
    slides &= slides - 1;
    if (solver_between[rook][to] & occupied) continue;
    if (to == king || to == weak) continue;
    const uint64_t after = (occupied & ~bit(rook)) | bit(to);
    // Taking the queen leaves only the strong king, which never gives check.
    if (to == queen) return KQKR_DRAW;
    if (!queen_hits(queen, weak, after)) moves++;
  }
  if (moves > 0) return uint8_t(moves);
  if (strong_attacks(king, queen, occupied, weak)) mated = true;
  return KQKR_DRAW;
}

// The rook side's moves taken back from a position with the strong side to move: visit(index)
// for each position it came from with a move that is not a capture, the strong king not in
// check there.
template <typename Visit>
void weak_origins(int king, int weak, int queen, int rook, Visit visit) {
  const uint64_t occupied = bit(king) | bit(weak) | bit(queen) | bit(rook);
  uint64_t from = solver_king_reach[weak] & ~occupied & ~solver_king_reach[king];
  while (from) {
    const int w = __builtin_ctzll(from);
    from &= from - 1;
    if (!weak_attacks(w, rook, bit(king) | bit(w) | bit(queen) | bit(rook), king))
      visit(kqkr_index(king, w, queen, rook));
  }
  from = solver_lines[rook] & ~occupied;
  while (from) {
    const int r = __builtin_ctzll(from);
    from &= from - 1;
    if (solver_between[rook][r] & occupied) continue;
    if (!weak_attacks(weak, r, bit(king) | bit(weak) | bit(queen) | bit(r), king))
      visit(kqkr_index(king, weak, queen, r));
  }
}

bool kqkr_solve(SolverSpace& space) {
  uint8_t *strong_to_move = space.strong_to_move, *weak_to_move = space.weak_to_move;
  uint8_t* open_moves = space.open_moves;
  SolverList &lost = space.lost, &won = space.won;
  std::memset(strong_to_move, 0, KQKR_ENTRIES);
  std::memset(weak_to_move, 0, KQKR_ENTRIES);
  // Whether an index is a position of its own: four men on four squares, the kings apart, and
  // turned as the index turns it (a king on the diagonal leaves twins that are not).
  auto exists = [](size_t index, int king, int weak, int queen, int rook) {
    const uint64_t occupied = bit(king) | bit(weak) | bit(queen) | bit(rook);
    return __builtin_popcountll(occupied) == 4 && !(solver_king_reach[king] & bit(weak)) &&
           kqkr_index(king, weak, queen, rook) == index;
  };
  for (size_t index = 0; index < KQKR_ENTRIES; index++) {
    int king, weak, queen, rook;
    kqkr_men(index, king, weak, queen, rook);
    open_moves[index] = KQKR_DRAW;
    if (!exists(index, king, weak, queen, rook)) continue;
    const uint64_t occupied = bit(king) | bit(weak) | bit(queen) | bit(rook);
    // The rook side to move, the strong king not in check: mated, drawn (it takes the queen or
    // is stalemated), or open, its moves counted below.
    if (!weak_attacks(weak, rook, occupied, king)) {
      bool mated;
      const uint8_t moves = weak_moves(king, weak, queen, rook, mated);
      if (mated) {
        weak_to_move[index] = 1;
        solver_list_push(lost, index);
      } else if (moves != KQKR_DRAW) {
        open_moves[index] = 0;
      }
    }
    // The strong side to move, the rook side's king not in check: taking the rook wins at once.
    if (!strong_attacks(king, queen, occupied, weak) && takes_rook(king, weak, queen, rook)) {
      strong_to_move[index] = 2;
      solver_list_push(won, index);
    }
  }
  // A rook-side position is lost once every position its moves lead to is won. Its moves are
  // counted as the backward step below finds them, from each position they lead to: a
  // position the symmetries map onto itself is found from there as often as it is counted.
  for (size_t index = 0; index < KQKR_ENTRIES; index++) {
    int king, weak, queen, rook;
    kqkr_men(index, king, weak, queen, rook);
    if (!exists(index, king, weak, queen, rook)) continue;
    if (strong_attacks(king, queen, bit(king) | bit(weak) | bit(queen) | bit(rook), weak)) continue;
    weak_origins(king, weak, queen, rook, [&](size_t origin) {
      if (open_moves[origin] != KQKR_DRAW && weak_to_move[origin] == 0) open_moves[origin]++;
    });
  }

  for (int plies = 0; (lost.count > 0 || won.count > 0) && !lost.overflow && !won.overflow && plies < 250;
       plies += 2) {
    const uint8_t won_mark = uint8_t(plies + 2), next_lost = uint8_t(plies + 3);
    // The strong side's last move taken back: each origin wins. Captures of the rook at the
    // first ply are in the list already.
    for (size_t i = 0; i < lost.count; i++) {
      int king, weak, queen, rook;
      kqkr_men(lost.items[i], king, weak, queen, rook);
      const uint64_t occupied = bit(king) | bit(weak) | bit(queen) | bit(rook);
      auto mark = [&](int k, int q) {
        const uint64_t before = bit(k) | bit(weak) | bit(q) | bit(rook);
        if (strong_attacks(k, q, before, weak)) return;  // the rook side's king in check
        const size_t index = kqkr_index(k, weak, q, rook);
        if (strong_to_move[index] != 0) return;
        strong_to_move[index] = won_mark;
        solver_list_push(won, index);
      };
      uint64_t from = solver_king_reach[king] & ~occupied & ~solver_king_reach[weak];
      while (from) {
        const int k = __builtin_ctzll(from);
        from &= from - 1;
        mark(k, queen);
      }
      from = (solver_lines[queen] | solver_diagonals[queen]) & ~occupied;
      while (from) {
        const int q = __builtin_ctzll(from);
        from &= from - 1;
        if (!(solver_between[queen][q] & occupied)) mark(king, q);
      }
    }
    lost.count = 0;
    // The rook side's last move taken back: each origin loses once all its moves do.
    for (size_t i = 0; i < won.count; i++) {
      int king, weak, queen, rook;
      kqkr_men(won.items[i], king, weak, queen, rook);
      weak_origins(king, weak, queen, rook, [&](size_t index) {
        uint8_t& open = open_moves[index];
        if (open == KQKR_DRAW || open == 0 || --open != 0) return;
        weak_to_move[index] = next_lost;
        solver_list_push(lost, index);
      });
    }
    won.count = 0;
  }
  return !lost.overflow && !won.overflow;
}

}  // namespace

Solution kqkr_solution{.entries = KQKR_ENTRIES, .list_capacity = KQKR_LIST_CAPACITY, .solve = kqkr_solve};

namespace {

// The men of the ending with the queen's side turned to White; false for other material.
bool kqkr_normalise(const Board& board, int& king, int& weak, int& queen, int& rook, bool& strong_to_move) {
  if (board.pawn_list[WHITE][0] || board.pawn_list[BLACK][0] || board.total_count != 4) return false;
  for (int strong : {WHITE, BLACK}) {
    const uint8_t* men = board.piece_list[strong];
    const uint8_t* others = board.piece_list[strong ^ 1];
    if (!men[1] || men[2] || !others[1] || others[2]) return false;
    if ((board.cells[men[1]] & ~3) != QUEEN_FLAGS || (board.cells[others[1]] & ~3) != ROOK_FLAG) continue;
    const int flip = strong == BLACK ? 56 : 0;
    king = index_of_square[men[0]] ^ flip, queen = index_of_square[men[1]] ^ flip;
    weak = index_of_square[others[0]] ^ flip, rook = index_of_square[others[1]] ^ flip;
    strong_to_move = board.side == strong;
    return true;
  }
  return false;
}

}  // namespace

bool kqkr_near(const Board& board) {
  // A queen against a rook, with at most one more man on the board that may fall.
  if (board.total_count > 5) return false;
  for (int side : {WHITE, BLACK}) {
    bool queen = false, rook = false;
    for (const uint8_t* p = board.piece_list[side] + 1; *p; p++)
      queen |= (board.cells[*p] & ~3) == QUEEN_FLAGS;
    for (const uint8_t* p = board.piece_list[side ^ 1] + 1; *p; p++)
      rook |= (board.cells[*p] & ~3) == ROOK_FLAG;
    if (queen && rook) return true;
  }
  return false;
}

int kqkr_table_distance(const Board& board) {
  int king, weak, queen, rook;
  bool strong_to_move;
  if (!solution_ready(kqkr_solution) || !kqkr_normalise(board, king, weak, queen, rook, strong_to_move))
    return -1;
  return solution_distance(kqkr_solution, kqkr_index(king, weak, queen, rook), strong_to_move);
}
