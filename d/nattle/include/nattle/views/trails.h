#pragma once
// The Depth waterfall of the plot view: a history of spectrum curves drawn as a
// fading trail, with an in-between copy wherever two neighbours are far enough apart
// in age for the eye to see a step; and the glow under the active stage tab.
//
// [ui thread] for the painters; the point routines run on any thread.

#include <array>
#include <cstddef>
#include <span>
#include <vector>

#include "ostrel/studio/analysis/plot_line.h"
#include "ui/geometry.h"

namespace ui {
class Painter;
}

namespace nattle::views {

inline constexpr std::size_t kSpectrumLevels = 241;  // at 20 x 1000^(i / 240) Hz
inline constexpr std::size_t kSmoothedPoints = 121;  // every second level
using SpectrumCurve = std::array<float, kSpectrumLevels>;

// The plot rectangle and the levels of its bottom and top edges (dB).
struct SpectrumPlot {
  ui::Rect rect;
  float floor_db = -90.0f;
  float top_db = 0.0f;
};

// The spectrum smoothed by a 29-tap raised cosine (in power, levels clamped to
// -120..+12 dB) at every second level, as plot points from left to right; the level
// is clamped to the plot's edges. [any thread]
std::vector<ui::Vec2> smoothed_spectrum_points(const SpectrumPlot& plot,
                                               std::span<const float, kSpectrumLevels> levels);

// One copy of the trail as the painter receives it.
struct TrailCurve {
  std::vector<ui::Vec2> points;
  float age = 0.0f;  // 0 newest .. 1 oldest
  bool in_between = false;
};

// A curve of the trail with its age, oldest first.
struct AgedCurve {
  std::span<const float, kSpectrumLevels> levels;
  float age = 0.0f;
};

// The copies in drawing order: each curve, preceded by the midpoint of it and the one
// before when their ages differ by more than 0.038 and less than 0.14 and both have
// as many points. A curve without points ends the trail. [any thread]
std::vector<TrailCurve> trail_curves(const SpectrumPlot& plot, std::span<const AgedCurve> curves);
// The ages of n stored curves, oldest first: (n - i) / (n + 1). [any thread]
float stored_curve_age(std::size_t i, std::size_t n) noexcept;

// How the studio kit's waterfall painter draws each copy.
struct TrailLook {
  ostrel::studio::ColourRamp ramp;
  float visibility = 1.0f;
  ui::Color32 background;
  std::array<ui::Color32, 3> aged{};
};

// A stored history (oldest first) and a live sequence that brings its own ages.
// [ui thread]
void draw_spectrum_trail(const ui::Painter& painter, const SpectrumPlot& plot,
                         std::span<const SpectrumCurve> history, const TrailLook& look);
void draw_live_spectrum_trail(const ui::Painter& painter, const SpectrumPlot& plot,
                              std::span<const AgedCurve> curves, const TrailLook& look);

// The glow under the active stage tab: a 3 x 3 vertex mesh whose colour, scaled by
// the row and column weights and the opacity, brightens towards the bottom centre.
// Nothing at an opacity of 0 or less. [ui thread]
void draw_tab_glow(const ui::Painter& painter, ui::Rect rect, ui::Color32 colour, float opacity);

}  // namespace nattle::views
