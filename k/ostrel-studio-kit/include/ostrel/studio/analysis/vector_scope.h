#pragma once
// The mid/side vector scope: stereo frames as points in a round graticule (mono on the
// vertical axis, side on the horizontal one), a primary set drawn bright (glowing dots,
// or a fading trace) over a faint secondary set, scaled so that the loudest finite frame
// reaches 96 % of the radius. At most 2,048 frames of a slice are drawn.
//
// [ui thread]

#include <span>

#include "ostrel/studio/analysis/stereo_frame.h"
#include "ui/geometry.h"
#include "ui/painter.h"

namespace ostrel::studio {

inline constexpr std::size_t kScopeMaxFrames = 2048;

struct VectorScope {
  std::span<const StereoFrame> secondary;
  std::span<const StereoFrame> primary;
  ui::Color32 grid;
  ui::Color32 secondary_colour;
  ui::Color32 primary_colour;
  bool trace_mode = false;

  // Nothing when the radius min(w, h) / 2 - 2 is under 12; ticks only above 80.
  static void paint(const VectorScope& scope, const ui::Painter& painter, ui::Rect rect);
};

// One square of side `size` per frame that is finite and not silent, at
// (cx + side k, cy - mid k), in one mesh; with `fade` the first frame is the brightest.
void paint_vector_dots(const ui::Painter& painter, std::span<const StereoFrame> frames, float cx,
                       float cy, float scale, ui::Color32 colour, float size, bool fade);

// The frames as overlapping 48-frame polylines walked back from the end, each window
// sharing one frame with the next; windows nearer the start are stronger and on top.
void paint_vector_trail(const ui::Painter& painter, std::span<const StereoFrame> frames, float cx,
                        float cy, float scale, ui::Color32 colour, float strength);

}  // namespace ostrel::studio
