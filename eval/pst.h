// Piece-square table: opening/endgame value of every piece kind on every square, White's view.
#pragma once

#include <cstdint>

#include "board/types.h"

// [kind 0..11][64-index][stage: 0 opening, 1 endgame]
extern int16_t pst_table[KIND_COUNT][64][2];

void pst_build();
