// Evaluation entry points used by the shell and the search.
#pragma once

#include "board/types.h"

// Static score for the side to move; alpha/beta only steer the lazy exit. A decided score
// (a solved ending's) is relative to the board, as the transposition table keeps it: the
// search counts it from its root.
int eval_position(int thread, const Board& board, int alpha, int beta);
// Per-thread caches for threads 0..count-1; allocates only slots still missing,
// so a later call with a larger count adds caches for the new threads.
void eval_caches_init(int count);
void pawn_masks_init();
void pawn_rank_factor_init();
void piece_tables_init();
// Dead-draw recogniser for at most four men.
bool recognize_draw(const Board& board, int thread);
// The "eval" command: term table, then "total <stm score> white <white score>".
void eval_print(const Board& board);
// The root of the searches to come. When it is bishop and knight against the king, or queen
// against rook, or one capture away, starts solving that ending on a thread of its own at idle
// priority (once per process); the evaluation uses the solution once it is ready.
void solved_endings_request(const Board& board);
