// Transposition-table calls of the search threads and the tests (the shared API is in search/records.h).
#pragma once

#include <cstdint>

#include "board/types.h"

// Index range 2^k of the table for a Hash value in megabytes: 0..3 count as 16, values
// below 0 or above 1024 as 1024.
uint32_t ttable_index_range(int megabytes);

// Starts loading the bucket of a position that is about to be looked up.
void ttable_prefetch(uint64_t key);

// The save of a search thread: its new entries are counted in that thread's slot.
void ttable_save(uint64_t key, Move move, int depth, int bound, int score, int thread);
