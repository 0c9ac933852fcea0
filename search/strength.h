// Strength levels: a weaker engine on request (UCI_LimitStrength, UCI_Elo). A level is a
// node budget per move and a choice among the top lines of a multi-line search, with a
// score margin that grows as the level drops. The full-strength path never reads it.
#pragma once

#include <cstdint>

// The UCI_Elo range. The top is the full engine's strength on the calibration scale
// (stockfish's own UCI_Elo at 10+0.1, one thread each); the engine plays at full
// strength there.
constexpr int STRENGTH_ELO_MIN = 1000;
constexpr int STRENGTH_ELO_MAX = 2150;
// Scores beyond this (mates, decided endings) are played as found: a choice among
// them could put off a win for ever.
constexpr int STRENGTH_ORDINARY_SCORE = 3000;

struct StrengthLevel {
  int elo;
  uint64_t nodes;  // node budget per move, all threads together
  int margin;      // centipawns a chosen line may lie below the best one
  int lines;       // lines searched at least, whatever MultiPV shows the interface
};

// The plan of the search in progress, written by the main thread at the search start.
struct StrengthPlan {
  bool active;
  uint64_t node_budget;
  int margin;
  int lines;        // lines searched
  int shown_lines;  // lines reported to the interface
};

extern StrengthPlan strength_plan;

// The level for an Elo in the option's range (values outside it are clamped).
StrengthLevel strength_level(int elo);
// The plan of a search at the level (0: full strength); shown_lines is the MultiPV the
// interface asked for.
void strength_plan_search(int elo, int shown_lines);
// The node limit of a limited search, given the one the go command asked for (0: none).
uint64_t strength_node_limit(uint64_t asked);
// The row to play among the rows of the last block, best first (0 at full strength).
int strength_choose_row(const int* scores, const int* bounds, int count);
// Rows of the reported lines shown to the interface, of the given number searched.
int strength_rows_shown(int searched);
// Given the rows of one block, best first, each with its score and bound, the index of
// the row to play; uniform(n) draws a number in [0, n).
int strength_pick(const int* scores, const int* bounds, int count, int margin, uint64_t (*uniform)(uint64_t));
