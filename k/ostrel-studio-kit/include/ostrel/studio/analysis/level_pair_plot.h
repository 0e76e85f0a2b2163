#pragma once
// A row of columns, each an upper and a compared level in dBFS, over a 0..-84 dB grid:
// the gap where the upper level exceeds the compared one is shaded (more strongly up to
// a 5 dB difference), the upper level is a plain curve and the compared level a gradient
// plot line; a hovered column gets a marker.
//
// [ui thread]

#include <cstddef>
#include <span>

#include "ui/geometry.h"
#include "ui/painter.h"

namespace ostrel::studio {

// The grid's bottom (dBFS); views that label the grid place their marks on it.
inline constexpr float kLevelPairFloorDb = -84.0f;

struct LevelPair {
  float upper = -120.0f;
  float compared = -120.0f;
};
static_assert(sizeof(LevelPair) == 8);

struct LevelPairColours {
  ui::Color32 upper_a;  // the upper curve is drawn half-way between these two
  ui::Color32 upper_b;
  ui::Color32 lower;  // the compared curve and its marker dot
  ui::Color32 fill;   // the shaded gap and the marker
  ui::Color32 grid;
};

// Columns with a non-finite or silent (-119.99 dB and below) upper level or a
// non-finite compared level are left out and their neighbours joined. Nothing under
// 10 x 12 points; only the grid unless some upper level lies above -84 dB.
void paint_level_pair_plot(const LevelPairColours& colours, const ui::Painter& painter,
                           ui::Rect rect, std::span<const LevelPair> columns, bool hovering,
                           std::size_t hovered_column);

}  // namespace ostrel::studio
