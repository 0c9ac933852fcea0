// Endgame bitbases: the run-time loaded library and its probe.
#pragma once

#include <atomic>
#include <cstdint>

#include "board/types.h"

constexpr int EGBB_NO_ANSWER = 99999;

// Loads "<directory>egbbdll.so" (egbbdll.dll on Windows), releasing any earlier one,
// and calls its load_egbb_5men(directory, cache_bytes, 1). True when loaded.
bool egbb_load(const char* directory, uint32_t cache_bytes);
// Probes a position of at most five men; false when the library has no answer.
bool egbb_probe(const Board& board, int& score);
