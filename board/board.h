// Board layer: start-up tables, FEN and move text, keys and make/unmake,
// attacks, move generation and static exchange evaluation.
#pragma once

#include <cstddef>
#include <cstdint>

#include "board/types.h"

// ---- Start-up tables (read-only after start) ---------------------------------
// Delta-indexed tables hold 239 entries addressed by (target - origin) + DELTA_OFFSET.
constexpr int DELTA_OFFSET = 119;
constexpr int DELTA_SIZE = 239;

extern const Square square_of_index[64];
extern int8_t index_of_square[256];
extern uint8_t on_last_rank[256];
extern int8_t kind_of_piece[256];
extern int8_t type_of_piece[256];
extern const int piece_of_kind[KIND_COUNT];
extern const int pawn_of_side[2];
extern const int pawn_step[2];
extern const int* piece_steps[256];  // step list ending in 0, or an empty list
extern uint8_t castle_keep_mask[256];
extern const int promotion_piece_type[4];
extern int piece_value[256];
extern const char PIECE_LETTERS[];  // "PpNnBbRrQqKk"
// Step lists ending in 0, in the order every generator tries directions.
extern const int KNIGHT_STEPS[9];
extern const int BISHOP_STEPS[5];
extern const int ROOK_STEPS[5];
extern const int QUEEN_STEPS[9];  // also the king's

extern uint8_t attackers_of_delta[DELTA_SIZE];
extern int8_t step_of_delta[DELTA_SIZE];
extern int8_t line_step_of_delta[DELTA_SIZE];
extern uint8_t sliders_of_step_table[35];  // step + 17
extern int8_t slider_kind_of_piece[256];
extern int8_t square_distance_table[DELTA_SIZE];
extern int8_t king_zone_steps[4][DELTA_SIZE][3];

extern const uint64_t random64[781];
extern uint64_t castle_key[16];

inline int delta_attackers(int delta) { return attackers_of_delta[delta + DELTA_OFFSET]; }
inline int delta_step(int delta) { return step_of_delta[delta + DELTA_OFFSET]; }
inline int delta_line_step(int delta) { return line_step_of_delta[delta + DELTA_OFFSET]; }
inline int sliders_of_step(int step) { return sliders_of_step_table[step + 17]; }
inline int square_distance(Square a, Square b) { return square_distance_table[b - a + DELTA_OFFSET]; }
inline Square move_from(Move m) { return square_of_index[move_from_index(m)]; }
inline Square move_to(Move m) { return square_of_index[move_to_index(m)]; }
// The man a move takes where it lands: none for castling, whose destination holds the own
// rook in Chess960 (en passant takes its pawn from another square).
inline int move_victim(const Board& board, Move m) {
  return move_is_castle(m) ? EMPTY : board.cells[move_to(m)];
}

// The four builders are called once each by start-up, in its own order.
void board_tables_init_squares();
void board_tables_init_pieces();
void board_tables_init_values();
void board_tables_init_castling();
void square_distance_init();
void attack_tables_init();
void castle_key_init();

// ---- FEN, position command and move text ----------------------------------------
extern const char START_FEN[];

// Why a position cannot be set up, and what the fault concerns.
enum BoardFault : int {
  BOARD_LEGAL,
  BOARD_BAD_FEN,            // the text breaks the FEN grammar at `offset`
  BOARD_BAD_CELL,           // a cell holds no man the board knows
  BOARD_KING_COUNT,         // `side` has no king or more than one
  BOARD_TOO_MANY_PIECES,    // `side` has more than 16 men besides its pawns
  BOARD_TOO_MANY_PAWNS,     // `side` has more than 8 pawns
  BOARD_PAWN_ON_LAST_RANK,  // a pawn of `side` on rank 1 or 8
  BOARD_TOO_MANY_MEN,       // `side` has more than 16 men
  BOARD_OPPONENT_IN_CHECK,  // `side`, the side not to move, is in check
  BOARD_BAD_MOVE,           // move `move_number` (from 1) of a list does not convert or is not legal
};

struct BoardVerdict {
  BoardFault fault;
  int offset;  // into the FEN text, from 0
  int side;
  int move_number;
  char move_text[8];  // as sent, cut to 7 characters
};

// Why not, in words ("Black, not to move, is in check").
void board_verdict_write(const BoardVerdict& verdict, char* buffer, size_t size);

// With chess960 the castling field's K, Q, k, q name the outermost rook of the wing, and
// castling moves are written as the king taking its rook.
// Sets board to the FEN's position when the text is well formed and the position legal;
// otherwise leaves board as it was and says why. Never ends the process.
bool board_read_fen(Board& board, const char* text, bool chess960, BoardVerdict& verdict);
// For the engine's own fixed positions: a malformed or impossible one ends the process.
void board_from_fen(Board& board, const char* text, bool chess960 = false);
// Completes a board whose cells, side, castling rights, en-passant target and clock are set:
// lists, counts, sums and keys. An impossible position gives its fault (and the side it
// concerns) and leaves the board unusable.
BoardFault board_build_lists(Board& board, int& side);
void board_init_list(Board& board);  // fatal on an impossible position
// Sets board from a whole "position ..." line. A FEN that board_read_fen refuses, or a move of
// the list that does not convert or is not legal, refuses the whole command: board keeps the
// position it had, and the verdict says why.
bool position_command(Board& board, const char* line, bool chess960, BoardVerdict& verdict);
bool position_command(Board& board, const char* line, bool chess960 = false);
Square text_to_square(const char* text);
Move text_to_move(const char* text, const Board& board);
bool move_write_text(Move move, char* buffer, size_t size);
void line_write_text(const Move* moves, char* buffer);  // buffer of 512 bytes
constexpr size_t LINE_TEXT_SIZE = 512;

// ---- Keys and make/unmake ----------------------------------------------------------
uint64_t key_of_position(const Board& board);
uint64_t key_of_pawns(const Board& board);
uint64_t key_of_material(const Board& board);

void board_play_move(Board& board, Move move, UndoRecord& undo);
// The key the move leads to when it is a plain move or capture, read before it is made, so
// that the table can start loading the child's entry early. Other moves give a key that
// may differ: fit for a prefetch only.
uint64_t board_key_after(const Board& board, Move move);
void board_take_back(Board& board, const UndoRecord& undo, Move move);
void board_play_null(Board& board, NullUndo& saved);
void board_take_back_null(Board& board, const NullUndo& saved);
// Drops keys older than the repetition test can reach when the history fills up.
void board_compact_history(Board& board);
// Recomputes lists, counts, pawn files, sums and keys from scratch and compares.
bool board_is_ok(const Board& board);

// ---- Attacks ---------------------------------------------------------------------------
bool square_attacked_by(const Board& board, int side, Square square);
int find_checkers(const Board& board, CheckSet& check_set);
bool piece_is_pinned(const Board& board, Square square, int side);

// ---- Move generation ---------------------------------------------------------------------
void movegen_pseudo(const Board& board, MoveList& list);
void movegen_en_passant(const Board& board, MoveList& list);
void movegen_castling(const Board& board, MoveList& list);
void movegen_all(const Board& board, MoveList& list);
void movegen_legal(Board& board, MoveList& list);
void movegen_tactical(const Board& board, MoveList& list);
void movegen_quiet(const Board& board, MoveList& list);
void movegen_quiet_checks(const Board& board, MoveList& list);
bool movegen_evasions(const Board& board, MoveList& list, const CheckSet& check_set, bool strict,
                      bool stop_at_first);
bool movegen_evasion_pawn_captures(const Board& board, MoveList& list, Square checker, bool strict,
                                   bool stop_at_first);
bool move_keeps_king_safe(Board& board, Move move);
void movelist_keep_legal(Board& board, MoveList& list);
int move_promotion_piece(Move move);
void line_prepend(Move* out, Move move, const Move* line);

// ---- Static exchange evaluation ---------------------------------------------------------
int exchange_eval(const Board& board, Move move);
int exchange_continue(AttackerList lists[2], const Board& board, int side, Square square, int value);
void exchange_add_xray(Square target, const Board& board, AttackerList lists[2], Square square);
void exchange_list_insert(AttackerList& list, Square square, const Board& board);

// ---- Perft (debug command and benchmarks) -------------------------------------------------
uint64_t perft_count(Board& board, int depth);
// Prints "<move>: <count>" per legal root move, an empty line, "Nodes searched: <total>".
uint64_t perft_divide(Board& board, int depth);
