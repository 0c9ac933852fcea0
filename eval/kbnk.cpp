// Bishop and knight against the lone king, solved. The drive towards the right corner is
// knowledge a search of 9-11 plies cannot always finish: from a wrong corner the way out is
// longer than it sees. So the first time a game reaches this ending, a thread of its own
// solves it backwards from the mates (about half a second), and from then on the
// evaluation knows the distance to mate of every position: the search only has to follow it.
#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "board/board.h"
#include "eval/eval.h"
#include "eval/eval_internal.h"
#include "eval/solver.h"

namespace {

// The strong side is White with its bishop on a dark square; other positions are turned and
// mirrored onto that.
constexpr size_t KBNK_ENTRIES = size_t(64) * 64 * 32 * 64;
constexpr uint8_t KBNK_DRAW = 255;  // a lone-king count: this position is not lost
// Positions decided at one ply, at most: the largest ply has about 0.9 million.
constexpr size_t KBNK_LIST_CAPACITY = KBNK_ENTRIES / 4;

Solution kbnk_solution;

constexpr uint64_t bit(int square) { return solver_bit(square); }

// Index of a position: kings, the bishop on one of the 32 dark squares, the knight.
inline size_t kbnk_index(int king, int lone, int bishop, int knight) {
  return ((size_t(king) * 64 + lone) * 32 + (bishop >> 1)) * 64 + knight;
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
  king = int(index >> 17);
}

// Solves backwards from the mates, one ply at a time: a strong-side move into a lost
// position wins, and a lone-king position all of whose moves lead to wins is lost.
bool kbnk_solve(SolverSpace& space) {
  uint8_t *strong_to_move = space.strong_to_move, *lone_to_move = space.weak_to_move;
  uint8_t* open_moves = space.open_moves;
  SolverList &lost = space.lost, &won = space.won;
  std::memset(strong_to_move, 0, KBNK_ENTRIES);
  std::memset(lone_to_move, 0, KBNK_ENTRIES);
  // The lone king's moves still open in each position; the position is lost once every one
  // of them leads to a position the strong side wins.
  for (size_t index = 0; index < KBNK_ENTRIES; index++) {
    int king, lone, bishop, knight;
    kbnk_men(index, king, lone, bishop, knight);
    open_moves[index] = KBNK_DRAW;
    if (!position_exists(king, lone, bishop, knight)) continue;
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
      open_moves[index] = uint8_t(moves);
    } else if (strong_attacks(king, bishop, knight, others, lone)) {
      lone_to_move[index] = 1;  // mated
      solver_list_push(lost, index);
    }
    // No move and no check: stalemate, a draw.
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
      const uint64_t occupied = bit(king) | bit(lone) | bit(bishop) | bit(knight);
      // The lone king's last move, taken back.
      uint64_t from = solver_king_reach[lone] & ~occupied & ~solver_king_reach[king];
      while (from) {
        const int l = __builtin_ctzll(from);
        from &= from - 1;
        const size_t index = kbnk_index(king, l, bishop, knight);
        uint8_t& open = open_moves[index];
        if (open == KBNK_DRAW || open == 0) continue;
        if (--open != 0) continue;
        lone_to_move[index] = next_lost;
        solver_list_push(lost, index);
      }
    }
  }
  return !lost.overflow && !won.overflow;
}

void kbnk_build(void* raw) {
  solution_build(*static_cast<Solution*>(raw), KBNK_ENTRIES, KBNK_LIST_CAPACITY, kbnk_solve);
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

bool kbnk_table_build_now() {
  solution_start(kbnk_solution, kbnk_build, true);
  return kbnk_solution.state.load(std::memory_order_acquire) == SOLUTION_READY;
}

void kbnk_table_start() { solution_start(kbnk_solution, kbnk_build, false); }

int kbnk_table_distance(const Board& board) {
  if (kbnk_solution.state.load(std::memory_order_acquire) != SOLUTION_READY) return -1;
  int king, lone, bishop, knight;
  bool strong_to_move;
  if (!kbnk_normalise(board, king, lone, bishop, knight, strong_to_move)) return -1;
  const size_t index = kbnk_index(king, lone, bishop, knight);
  const int entry = strong_to_move ? kbnk_solution.strong_to_move[index] : kbnk_solution.weak_to_move[index];
  return entry - 1;
}
