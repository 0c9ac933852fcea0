// Move generators with their fixed emission orders, the legality filter and the
// evasion generator. Every generator appends at list.count.
#include "board/internal.h"

namespace {

// Rows count from the mover's side in the 16-wide cell array, where his back rank is row 4; a
// black pawn's start row is thus also 5 after square_relative_rank.
constexpr int SECOND_RANK_ROW = 5, FOURTH_RANK_ROW = 7, SEVENTH_RANK_ROW = 10;

// A move holds the target index in bits 0 to 5 and the origin index from bit 6, with promotion and
// flag bits higher up. out is advanced by reference, and the room left is not checked.
inline void emit(Move*& out, int base, Square to) { *out++ = static_cast<Move>(base | index_of_square[to]); }

// Queen first: it is the promotion the picker wants to see before the others.
inline void emit_promotions(Move*& out, int base, Square to) {
  const int move = base | index_of_square[to];
  out[0] = static_cast<Move>(move | MOVE_PROMOTE_QUEEN);
  out[1] = static_cast<Move>(move | MOVE_PROMOTE_KNIGHT);
  out[2] = static_cast<Move>(move | MOVE_PROMOTE_ROOK);
  out[3] = static_cast<Move>(move | MOVE_PROMOTE_BISHOP);
  out += 4;
}

inline void emit_pawn(Move*& out, int base, Square to) {
  if (on_last_rank[to]) {
    emit_promotions(out, base, to);
  } else {
    emit(out, base, to);
  }
}

// Shifted once per man, then combined with his targets: origin 12 and target 28 give 768 + 28 =
// 796.
inline int origin_base(Square from) { return index_of_square[from] << 6; }

// ---- Piece moves, one routine per man type with the step lists unrolled --------------

// Which destinations a generator wants: free and enemy cells, or free cells only (the
// captures have their own generator below).
enum GenMode { GEN_ALL, GEN_QUIETS };

template <GenMode MODE, int ENEMY>
inline void slide(Move*& out, const uint8_t* cells, int base, Square from, int step) {
  // The walk has no bounds test: the border ends it because OFFBOARD differs from EMPTY, and the
  // enemy test then requires that OFFBOARD carry no colour bit.
  Square to = from + step;
  while (cells[to] == EMPTY) {
    emit(out, base, to);
    to += step;
  }
  if (MODE == GEN_ALL && (cells[to] & ENEMY)) emit(out, base, to);
}

template <GenMode MODE, int ENEMY>
inline void jump(Move*& out, const uint8_t* cells, int base, Square to) {
  const int target = cells[to];
  const bool wanted = MODE == GEN_ALL ? (target == EMPTY || (target & ENEMY)) : target == EMPTY;
  if (wanted) emit(out, base, to);
}

// The order of steps in each case is a contract: piece_captures and piece_direct_checks follow it,
// and gen_legal_not_in_check relies on it to match movegen_all. King steps come out without an
// attack test, which is left to the legality filter.
template <GenMode MODE, int ENEMY>
inline void piece_moves(Move*& out, const uint8_t* cells, Square from, int code) {
  const int base = origin_base(from);
  switch (code & ~3) {
    case KNIGHT_FLAG:
      jump<MODE, ENEMY>(out, cells, base, from - 33);
      jump<MODE, ENEMY>(out, cells, base, from - 31);
      jump<MODE, ENEMY>(out, cells, base, from - 18);
      jump<MODE, ENEMY>(out, cells, base, from - 14);
      jump<MODE, ENEMY>(out, cells, base, from + 14);
      jump<MODE, ENEMY>(out, cells, base, from + 18);
      jump<MODE, ENEMY>(out, cells, base, from + 31);
      jump<MODE, ENEMY>(out, cells, base, from + 33);
      break;
    case BISHOP_FLAG:
      slide<MODE, ENEMY>(out, cells, base, from, -17);
      slide<MODE, ENEMY>(out, cells, base, from, -15);
      slide<MODE, ENEMY>(out, cells, base, from, 15);
      slide<MODE, ENEMY>(out, cells, base, from, 17);
      break;
    case ROOK_FLAG:
      slide<MODE, ENEMY>(out, cells, base, from, -16);
      slide<MODE, ENEMY>(out, cells, base, from, -1);
      slide<MODE, ENEMY>(out, cells, base, from, 1);
      slide<MODE, ENEMY>(out, cells, base, from, 16);
      break;
    case QUEEN_FLAGS:
      slide<MODE, ENEMY>(out, cells, base, from, -17);
      slide<MODE, ENEMY>(out, cells, base, from, -16);
      slide<MODE, ENEMY>(out, cells, base, from, -15);
      slide<MODE, ENEMY>(out, cells, base, from, -1);
      slide<MODE, ENEMY>(out, cells, base, from, 1);
      slide<MODE, ENEMY>(out, cells, base, from, 15);
      slide<MODE, ENEMY>(out, cells, base, from, 16);
      slide<MODE, ENEMY>(out, cells, base, from, 17);
      break;
    default:  // king
      jump<MODE, ENEMY>(out, cells, base, from - 17);
      jump<MODE, ENEMY>(out, cells, base, from - 16);
      jump<MODE, ENEMY>(out, cells, base, from - 15);
      jump<MODE, ENEMY>(out, cells, base, from - 1);
      jump<MODE, ENEMY>(out, cells, base, from + 1);
      jump<MODE, ENEMY>(out, cells, base, from + 15);
      jump<MODE, ENEMY>(out, cells, base, from + 16);
      jump<MODE, ENEMY>(out, cells, base, from + 17);
      break;
  }
}

// ---- Pseudo-legal generation (all moves but castling and en passant) ----------------

// A pawn's moves: the capture toward the lower file, toward the higher file, the push and
// the double push, each landing on the last rank as the four promotions. A pin leaves
// only the direction along its line.
template <int SIDE>
[[gnu::always_inline]] inline void pawn_moves(Move*& out, const uint8_t* cells, Square from, bool lower,
                                              bool higher, bool push) {
  // Colour flags are side + 1, so the enemy bit is 2 for side 0 and 1 for side 1.
  constexpr int ENEMY = (SIDE ^ 1) + 1;
  constexpr int STEP = SIDE == WHITE ? 16 : -16;
  const int base = origin_base(from);
  if (square_relative_rank(from, SIDE) == SEVENTH_RANK_ROW) {
    if (lower && (cells[from + STEP - 1] & ENEMY)) emit_promotions(out, base, from + STEP - 1);
    if (higher && (cells[from + STEP + 1] & ENEMY)) emit_promotions(out, base, from + STEP + 1);
    if (push && cells[from + STEP] == EMPTY) emit_promotions(out, base, from + STEP);
  } else {
    if (lower && (cells[from + STEP - 1] & ENEMY)) emit(out, base, from + STEP - 1);
    if (higher && (cells[from + STEP + 1] & ENEMY)) emit(out, base, from + STEP + 1);
    if (push && cells[from + STEP] == EMPTY) {
      emit(out, base, from + STEP);
      if (square_relative_rank(from, SIDE) == SECOND_RANK_ROW && cells[from + 2 * STEP] == EMPTY) {
        emit(out, base, from + 2 * STEP);
      }
    }
  }
}

// Emits pieces before pawns, both in list order, so the result depends on how put_piece and
// lift_piece keep the lists. Moves go behind those already present, and list.count is written once
// at the end, so it is stale during the loops.
template <int SIDE>
void gen_pseudo(const Board& board, MoveList& list) {
  constexpr int ENEMY = (SIDE ^ 1) + 1;
  const uint8_t* cells = board.cells;
  Move* out = list.moves + list.count;
  for (const uint8_t* p = board.piece_list[SIDE]; *p != 0; ++p) {
    piece_moves<GEN_ALL, ENEMY>(out, cells, *p, cells[*p]);
  }
  for (const uint8_t* p = board.pawn_list[SIDE]; *p != 0; ++p)
    pawn_moves<SIDE>(out, cells, *p, true, true, true);
  list.count = static_cast<int32_t>(out - list.moves);
}

// ---- Captures and promotions -------------------------------------------------------
// Piece captures come from square sets: a walk per direction would branch on every square.
// The order stays the walks' order: men in list order, each man's directions in the order
// of piece_moves (a knight's or king's targets in that order have rising indices).

struct MenSets {
  SquareSet all;
  SquareSet enemy;
};

template <int SIDE>
inline MenSets men_sets(const Board& board) {
  const CellSets men = colour_sets(board);
  return {men.men[WHITE] | men.men[BLACK], men.men[SIDE ^ 1]};
}

// The capture of the ray's first man when he is an enemy. The move is written either way and
// kept only then, which spares a branch that could go either way.
template <int RAY>
inline void ray_capture(Move*& out, int base, int index, const MenSets& men) {
  const int first = ray_first_index<RAY>(index, men.all);
  *out = static_cast<Move>(base | first);
  // The amount added is 1 when the first man on the ray is an enemy and 0 otherwise. With 0 the
  // written slot is reused by the next move, so one slot past the last kept move may be written
  // and the buffer needs that room.
  out += static_cast<int>((ray_squares[RAY][index] & men.enemy) >> first) & 1;
}

inline void set_captures(Move*& out, int base, SquareSet targets) {
  // targets & (targets - 1) drops the lowest set bit, as 1010 becomes 1000, so indices come out
  // rising.
  for (; targets != 0; targets &= targets - 1) *out++ = static_cast<Move>(base | lowest_index(targets));
}

// Always inlined: the call would cost more than most men's captures.
[[gnu::always_inline]] inline void piece_captures(Move*& out, Square from, int code, const MenSets& men) {
  const int index = index_of_square[from];
  const int base = index << 6;
  switch (code & ~3) {
    case KNIGHT_FLAG:
      set_captures(out, base, knight_squares[index] & men.enemy);
      break;
    case BISHOP_FLAG:
      ray_capture<RAY_SOUTH_WEST>(out, base, index, men);
      ray_capture<RAY_SOUTH_EAST>(out, base, index, men);
      ray_capture<RAY_NORTH_WEST>(out, base, index, men);
      ray_capture<RAY_NORTH_EAST>(out, base, index, men);
      break;
    case ROOK_FLAG:
      ray_capture<RAY_SOUTH>(out, base, index, men);
      ray_capture<RAY_WEST>(out, base, index, men);
      ray_capture<RAY_EAST>(out, base, index, men);
      ray_capture<RAY_NORTH>(out, base, index, men);
      break;
    case QUEEN_FLAGS:
      ray_capture<RAY_SOUTH_WEST>(out, base, index, men);
      ray_capture<RAY_SOUTH>(out, base, index, men);
      ray_capture<RAY_SOUTH_EAST>(out, base, index, men);
      ray_capture<RAY_WEST>(out, base, index, men);
      ray_capture<RAY_EAST>(out, base, index, men);
      ray_capture<RAY_NORTH_WEST>(out, base, index, men);
      ray_capture<RAY_NORTH>(out, base, index, men);
      ray_capture<RAY_NORTH_EAST>(out, base, index, men);
      break;
    default:  // king
      set_captures(out, base, king_squares[index] & men.enemy);
      break;
  }
}

// Captures and promotions of the side, pushes to the last rank included, en passant not. Together
// with gen_quiet it covers what gen_pseudo emits without overlap, so shifting a kind of move from
// one to the other means changing both.
template <int SIDE>
void gen_tactical(const Board& board, MoveList& list) {
  constexpr int ENEMY = (SIDE ^ 1) + 1;
  constexpr int STEP = SIDE == WHITE ? 16 : -16;
  const uint8_t* cells = board.cells;
  Move* out = list.moves + list.count;
  const MenSets men = men_sets<SIDE>(board);
  for (const uint8_t* p = board.piece_list[SIDE]; *p != 0; ++p) piece_captures(out, *p, cells[*p], men);
  for (const uint8_t* p = board.pawn_list[SIDE]; *p != 0; ++p) {
    const Square from = *p;
    const int base = origin_base(from);
    if (cells[from + STEP - 1] & ENEMY) emit_pawn(out, base, from + STEP - 1);
    if (cells[from + STEP + 1] & ENEMY) emit_pawn(out, base, from + STEP + 1);
    if (square_relative_rank(from, SIDE) == SEVENTH_RANK_ROW && cells[from + STEP] == EMPTY) {
      emit_promotions(out, base, from + STEP);
    }
  }
  list.count = static_cast<int32_t>(out - list.moves);
}

// ---- Quiet moves --------------------------------------------------------------------

template <int SIDE>
void gen_quiet(const Board& board, MoveList& list) {
  constexpr int ENEMY = (SIDE ^ 1) + 1;
  constexpr int STEP = SIDE == WHITE ? 16 : -16;
  const uint8_t* cells = board.cells;
  Move* out = list.moves + list.count;
  for (const uint8_t* p = board.piece_list[SIDE]; *p != 0; ++p) {
    piece_moves<GEN_QUIETS, ENEMY>(out, cells, *p, cells[*p]);
  }
  for (const uint8_t* p = board.pawn_list[SIDE]; *p != 0; ++p) {
    const Square from = *p;
    const int row = square_relative_rank(from, SIDE);
    // Last-rank pushes belong to gen_tactical. A blocked first cell rules out the double push as
    // well.
    if (row == SEVENTH_RANK_ROW || cells[from + STEP] != EMPTY) continue;
    const int base = origin_base(from);
    emit(out, base, from + STEP);
    if (row == SECOND_RANK_ROW && cells[from + 2 * STEP] == EMPTY) emit(out, base, from + 2 * STEP);
  }
  list.count = static_cast<int32_t>(out - list.moves);
}

// ---- Legal moves of a side not in check ---------------------------------------------

// An en-passant capture also removes the pawn that blocked a line to the own king; only
// a position set up from text can have such a line, but the legal list must stay legal.
// The board after the capture differs in three cells: from and the victim's square
// empty, the target occupied.
bool en_passant_keeps_king_safe(const Board& board, Square from, Square target) {
  // Simulates the capture on the unchanged board by walking from enemy sliders to the king. Pawn
  // and knight attacks are not looked at: emptying cells can open lines for sliders alone.
  const int side = board.side;
  const Square king = king_square(board, side);
  const Square victim = target ^ 16;
  const uint8_t* list = board.piece_list[side ^ 1];
  for (int i = 1; list[i] != 0; ++i) {
    const Square slider = list[i];
    const int delta = king - slider;
    if ((delta_attackers(delta) & board.cells[slider] & QUEEN_FLAGS) == 0) continue;
    const int walk = delta_line_step(delta);
    Square sq = slider + walk;
    while (sq != king) {
      // The target counts as filled, origin and victim as empty, whatever the cells say.
      const bool occupied = sq == target || (board.cells[sq] != EMPTY && sq != from && sq != victim);
      if (occupied) break;
      sq += walk;
    }
    if (sq == king) return false;
  }
  return true;
}

// Looks for checks and pins in one pass over the enemy men: returns true when the king
// is in check, otherwise fills the own men standing alone between the king and an
// enemy slider, with the line step from the slider toward the king.
template <int SIDE>
inline bool find_check_or_pins(const Board& board, Square king, int& count, Square* squares, int* steps) {
  constexpr int OWN = SIDE + 1;
  // An enemy pawn gives check from the row ahead of the king, seen from SIDE, one column to either
  // side.
  const Square behind = king + (SIDE == WHITE ? 16 : -16);
  const int pawn = pawn_of_side[SIDE ^ 1];
  if (board.cells[behind + 1] == pawn || board.cells[behind - 1] == pawn) return true;
  // Set after the pawn test, so count and the arrays mean something only when false is returned.
  count = 0;
  const uint8_t* list = board.piece_list[SIDE ^ 1];
  for (int i = 1; list[i] != 0; ++i) {
    const Square enemy = list[i];
    const int code = board.cells[enemy];
    const int delta = king - enemy;
    if ((delta_attackers(delta) & code) == 0) continue;
    if ((code & QUEEN_FLAGS) == 0) return true;  // a knight
    const int step = delta_line_step(delta);
    // step points from the enemy to the king, so -step walks from the king outward. Meeting the
    // enemy first is check; meeting an own man first and then this enemy is a pin; two men between
    // make neither.
    const Square blocker = first_occupied(board, king, -step);
    if (blocker == enemy) return true;
    if ((board.cells[blocker] & OWN) && first_occupied(board, blocker, -step) == enemy) {
      squares[count] = blocker;
      steps[count++] = step;
    }
  }
  return false;
}

// The same list as movegen_all followed by movelist_keep_legal, in the same order, with
// the pins found once instead of once per move.
template <int SIDE>
bool gen_legal_not_in_check(const Board& board, MoveList& list) {
  constexpr int ENEMY = (SIDE ^ 1) + 1;
  constexpr int STEP = SIDE == WHITE ? 16 : -16;
  const uint8_t* cells = board.cells;
  // Starts at the front of the list, unlike the generators that append, and leaves the list
  // untouched when it returns false.
  Move* out = list.moves;
  const Square king = board.piece_list[SIDE][0];
  // A pinned man needs a line of his own to the king, and there are eight directions, so eight
  // slots suffice.
  Square pin_squares[8];
  int pin_steps[8];
  int pins;
  if (find_check_or_pins<SIDE>(board, king, pins, pin_squares, pin_steps)) return false;

  const int king_base = origin_base(king);
  for (const int* s = QUEEN_STEPS; *s != 0; ++s) {
    const Square to = king + *s;
    const int target = cells[to];
    // The king still stands on his old square in this test. That is enough here, because without a
    // check no enemy slider's line runs through him.
    if ((target == EMPTY || (target & ENEMY)) && !square_attacked_by(board, SIDE ^ 1, to)) {
      emit(out, king_base, to);
    }
  }

  for (const uint8_t* p = board.piece_list[SIDE] + 1; *p != 0; ++p) {
    const Square from = *p;
    const int base = origin_base(from);
    const int code = cells[from];
    int pin = 0;
    for (int i = 0; i < pins; ++i) {
      if (pin_squares[i] == from) pin = pin_steps[i];
    }
    if (pin != 0) {
      // A pinned man moves only along the pin line; a knight never can.
      if (code & QUEEN_FLAGS) {
        for (const int* s = piece_steps[code]; *s != 0; ++s) {
          // Both ways along the line are allowed, up to and including the capture of the pinning
          // man. Following piece_steps keeps the emission order.
          if (*s == pin || *s == -pin) slide<GEN_ALL, ENEMY>(out, cells, base, from, *s);
        }
      }
      continue;
    }
    piece_moves<GEN_ALL, ENEMY>(out, cells, from, code);
  }

  for (const uint8_t* p = board.pawn_list[SIDE]; *p != 0; ++p) {
    const Square from = *p;
    int pin = 0;
    for (int i = 0; i < pins; ++i) {
      // The sign is dropped, because a pawn's direction depends on SIDE rather than on where the
      // pinning man stands.
      if (pin_squares[i] == from) pin = pin_steps[i] < 0 ? -pin_steps[i] : pin_steps[i];
    }
    if (pin == 0) {
      pawn_moves<SIDE>(out, cells, from, true, true, true);
    } else {
      // Absolute steps: for STEP 16 the lower capture is 15 and the higher 17; for STEP -16 the
      // lower is 17 and the higher 15. A pin along a rank is 1 and matches none, so the pawn
      // stays.
      pawn_moves<SIDE>(out, cells, from, pin == (STEP < 0 ? 1 - STEP : STEP - 1),
                       pin == (STEP < 0 ? -STEP - 1 : STEP + 1), pin == 16);
    }
  }

  if (board.ep_target != 0) {
    const Square target = board.ep_target;
    const int pawn = pawn_of_side[SIDE];
    const Square behind = target - STEP;
    // No pin lookup here: en_passant_keeps_king_safe treats the origin as empty and so finds pins
    // too. The higher file comes first, as in movegen_en_passant.
    if (cells[behind + 1] == pawn && en_passant_keeps_king_safe(board, behind + 1, target)) {
      *out++ = move_between(behind + 1, target, MOVE_FLAG_EN_PASSANT);
    }
    if (cells[behind - 1] == pawn && en_passant_keeps_king_safe(board, behind - 1, target)) {
      *out++ = move_between(behind - 1, target, MOVE_FLAG_EN_PASSANT);
    }
  }

  // No filter follows, so this uses the <true> form, whereas movegen_castling uses <false> and
  // leaves the king's destination to move_keeps_king_safe.
  constexpr int SHORT_RIGHT = castle_right_index(SIDE, false), LONG_RIGHT = castle_right_index(SIDE, true);
  if (castle_is_open<true>(board, SHORT_RIGHT)) {
    *out++ = move_between(king, board.castle_target[SHORT_RIGHT], MOVE_FLAG_CASTLE);
  }
  if (castle_is_open<true>(board, LONG_RIGHT)) {
    *out++ = move_between(king, board.castle_target[LONG_RIGHT], MOVE_FLAG_CASTLE);
  }
  list.count = static_cast<int32_t>(out - list.moves);
  return true;
}

}  // namespace

// Turns the side to move into a template argument, so the generator has its steps and masks as
// constants. The moves are pseudo-legal and appended; the caller sets list.count beforehand, as
// movegen_all does.
void movegen_pseudo(const Board& board, MoveList& list) {
  if (board.side == WHITE) {
    gen_pseudo<WHITE>(board, list);
  } else {
    gen_pseudo<BLACK>(board, list);
  }
}

void movegen_tactical(const Board& board, MoveList& list) {
  if (board.side == WHITE) {
    gen_tactical<WHITE>(board, list);
  } else {
    gen_tactical<BLACK>(board, list);
  }
}

void movegen_quiet(const Board& board, MoveList& list) {
  if (board.side == WHITE) {
    gen_quiet<WHITE>(board, list);
  } else {
    gen_quiet<BLACK>(board, list);
  }
}

void movegen_en_passant(const Board& board, MoveList& list) {
  if (board.ep_target == 0) return;
  const int side = board.side;
  // Stepping back from the target gives the row on which the capturing pawns stand; both
  // neighbours may qualify, so up to two moves are added.
  const Square behind = board.ep_target - pawn_step[side];
  const int pawn = pawn_of_side[side];
  if (board.cells[behind + 1] == pawn) {
    list.moves[list.count++] = move_between(behind + 1, board.ep_target, MOVE_FLAG_EN_PASSANT);
  }
  if (board.cells[behind - 1] == pawn) {
    list.moves[list.count++] = move_between(behind - 1, board.ep_target, MOVE_FLAG_EN_PASSANT);
  }
}

void movegen_castling(const Board& board, MoveList& list) {
  const int side = board.side;
  for (int right = castle_right_index(side, false); right <= castle_right_index(side, true); ++right) {
    if (castle_is_open<false>(board, right)) {
      list.moves[list.count++] =
          move_between(king_square(board, side), board.castle_target[right], MOVE_FLAG_CASTLE);
    }
  }
}

// The order of these calls is what gen_legal_not_in_check reproduces, so a change here must be
// made there too.
void movegen_all(const Board& board, MoveList& list) {
  list.count = 0;
  movegen_pseudo(board, list);
  movegen_en_passant(board, list);
  movegen_castling(board, list);
}

// ---- Legality ------------------------------------------------------------------------

bool move_keeps_king_safe(Board& board, Move move) {
  const int side = board.side;
  const Square from = move_from(move);
  const Square to = move_to(move);
  if (move_is_en_passant(move)) {
    // Two pawns leave their cells at once, which the pin test below does not cover, so the move is
    // played and taken back. The board must therefore be writable, though it ends unchanged.
    UndoRecord undo;
    board_play_move(board, move, undo);
    const bool safe = !square_attacked_by(board, side ^ 1, king_square(board, side));
    board_take_back(board, undo, move);
    return safe;
  }
  if (move_is_castle(move)) {
    // The king's landing square is taken from the right instead of to, so this case must come
    // before the plain king test.
    const int right = castle_right_of(board, side, to);
    const Square king_to = castle_king_destination(right);
    return !square_attacked_by(board, side ^ 1, king_to) && !castle_rook_shields(board, right, king_to);
  }
  if (board.cells[from] & KING_FLAG) return !square_attacked_by(board, side ^ 1, to);
  // Accepting an unpinned man outright presumes that the king is not in check now; movegen_legal
  // sends positions in check to movegen_evasions instead.
  if (!piece_is_pinned(board, from, side)) return true;
  const Square king = king_square(board, side);
  // A pinned man may stay on his line: king - from of -16 and king - to of -48 both give step -16.
  // A target off the line gives another value.
  return delta_line_step(king - to) == delta_line_step(king - from);
}

void movelist_keep_legal(Board& board, MoveList& list) {
  int kept = 0;
  for (int i = 0; i < list.count; ++i) {
    if (move_keeps_king_safe(board, list.moves[i])) {
      // Compacts in place: kept does not exceed i, so nothing unread is overwritten. values moves
      // along to stay paired with its move.
      list.moves[kept] = list.moves[i];
      list.values[kept] = list.values[i];
      kept++;
    }
  }
  list.count = kept;
}

void movegen_legal(Board& board, MoveList& list) {
  const bool done = board.side == WHITE ? gen_legal_not_in_check<WHITE>(board, list)
                                        : gen_legal_not_in_check<BLACK>(board, list);
  if (done) return;
  CheckSet checks;
  find_checkers(board, checks);
  movegen_evasions(board, list, checks, true, false);
}

int move_promotion_piece(Move move) {
  const int type = promotion_piece_type[(move >> 12) & 3];
  // The colour comes from the target: indices 56 to 63 mean White, lower ones Black. The result
  // has sense for promotion moves alone.
  return type | (move_to_index(move) >= 56 ? WHITE_FLAG : BLACK_FLAG);
}

// Copies line behind move up to and including MOVE_NONE, so an empty line yields the move and the
// terminator. out needs room for one more entry than line and must not be line itself, as entries
// would be overwritten before being read.
void line_prepend(Move* out, Move move, const Move* line) {
  out[0] = move;
  int i = 0;
  do {
    out[i + 1] = line[i];
  } while (line[i++] != MOVE_NONE);
}

// ---- Quiet checks ----------------------------------------------------------------------

namespace {

// A destination leaves the line through the candidate when it has another line step
// toward the enemy king.
inline bool leaves_line(Square target, Square candidate, Square enemy_king) {
  return delta_line_step(target - enemy_king) != delta_line_step(candidate - enemy_king);
}

// Used for men whose departure opens an own slider's line to the enemy king. Quiet moves that
// leave the line are emitted, and the opened line gives the check wherever the man lands.
void quiet_moves_of_candidate(const Board& board, Square from, Square enemy_king, Move*& out) {
  const int side = board.side;
  const int step = pawn_step[side];
  const uint8_t* cells = board.cells;
  const int code = cells[from];
  const int base = origin_base(from);
  if (code & PAWN_FLAGS) {
    const int row = square_relative_rank(from, side);
    if (row == SEVENTH_RANK_ROW) return;
    // One test serves both pushes: a push stays on the line when the line runs along the file, and
    // then the double push does too.
    if (cells[from + step] == EMPTY && leaves_line(from + step, from, enemy_king)) {
      emit(out, base, from + step);
      if (row == SECOND_RANK_ROW && cells[from + 2 * step] == EMPTY) emit(out, base, from + 2 * step);
    }
  } else if (code & QUEEN_FLAGS) {
    for (const int* s = piece_steps[code]; *s != 0; ++s) {
      // No line test is needed: a slider able to move along this line would already attack the
      // enemy king, with nothing between them.
      for (Square to = from + *s; cells[to] == EMPTY; to += *s) emit(out, base, to);
    }
  } else {
    for (const int* s = piece_steps[code]; *s != 0; ++s) {
      const Square to = from + *s;
      if (cells[to] == EMPTY && leaves_line(to, from, enemy_king)) emit(out, base, to);
    }
  }
}

// Quiet moves of a line mover along one ray that land where it would attack the enemy
// king, in walking order (rising rays from the lowest index, falling ones from the highest).
template <int RAY>
inline void ray_checks(Move*& out, int base, int index, SquareSet occupied, SquareSet checking) {
  for (SquareSet targets = ray_reach<RAY>(index, occupied) & ~occupied & checking; targets != 0;) {
    // Relies on the rising rays being numbered below RAY_SOUTH, so a change to that numbering
    // would reverse the order of emission.
    const int to = RAY < RAY_SOUTH ? lowest_index(targets) : highest_index(targets);
    *out++ = static_cast<Move>(base | to);
    targets ^= square_bit(to);
  }
}

// The squares from which a line mover or a knight would attack the enemy king.
struct CheckSquares {
  SquareSet diagonal;
  SquareSet straight;
  SquareSet knight;
};

// Direct checks of a man that is not a candidate: his quiet moves onto the squares from
// which he attacks the enemy king, in the generators' direction order. His own square
// stays occupied, so a line through it gives no check.
void piece_direct_checks(Move*& out, int code, Square from, SquareSet occupied, const CheckSquares& checks) {
  const int index = index_of_square[from];
  const int base = index << 6;
  const SquareSet diagonal = checks.diagonal, straight = checks.straight, both = diagonal | straight;
  switch (code & ~3) {
    case KNIGHT_FLAG:
      for (SquareSet targets = knight_squares[index] & ~occupied & checks.knight; targets != 0;
           targets &= targets - 1)
        *out++ = static_cast<Move>(base | lowest_index(targets));
      break;
    case BISHOP_FLAG:
      ray_checks<RAY_SOUTH_WEST>(out, base, index, occupied, diagonal);
      ray_checks<RAY_SOUTH_EAST>(out, base, index, occupied, diagonal);
      ray_checks<RAY_NORTH_WEST>(out, base, index, occupied, diagonal);
      ray_checks<RAY_NORTH_EAST>(out, base, index, occupied, diagonal);
      break;
    case ROOK_FLAG:
      ray_checks<RAY_SOUTH>(out, base, index, occupied, straight);
      ray_checks<RAY_WEST>(out, base, index, occupied, straight);
      ray_checks<RAY_EAST>(out, base, index, occupied, straight);
      ray_checks<RAY_NORTH>(out, base, index, occupied, straight);
      break;
    case QUEEN_FLAGS:
      ray_checks<RAY_SOUTH_WEST>(out, base, index, occupied, both);
      ray_checks<RAY_SOUTH>(out, base, index, occupied, both);
      ray_checks<RAY_SOUTH_EAST>(out, base, index, occupied, both);
      ray_checks<RAY_WEST>(out, base, index, occupied, both);
      ray_checks<RAY_EAST>(out, base, index, occupied, both);
      ray_checks<RAY_NORTH_WEST>(out, base, index, occupied, both);
      ray_checks<RAY_NORTH>(out, base, index, occupied, both);
      ray_checks<RAY_NORTH_EAST>(out, base, index, occupied, both);
      break;
    default:
      break;
  }
}

}  // namespace

// Appends pseudo-legal quiet moves that give check, in three groups: the moves of men who uncover
// a slider, then direct checks by the remaining pieces, then pawn pushes that attack the king.
// Captures, promotions and castling are left out.
void movegen_quiet_checks(const Board& board, MoveList& list) {
  const int side = board.side;
  const int own = side_flag(side);
  const int step = pawn_step[side];
  const uint8_t* cells = board.cells;
  const Square enemy_king = king_square(board, side ^ 1);
  const uint8_t* pieces = board.piece_list[side];
  Move* out = list.moves + list.count;

  Square candidates[32];
  int candidate_count = 0;
  for (int i = 1; pieces[i] != 0; ++i) {
    const Square from = pieces[i];
    const int delta = enemy_king - from;
    const int line = delta_line_step(delta);
    // A zero line means no shared rank, file or diagonal; the mask then drops men whose type
    // cannot use the line.
    if (line == 0 || (delta_attackers(delta) & cells[from]) == 0) continue;
    const Square blocker = first_occupied(board, from, line);
    // Exactly one own man stands between slider and king. He may be a pawn or the own king, since
    // the blocker is read from the cells.
    if ((cells[blocker] & own) && first_occupied(board, blocker, line) == enemy_king) {
      candidates[candidate_count++] = blocker;
    }
  }
  for (int c = 0; c < candidate_count; ++c) {
    quiet_moves_of_candidate(board, candidates[c], enemy_king, out);
  }

  const SquareSet occupied = occupied_squares(board);
  const int king_index = index_of_square[enemy_king];
  // Attack lines work both ways, so reaching outward from the enemy king finds the squares a
  // checking man has to land on.
  const CheckSquares checks = {diagonal_reach(king_index, occupied), straight_reach(king_index, occupied),
                               knight_squares[king_index]};
  for (int i = 1; pieces[i] != 0; ++i) {
    const Square from = pieces[i];
    bool is_candidate = false;
    // Candidates have had their moves emitted above; taking these pieces again would list their
    // direct checks twice.
    for (int c = 0; c < candidate_count; ++c) is_candidate |= candidates[c] == from;
    if (is_candidate) continue;
    piece_direct_checks(out, cells[from], from, occupied, checks);
  }

  const int pawn = pawn_of_side[side];
  // The cells from which a pawn attacks the king: king - 15 and king - 17 for step 16.
  const Square targets[2] = {enemy_king - step + 1, enemy_king - step - 1};
  for (const Square to : targets) {
    if (cells[to] != EMPTY) continue;
    if (cells[to - step] == pawn) {
      // A plain emit is enough, because the target lies a row short of the king's and so cannot be
      // on the last rank.
      emit(out, origin_base(to - step), to);
    } else if (cells[to - step] == EMPTY && cells[to - 2 * step] == pawn &&
               square_relative_rank(to - 2 * step, side) == SECOND_RANK_ROW) {
      emit(out, origin_base(to - 2 * step), to);
    }
  }
  list.count = static_cast<int32_t>(out - list.moves);
}

// ---- Evasions -------------------------------------------------------------------------------

// The en-passant captures that answer a check: they take the pawn that gives it or land
// between the king and a sliding checker.
static bool en_passant_evasions(const Board& board, MoveList& list, bool strict, bool stop_at_first) {
  const int side = board.side;
  const int pawn = pawn_of_side[side];
  const Square target = board.ep_target;
  const Square behind = target - pawn_step[side];
  const Square sources[2] = {behind + 1, behind - 1};
  for (const Square from : sources) {
    if (board.cells[from] != pawn) continue;
    if (strict && (piece_is_pinned(board, from, side) || !en_passant_keeps_king_safe(board, from, target))) {
      continue;
    }
    // Returning true means that an evasion exists and happens only with stop_at_first, in which
    // case it is not stored; otherwise the result is false even after moves were added.
    if (stop_at_first) return true;
    list.moves[list.count++] = move_between(from, target, MOVE_FLAG_EN_PASSANT);
  }
  return false;
}

bool movegen_evasion_pawn_captures(const Board& board, MoveList& list, Square checker, bool strict,
                                   bool stop_at_first) {
  const int side = board.side;
  const int step = pawn_step[side];
  const int pawn = pawn_of_side[side];
  // Own pawns that can take the checker stand a row before it, one column to either side.
  const Square sources[2] = {checker - step + 1, checker - step - 1};
  for (const Square from : sources) {
    if (board.cells[from] != pawn || (strict && piece_is_pinned(board, from, side))) continue;
    if (stop_at_first) return true;
    Move* out = list.moves + list.count;
    emit_pawn(out, origin_base(from), checker);
    list.count = static_cast<int32_t>(out - list.moves);
  }
  const Square target = board.ep_target;
  // target ^ 16 is the pawn that just made its double push; when he gives the check, taking him en
  // passant removes it.
  if (target != 0 && checker == (target ^ 16)) return en_passant_evasions(board, list, strict, stop_at_first);
  return false;
}

// Rebuilds the list with answers to check, in the order king steps, captures of the checker,
// interpositions. strict leaves out moves of pinned men and king steps onto attacked squares;
// without it they stay in. With stop_at_first it merely reports whether an answer exists.
bool movegen_evasions(const Board& board, MoveList& list, const CheckSet& check_set, bool strict,
                      bool stop_at_first) {
  list.count = 0;
  const int side = board.side;
  const int enemy = side ^ 1;
  const uint8_t* cells = board.cells;
  const Square king = king_square(board, side);
  const int king_base = origin_base(king);
  for (const int* s = QUEEN_STEPS; *s != 0; ++s) {
    // step leads from the king to the checker, so -step runs straight back along the same line,
    // still under attack. The second entry is read for a single check too and must then be 0,
    // which matches no step.
    if (*s == -check_set.step[0] || *s == -check_set.step[1]) continue;
    const Square to = king + *s;
    const int target = cells[to];
    if (target != EMPTY && (target & side_flag(side ^ 1)) == 0) continue;
    if (strict && square_attacked_past(board, enemy, to, king)) continue;
    if (stop_at_first) return true;
    list.moves[list.count++] = static_cast<Move>(king_base | index_of_square[to]);
  }
  // One move of another man cannot answer two checkers, so the king steps are the whole answer.
  if (check_set.count >= 2) return false;

  const Square checker = check_set.from[0];
  if (movegen_evasion_pawn_captures(board, list, checker, strict, stop_at_first)) return true;

  const uint8_t* pieces = board.piece_list[side];
  for (int i = 1; pieces[i] != 0; ++i) {
    const Square from = pieces[i];
    if (!piece_attacks_square(board, cells[from], from, checker)) continue;
    // A pinned man cannot help in a single check: the checker and the cells before it lie on
    // another line, and going there would open the line he is pinned on.
    if (strict && piece_is_pinned(board, from, side)) continue;
    if (stop_at_first) return true;
    list.moves[list.count++] = move_between(from, checker);
  }

  const int line = check_set.step[0];
  if (line == 0) return false;
  const int step = pawn_step[side];
  const int pawn = pawn_of_side[side];
  // Visits the empty cells between king and checker; a neighbouring slider gives an empty loop.
  for (Square to = king + line; to != checker; to += line) {
    if (cells[to - step] == pawn) {
      if (!strict || !piece_is_pinned(board, to - step, side)) {
        if (stop_at_first) return true;
        Move* out = list.moves + list.count;
        emit_pawn(out, origin_base(to - step), to);
        list.count = static_cast<int32_t>(out - list.moves);
      }
    } else if (cells[to - step] == EMPTY && square_relative_rank(to, side) == FOURTH_RANK_ROW &&
               cells[to - 2 * step] == pawn) {
      // Double push, tried when the target is on the fourth rank: for step 16, a target on row 7
      // needs the pawn on row 5 and row 6 empty.
      if (!strict || !piece_is_pinned(board, to - 2 * step, side)) {
        if (stop_at_first) return true;
        list.moves[list.count++] = move_between(to - 2 * step, to);
      }
    }
    // Only a set-up position has the en-passant target on a checking line.
    if (to == board.ep_target && en_passant_evasions(board, list, strict, stop_at_first)) return true;
    for (int i = 1; pieces[i] != 0; ++i) {
      const Square from = pieces[i];
      // Pawns are not in this list, so their pushes above are not repeated here, and the king in
      // slot 0 is skipped, as he cannot shield himself.
      if (!piece_attacks_square(board, cells[from], from, to)) continue;
      if (strict && piece_is_pinned(board, from, side)) continue;
      if (stop_at_first) return true;
      list.moves[list.count++] = move_between(from, to);
    }
  }
  return false;
}
