// Win, draw and loss rates from a score and the material left.
//
// The win rate of the side to move is logistic((score - centre) / width), the loss rate its
// mirror logistic((-score - centre) / width), the draw rate the rest. Centre and width are
// cubics in the material, clamped to the range the games cover; tools/strength/wdl-fit refits them.
#include "shell/wdl.h"

#include <cmath>

namespace {

// Where the model below came from (written by tools/strength/wdl-fit; refit the same way
// after a change that moves scores, evaluation or search):
//   games: 2000; results 1/2-1/2 (763), 1-0 (644), 0-1 (593); 258308 scored moves
//   control: 10+0.1 (2000)
//   pairings: sorrelwick-a - sorrelwick-b (1000), sorrelwick-b - sorrelwick-a (1000)
//   engines: Sorrelwick 1.0 beta (4000)
//   event: Fastchess Tournament (2000)
//   played: 2026.12.31 to 2026.12.31
//   commit: f6ce2e0
//   games made with: fastchess self-play, tc=10+0.1, Threads=1, Hash=16, OwnBook=false, Move Overhead=30,
//     balanced-8ply.epd random, 1000 rounds x 2 games, 10 at once
//   fit made with: tools/strength/wdl-fit --write --commit f6ce2e0 --plot docs/wdl-model.png --made-by
//     'fastchess self-play, tc=10+0.1, Threads=1, Hash=16, OwnBook=false, Move Overhead=30, balanced-8ply.epd
//     random, 1000 rounds x 2 games, 10 at once' self-10.pgn
constexpr int WDL_MATERIAL_MIN = 10;
constexpr int WDL_MATERIAL_MAX = 78;
constexpr double WDL_MATERIAL_SCALE = 58.0;  // the cubics' variable is material / 58
constexpr double WDL_CENTRE[4] = {334.4923, -802.6713, 855.3834, -303.1654};  // [power 0..3]
constexpr double WDL_WIDTH[4] = {108.7371, -250.6937, 371.0226, -148.0807};   // [power 0..3]
// A centre below 0 would let win and loss overlap; a width below 1 makes a step.
constexpr double WDL_CENTRE_MIN = 0.0;
constexpr double WDL_WIDTH_MIN = 1.0;

constexpr int TYPE_POINTS[6] = {1, 3, 3, 5, 9, 0};  // [TYPE_PAWN .. TYPE_KING]

double cubic_at(const double (&c)[4], double x) { return ((c[3] * x + c[2]) * x + c[1]) * x + c[0]; }

// Per mille, ties rounded down: two rates whose sum is at most 1 then round to at most 1000.
int per_mille(double rate) { return static_cast<int>(std::ceil(rate * 1000.0 - 0.5)); }

}  // namespace

int wdl_material(const Board& board) {
  int material = 0;
  for (int kind = 0; kind < KIND_COUNT; kind++) material += TYPE_POINTS[kind / 2] * board.kind_count[kind];
  return material;
}

WinDrawLoss wdl_from_score(int score, int material) {
  const int m = material < WDL_MATERIAL_MIN   ? WDL_MATERIAL_MIN
                : material > WDL_MATERIAL_MAX ? WDL_MATERIAL_MAX
                                              : material;
  const double x = m / WDL_MATERIAL_SCALE;
  const double centre = std::fmax(cubic_at(WDL_CENTRE, x), WDL_CENTRE_MIN);
  const double width = std::fmax(cubic_at(WDL_WIDTH, x), WDL_WIDTH_MIN);
  const int win = per_mille(1.0 / (1.0 + std::exp(-(score - centre) / width)));
  const int loss = per_mille(1.0 / (1.0 + std::exp(-(-score - centre) / width)));
  const int draw = 1000 - win - loss;
  // Rounding error of the exponentials alone could push the sum past 1000.
  if (draw < 0) return win > loss ? WinDrawLoss{win + draw, 0, loss} : WinDrawLoss{win, 0, loss + draw};
  return WinDrawLoss{win, draw, loss};
}

WinDrawLoss wdl_from_any_score(int score, int material) {
  if (score > SCORE_DECIDED) return WinDrawLoss{1000, 0, 0};
  if (score < -SCORE_DECIDED) return WinDrawLoss{0, 0, 1000};
  return wdl_from_score(score, material);
}
