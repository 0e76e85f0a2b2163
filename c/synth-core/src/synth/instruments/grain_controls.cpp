#include "synth/grain_controls.h"

#include <cmath>

namespace synth {

namespace {

struct Range {
  float lower, upper, fallback;
};

// By group and position. Named catalog parameters: scan position (1.3), independent source
// scan rate (1.4), grain density (2.1), grain duration (2.3), birth-pitch spread (3.2),
// birth-gain spread (4.2), Gaussian width / Tukey taper (4.3), window peak position (4.4).
constexpr Range kRanges[4][4] = {
    {{0, 1, 0}, {0, 1, 1}, {0, 1, 0.5f}, {-4, 4, 0}},
    {{0, 1000, 40}, {0, 1, 0}, {1, 2000, 100}, {0, 1, 0}},
    {{0, 1, 0}, {0, 2400, 0}, {0, 1, 0}, {-1, 1, 0}},
    {{0, 1, 0}, {0, 24, 0}, {0.05f, 1, 0.5f}, {0.05f, 0.95f, 0.5f}},
};

}  // namespace

GrainControls GrainControls::sanitized() const noexcept {
  GrainControls out = *this;
  for (std::size_t g = 0; g < 4; ++g) {
    for (std::size_t p = 0; p < 4; ++p) {
      const Range& r = kRanges[g][p];
      float v = groups[g][p];
      if (!std::isfinite(v)) v = r.fallback;
      if (v < r.lower) v = r.lower;
      if (v > r.upper) v = r.upper;
      out.groups[g][p] = v;
    }
  }
  return out;
}

}  // namespace synth
