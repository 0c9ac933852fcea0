// Transposition-table internals visible to the tests (the search API is in search/records.h).
#pragma once

#include <cstdint>

// Index range 2^k of the table for a Hash value in megabytes: 0..3 count as 16, values
// below 0 or above 1024 as 1024.
uint32_t ttable_index_range(int megabytes);
