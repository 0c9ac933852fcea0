// The shared transposition table: its life cycle, lookup, saves and fill figures.
//
// Lock-free by design: every thread reads and writes entries as two relaxed 64-bit words.
// A reader may see the key of one write with the data of another; a table move is only a
// hint that the picker validates before playing it, and a wrong score costs quality only.
#pragma once

#include <cstdint>

#include "board/types.h"

constexpr int TT_NONE = 0, TT_UPPER = 1, TT_LOWER = 2, TT_EXACT = 3;

struct TableHit {
  Move move;
  int32_t depth;  // 0..255
  int32_t bound;  // 0..3
  int32_t score;  // sign-extended stored form
};

// ---- Life cycle ---------------------------------------------------------------------------
void ttable_startup();
// Builds an empty table of at most megabytes (4..1024) of 2^k entries, replacing any other.
void ttable_create(int megabytes);
void ttable_destroy();
void ttable_wipe();
// The size the table was built for; 0 when none exists.
int ttable_megabytes();
// Index range 2^k of a table of megabytes (4..1024).
uint32_t ttable_index_range(int megabytes);

// ---- Search stamps and fill figures --------------------------------------------------------
void ttable_set_stamp(int stamp);
void ttable_next_stamp();
uint32_t ttable_fill_count();
uint32_t ttable_entry_count();

// ---- Lookup and save -------------------------------------------------------------------------
bool ttable_lookup(uint64_t key, TableHit& hit);
// Starts loading the bucket of a position that is about to be looked up.
void ttable_prefetch(uint64_t key);
// New entries are counted in the saving thread's slot.
void ttable_save(uint64_t key, Move move, int depth, int bound, int score, int thread);
// Saves the moves of a line, each with the weakest depth and no bound, root move last.
void ttable_save_line(const Move* line, Board& board, int thread);
