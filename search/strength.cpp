// Strength levels: the level table, the search plan of a limited search and the choice
// of the line to play among the searched ones.
#include "search/strength.h"

#include <cmath>

#include "book/book.h"
#include "search/records.h"
#include "search/ttable.h"

StrengthPlan strength_plan;

namespace {

// The level table, calibrated against stockfish's UCI_Elo (see the README). Between two
// rows the budget is interpolated geometrically, the margin and the lines linearly. The
// budget is the lever that holds at any time control; the margin among the lines adds the
// plausible inaccuracies of a weaker player. Above the lowest levels the margin stays
// below the cost of a minor piece, so a piece is never left hanging at once. Near the top
// the extra lines cost more depth than a choice is worth: from 2000 one line, no choice.
constexpr StrengthLevel LEVELS[] = {
    {STRENGTH_ELO_MIN, 1000, 200, 4},
    {1400, 7000, 100, 4},
    {1700, 31000, 60, 4},
    {2000, 150000, 0, 1},
    // Not played: the top of the range is the full engine; this row only shapes the
    // levels just below it.
    {STRENGTH_ELO_MAX, 1000000, 0, 1},
};
constexpr int LEVEL_COUNT = sizeof(LEVELS) / sizeof(LEVELS[0]);

bool pick_eligible(int best, int score, int bound, int margin) {
  // A fail-low row's real score may lie anywhere below what it shows.
  if (bound == TT_UPPER) return false;
  if (score > STRENGTH_ORDINARY_SCORE || score < -STRENGTH_ORDINARY_SCORE) return false;
  return best - score <= margin;
}

}  // namespace

StrengthLevel strength_level(int elo) {
  if (elo <= LEVELS[0].elo) return LEVELS[0];
  if (elo >= LEVELS[LEVEL_COUNT - 1].elo) return LEVELS[LEVEL_COUNT - 1];
  int upper = 1;
  while (LEVELS[upper].elo < elo) upper++;
  const StrengthLevel& a = LEVELS[upper - 1];
  const StrengthLevel& b = LEVELS[upper];
  double t = static_cast<double>(elo - a.elo) / (b.elo - a.elo);
  StrengthLevel level;
  level.elo = elo;
  level.nodes =
      static_cast<uint64_t>(std::lround(a.nodes * std::pow(static_cast<double>(b.nodes) / a.nodes, t)));
  level.margin = static_cast<int>(std::lround(a.margin + t * (b.margin - a.margin)));
  level.lines = static_cast<int>(std::lround(a.lines + t * (b.lines - a.lines)));
  return level;
}

void strength_plan_search(int elo, int shown_lines) {
  StrengthPlan& plan = strength_plan;
  plan.shown_lines = shown_lines;
  plan.lines = shown_lines;
  plan.node_budget = 0;
  plan.margin = 0;
  plan.active = elo > 0 && elo < STRENGTH_ELO_MAX;
  if (!plan.active) return;
  StrengthLevel level = strength_level(elo);
  plan.node_budget = level.nodes;
  plan.margin = level.margin;
  if (plan.lines < level.lines) plan.lines = level.lines;
}

int strength_pick(const int* scores, const int* bounds, int count, int margin,
                  uint64_t (*uniform)(uint64_t)) {
  if (count <= 1) return 0;
  const int best = scores[0];
  if (best > STRENGTH_ORDINARY_SCORE || best < -STRENGTH_ORDINARY_SCORE) return 0;
  // A row weighs by how far inside the margin it lies: the best row most, a row at the
  // edge of the margin least.
  uint64_t weights[MAX_LINES];
  uint64_t total = 0;
  if (count > MAX_LINES) count = MAX_LINES;
  for (int i = 0; i < count; i++) {
    int below = best - scores[i] > 0 ? best - scores[i] : 0;
    weights[i] = i == 0 || pick_eligible(best, scores[i], bounds[i], margin)
                     ? static_cast<uint64_t>(margin - below + 1)
                     : 0;
    total += weights[i];
  }
  uint64_t draw = uniform(total);
  for (int i = 0; i < count; i++) {
    if (draw < weights[i]) return i;
    draw -= weights[i];
  }
  return 0;
}

int strength_choose_row(const int* scores, const int* bounds, int count) {
  // Without a margin there is no choice: the move is the full engine's.
  if (!strength_plan.active || strength_plan.margin == 0) return 0;
  return strength_pick(scores, bounds, count, strength_plan.margin, book_random);
}

int strength_rows_shown(int searched) {
  if (!strength_plan.active || strength_plan.shown_lines > searched) return searched;
  return strength_plan.shown_lines;
}

uint64_t strength_node_limit(uint64_t asked) {
  return asked > 0 && asked < strength_plan.node_budget ? asked : strength_plan.node_budget;
}
