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
//   games: 1901 self-play games; 245170 scored moves
//   control: 1+0.01
//   commit: not recorded (fitted before the tool kept where a model came from)
constexpr int WDL_MATERIAL_MIN = 10;
constexpr int WDL_MATERIAL_MAX = 78;
constexpr double WDL_MATERIAL_SCALE = 58.0;  // the cubics' variable is material / 58
constexpr double WDL_CENTRE[4] = {280.6378, -564.8227, 505.6008, -146.7442};  // [power 0..3]
constexpr double WDL_WIDTH[4] = {78.0961, -28.9787, 31.9411, 10.2068};        // [power 0..3]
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
