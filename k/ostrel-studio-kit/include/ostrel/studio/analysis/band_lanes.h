#pragma once
// Three stacked lanes, one per band value of a per-frame triple, each the envelope of
// its value mirrored around the lane's centre line, thinned to about one column per
// point of width, with a shaded body and an optional cursor at one frame.
//
// [ui thread]

#include <array>
#include <cstddef>
#include <span>

#include "ui/geometry.h"
#include "ui/painter.h"

namespace ostrel::studio {

using BandFrame = std::array<float, 3>;
static_assert(sizeof(BandFrame) == 12);

// The largest finite value of component `lane` (0..2) over the frames, from 0.
float column_max(std::span<const BandFrame> frames, unsigned lane);

struct BandLanes {
  std::array<ui::Color32, 3> lanes;  // the third also colours the cursor
  ui::Color32 grid;

  // Normalised by the largest finite component of all frames (at least 0.1): that value
  // reaches 15.1 % of the height either side of its centre line. Nothing under 8 x 12
  // points; the cursor only for an index below the frame count.
  static void paint(const BandLanes& lanes, const ui::Painter& painter, ui::Rect rect,
                    std::span<const BandFrame> frames, bool show_cursor, std::size_t cursor_index);
};

}  // namespace ostrel::studio
