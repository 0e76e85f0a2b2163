#pragma once
// The loudness history of the mix-bus meters: momentary and short-term loudness
// scrolling from the newest entry on the right edge to the oldest on the left, inside a
// 14 LU window placed around the reference loudness (8 LU below it, 6 above), with a
// dashed reference line, a time grid and a hover marker. It keeps no state; the view
// owns the history and picks the hovered entry with `index_at`.
//
// [ui thread]

#include <cstddef>
#include <optional>
#include <span>

#include "ui/geometry.h"
#include "ui/painter.h"

namespace ostrel::studio {

// One history entry in LUFS; -100 or lower, or not finite, means no measurement.
struct LoudnessEntry {
  float momentary = -120.0f;
  float short_term = -120.0f;
};
static_assert(sizeof(LoudnessEntry) == 8);

struct LoudnessGraph {
  ui::Rect rect;
  ui::Color32 grid;
  ui::Color32 momentary;
  ui::Color32 short_term;

  // The history is oldest first. A reference of -100 or below, or not finite, centres
  // the window as if it were -18 LUFS; others are clamped to -60..0. Longer histories
  // than the width are decimated and smoothed, so a trace has about one point per point
  // of width. Nothing under 8 x 8 points.
  static void paint(const LoudnessGraph& graph, const ui::Painter& painter,
                    std::span<const LoudnessEntry> history, float reference_lufs,
                    std::optional<std::size_t> hover);

  // The entry nearest to x, or none outside the rectangle (edges included), for an empty
  // rectangle or an empty history.
  static std::optional<std::size_t> index_at(const LoudnessGraph& graph, float x, float y,
                                             std::size_t count);

  // One unbroken run of a trace: its glow and line (1.5 points with the brightening
  // fill below it, 1.24 without), and a live dot when it reaches the right edge.
  static void paint_trace_run(const ui::Painter& painter, const LoudnessGraph& graph,
                              std::span<const ui::Vec2> points, ui::Color32 colour, bool filled);
};

}  // namespace ostrel::studio
