/*
 * Turns spectrum levels into smoothed lines and paints them as a trail of ageing copies, and
 * separately paints a soft glow for a tab. Stored and live trails share one path: each curve gets
 * an age, trail_curves smooths it and adds in-between copies, and paint_copies paints the result
 * in order. They differ only in the age, which is worked out from the position for stored curves
 * and supplied by the caller for live ones. Curves must come oldest first, because the steps
 * between them are measured as falling age.
 */
#include "nattle/views/trails.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>

#include "nattle/views/glyphs.h"
#include "ostrel/studio/analysis/curve_waterfall.h"
#include "ui/frame_output.h"
#include "ui/painter.h"
#include "ui/shapes.h"

namespace nattle::views {
namespace {

constexpr float kLowestDb = -120.0f;
constexpr float kHighestDb = 12.0f;
constexpr int kTaps = 29;
constexpr int kHalfTaps = 15;  // the window's peak tap
// The sum of the 29 window taps. Dividing by it keeps a flat spectrum at its own level.
constexpr float kWindowSum = 15.0f;
constexpr std::size_t kLevelStep = 2;
constexpr float kLastLevel = static_cast<float>(kSpectrumLevels - 1);

// Neighbours closer in age than this need no step between them; farther ones are
// far enough apart that the in-between copy would look like a curve of its own.
constexpr float kStepShortest = 0.038f;
constexpr float kStepLongest = 0.14f;

void paint_copies(const ui::Painter& painter, const std::vector<TrailCurve>& copies,
                  const TrailLook& look) {
  for (const TrailCurve& copy : copies)
    ostrel::studio::paint_waterfall_curve(look.ramp, painter, copy.points, copy.age,
                                          look.visibility, look.background, look.aged,
                                          copy.in_between);
}

}  // namespace

// Smooths power rather than decibels, then converts back, so a strong peak outweighs the quiet
// levels around it.
std::vector<ui::Vec2> smoothed_spectrum_points(const SpectrumPlot& plot,
                                               std::span<const float, kSpectrumLevels> levels) {
  std::array<float, kSpectrumLevels> power{};
  for (std::size_t i = 0; i < kSpectrumLevels; ++i) {
    // NaN reads as the lowest level, like silence.
    const float level =
        std::isnan(levels[i]) ? kLowestDb : std::clamp(levels[i], kLowestDb, kHighestDb);
    // The clamp above keeps each power above zero and finite, which the logarithm further down
    // needs.
    power[i] = std::pow(10.0f, level / 10.0f);
  }
  std::array<float, kTaps> window{};
  for (int k = 1; k <= kTaps; ++k)
    window[k - 1] = 0.5f - 0.5f * std::cos(static_cast<float>(k) * std::numbers::pi_v<float> /
                                           static_cast<float>(kHalfTaps));
  const float span = plot.top_db - plot.floor_db;
  std::vector<ui::Vec2> points;
  points.reserve(kSmoothedPoints);
  for (std::size_t b = 0; b < kSpectrumLevels; b += kLevelStep) {
    float sum = 0.0f;
    for (int k = 1; k <= kTaps; ++k) {
      // The window is centred on b, at k = 15. Past either end the outermost level is repeated, so
      // the curve does not sag at the edges.
      const int bin =
          std::clamp(static_cast<int>(b) - kHalfTaps + k, 0, static_cast<int>(kSpectrumLevels) - 1);
      sum += window[k - 1] * power[bin];
    }
    const float level = 10.0f * std::log10(sum / kWindowSum);
    const float fraction = (level - plot.floor_db) / span;
    // NaN can arise from 0 / 0 when the plot's top and floor are equal; it is drawn at the floor.
    const float height = std::isnan(fraction) ? 0.0f : std::clamp(fraction, 0.0f, 1.0f);
    points.push_back({plot.rect.min.x + plot.rect.width() * static_cast<float>(b) / kLastLevel,
                      plot.rect.max.y - plot.rect.height() * height});
  }
  return points;
}

// Ages fall evenly and stay strictly between 0 and 1: four curves get 0.8, 0.6, 0.4 and 0.2.
float stored_curve_age(std::size_t i, std::size_t n) noexcept {
  return static_cast<float>(n - i) / static_cast<float>(n + 1);
}

std::vector<TrailCurve> trail_curves(const SpectrumPlot& plot, std::span<const AgedCurve> curves) {
  std::vector<TrailCurve> out;
  for (const AgedCurve& curve : curves) {
    TrailCurve copy{smoothed_spectrum_points(plot, curve.levels), curve.age, false};
    if (copy.points.empty()) break;
    if (!out.empty()) {
      // The last entry is a real curve, since an in-between copy is always followed by one. This
      // reference points into out and must not be read after a push_back.
      const TrailCurve& previous = out.back();
      const float gap = previous.age - copy.age;
      // Stored curves are 1 / (n + 1) apart, so they get in-between copies for 7 to 25 curves.
      // Ages 0.8 and 0.7 put a copy at 0.75.
      if (gap > kStepShortest && gap < kStepLongest && previous.points.size() == copy.points.size())
        out.push_back({midpoint_points(previous.points, copy.points), copy.age + gap / 2.0f, true});
    }
    out.push_back(std::move(copy));
  }
  return out;
}

void draw_spectrum_trail(const ui::Painter& painter, const SpectrumPlot& plot,
                         std::span<const SpectrumCurve> history, const TrailLook& look) {
  std::vector<AgedCurve> aged;
  aged.reserve(history.size());
  for (std::size_t i = 0; i < history.size(); ++i)
    aged.push_back({history[i], stored_curve_age(i, history.size())});
  paint_copies(painter, trail_curves(plot, aged), look);
}

void draw_live_spectrum_trail(const ui::Painter& painter, const SpectrumPlot& plot,
                              std::span<const AgedCurve> curves, const TrailLook& look) {
  paint_copies(painter, trail_curves(plot, curves), look);
}

void draw_tab_glow(const ui::Painter& painter, ui::Rect rect, ui::Color32 colour, float opacity) {
  // Written as a negation so that a NaN opacity also draws nothing.
  if (!(opacity > 0.0f)) return;
  constexpr std::array<float, 3> kRowAt{0.0f, 0.64f, 1.0f};
  // The glow is clear at the top and strongest at the middle of the bottom edge; the outer columns
  // have 32 percent of the centre's strength.
  constexpr std::array<float, 3> kRowWeight{0.0f, 0.055f, 0.19f};
  constexpr std::array<float, 3> kColumnAt{0.0f, 0.5f, 1.0f};
  constexpr std::array<float, 3> kColumnWeight{0.32f, 1.0f, 0.32f};
  auto mesh = std::make_shared<ui::Mesh>();
  for (std::size_t row = 0; row < 3; ++row)
    for (std::size_t column = 0; column < 3; ++column)
      mesh->vertices.push_back(
          {{rect.min.x + rect.width() * kColumnAt[column],
            rect.min.y + rect.height() * kRowAt[row]},
           {0.0f, 0.0f},
           colour.multiply(kRowWeight[row] * kColumnWeight[column] * opacity)});
  for (std::uint32_t row = 0; row < 2; ++row)
    for (std::uint32_t column = 0; column < 2; ++column) {
      // Vertices are stored row by row, three to a row. The cell at row 1, column 1 starts at 4
      // and gives the triangles 4, 5, 8 and 4, 8, 7.
      const std::uint32_t corner = row * 3 + column;
      mesh->indices.insert(mesh->indices.end(),
                           {corner, corner + 1, corner + 4, corner, corner + 4, corner + 3});
    }
  painter.add(ui::MeshShape{std::move(mesh)});
}

}  // namespace nattle::views
