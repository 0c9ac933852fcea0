// Win, draw and loss rates from a score: the model fitted to the engine's own games.
#pragma once

#include <cstdint>

#include "board/types.h"

// Per mille, the side to move's view; the three always sum to 1000.
struct WinDrawLoss {
  int32_t win;
  int32_t draw;
  int32_t loss;
};

// Material counted 1/3/3/5/9 for both sides, the measure the model's curves are read at.
int wdl_material(const Board& board);
// The model at a score that is neither a mate nor a decided ending.
WinDrawLoss wdl_from_score(int score, int material);
// Any score: mates and decided endings give the certain result, the rest the model.
WinDrawLoss wdl_from_any_score(int score, int material);
