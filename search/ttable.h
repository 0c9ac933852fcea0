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
enum TableResult {
  TABLE_BUILT,
  TABLE_TOO_LARGE,  // more than the machine's memory, or than it has free
  TABLE_REFUSED,    // the system would not give the memory
};
// Builds an empty table of at most megabytes of 2^k entries in place of the current one,
// cleared by up to threads threads. When it cannot be built the current table stays (when
// only the room of both at once was missing, at its size but emptied; no table at all when
// even that fails).
TableResult ttable_create(int megabytes, int threads = 1);
void ttable_destroy();
void ttable_wipe(int threads = 1);
// The size the table was built for; 0 when none exists.
int ttable_megabytes();
// Index range 2^k of a table of megabytes; past 2^32 on 64-bit builds.
uint64_t ttable_index_range(int megabytes);
// First entry of a key's bucket: a table of 2^k entries takes the key's low k bits, the
// low half for the tables up to 2^32 entries and bits of the high half above that.
uint64_t ttable_bucket_index(uint64_t key, uint64_t mask);

// ---- Search stamps and fill figures --------------------------------------------------------
void ttable_set_stamp(int stamp);
void ttable_next_stamp();
uint64_t ttable_fill_count();
uint64_t ttable_entry_count();

// ---- Lookup and save -------------------------------------------------------------------------
bool ttable_lookup(uint64_t key, TableHit& hit);
// Starts loading the bucket of a position that is about to be looked up.
void ttable_prefetch(uint64_t key);
// New entries are counted in the saving thread's slot.
void ttable_save(uint64_t key, Move move, int depth, int bound, int score, int thread);
// Saves the moves of a line, each with the weakest depth and no bound, root move last.
void ttable_save_line(const Move* line, Board& board, int thread);
