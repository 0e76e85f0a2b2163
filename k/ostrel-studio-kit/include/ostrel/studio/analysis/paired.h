#pragma once
// Two level series compared side by side, each a mirrored envelope in its own rectangle
// and colour, scaled together by the largest value of either, under one vertical grid and
// one playhead. Pure painting: it senses no input.
//
// [ui thread]

#include <cstddef>
#include <span>

#include "ui/geometry.h"
#include "ui/painter.h"

namespace ostrel::studio {

struct PairedEnvelopes {
  ui::Rect rect_a, rect_b;
  ui::Color32 colour_a, colour_b;
  ui::Color32 grid;

  // The selected series (0 or 1) is drawn at full strength, the other at 0.6; any other
  // index selects neither and marks B with the playhead. The playhead (a fraction of the
  // series' span) shows when asked and finite within 0..1. Nothing unless both rectangles
  // are at least 2 x 2 points.
  void paint(const ui::Painter& painter, std::span<const float> series_a,
             std::span<const float> series_b, std::size_t selected, bool show_playhead,
             float playhead) const;
};

}  // namespace ostrel::studio
