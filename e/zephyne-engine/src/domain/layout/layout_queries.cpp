// Metrics and the hit-testing queries the score canvas and the groove grid run
// against a built layout.

#include <algorithm>
#include <array>
#include <cmath>

#include "base/saturate.h"
#include "zephyne/domain/layout.h"

namespace zephyne {
namespace {

constexpr float kMinPageWidth = 460.0f;
constexpr float kMaxPageWidth = 2800.0f;
constexpr float kMinZoom = 0.7f;
constexpr float kMaxZoom = 1.8f;
constexpr float kLastFraction = 0.9999f;  // keeps time_at_x inside its measure
constexpr double kKeepPieceSteps = 0.72;  // the current piece holds within this distance

std::uint64_t round_ms(double t) noexcept {
  return base::saturating_round<std::uint64_t>(t);
}

}  // namespace

// Non-finite input is tested first because clamp passes NaN through; even an infinite width gives
// the minimum page. The sizes are clamped separately, so they do not scale evenly: at zoom 1.8 the
// system height would be 248.4 and is held at 240, at 0.7 the line spacing would be 6.72 and is
// held at 7.5.
LayoutMetrics LayoutMetrics::make(float width, float zoom, std::uint8_t grid) noexcept {
  LayoutMetrics m;
  m.page_width =
      std::isfinite(width) ? std::clamp(width, kMinPageWidth, kMaxPageWidth) : kMinPageWidth;
  m.zoom = std::isfinite(zoom) ? std::clamp(zoom, kMinZoom, kMaxZoom) : 1.0f;
  // Sizes at zoom 1 and the ranges the zoomed sizes are kept in.
  constexpr float kSpacing = 9.6f, kMinSpacing = 7.5f, kMaxSpacing = 18.0f;
  constexpr float kSystem = 138.0f, kMinSystem = 112.0f, kMaxSystem = 240.0f;
  constexpr float kOffset = 48.0f, kMinOffset = 38.0f, kMaxOffset = 88.0f;
  m.line_spacing = std::clamp(kSpacing * m.zoom, kMinSpacing, kMaxSpacing);
  m.system_height = std::clamp(kSystem * m.zoom, kMinSystem, kMaxSystem);
  m.staff_offset = std::clamp(kOffset * m.zoom, kMinOffset, kMaxOffset);
  m.grid = grid;
  return m;
}

// The result points into `measures`, so it is valid only until they are rebuilt. A time before the
// score gives the first measure, one past the end the last measure at its right edge. With 2000 ms
// bars, 4500 falls in bar 2, a quarter of the way across its content.
std::optional<MeasureAtTime> DrumLayout::measure_at(double t) const noexcept {
  if (measures.empty()) return std::nullopt;
  std::size_t index = 0;
  if (measures.size() > 1 && bar_duration > 0.0) {
    const auto bar = base::saturating_floor<std::uint64_t>(std::max(t, 0.0) / bar_duration);
    index = static_cast<std::size_t>(std::min<std::uint64_t>(bar, measures.size() - 1));
  }
  const LayoutMeasure& m = measures[index];
  const double within = std::clamp(t - m.start_ms, 0.0, bar_duration) / std::max(bar_duration, 1.0);
  const float x =
      m.content_start_x + (m.content_end_x - m.content_start_x) * static_cast<float>(within);
  return MeasureAtTime{&m, x};
}

// The bottom edge is exclusive, so where two systems touch the lower one wins. Both side edges
// count, so on a shared barline the earlier measure is returned.
const LayoutMeasure* DrumLayout::measure_at_point(float x, float y) const noexcept {
  for (const LayoutMeasure& m : measures)
    if (m.system_top <= y && y < m.system_bottom && m.left_x <= x && x <= m.right_x) return &m;
  return nullptr;
}

// Inverse of measure_at within one measure; x outside the content is pulled to its nearer end. For
// content from 100 to 300 in a 2000 ms bar starting at 4000, x 150 gives 4500.
std::uint64_t DrumLayout::time_at_x(const LayoutMeasure& m, float x, bool snap) const noexcept {
  const float room = std::max(m.content_end_x - m.content_start_x, 1.0f);
  const float f = std::clamp((x - m.content_start_x) / room, 0.0f, kLastFraction);
  const double t = m.start_ms + static_cast<double>(f) * bar_duration;
  if (!snap) {
    // Rounding 0.9999 of a long bar would reach the next bar's start: stop at its last ms.
    const double last = std::max(m.end_ms - 1.0, m.start_ms);
    return round_ms(std::max(std::min(std::round(t), last), 0.0));
  }
  return snap_to_step(t, step_duration, m.start_ms, m.end_ms);
}

// Steps count from `start`, not from zero. With a bar from 4000 to 6000 and a step of 125, 4190
// goes to 4250, while 5990 rounds to 6000 and is held at 5999 to stay in its bar.
std::uint64_t snap_to_step(double t, double step, double start, double end) noexcept {
  const double last = std::max(end - 1.0, start);
  const double s = std::max(step, 1.0);
  const double k = std::round((t - start) / s);
  const double v = std::max(start, start + k * s);
  return round_ms(std::max(std::min(last, v), 0.0));
}

// Step 0 is the bottom line and each step is half a line spacing upwards, where y is smaller:
// bottom 200, spacing 9.6 and step 4 give 180.8.
float DrumLayout::y_for_step(const LayoutMeasure& m, std::int8_t step, float spacing) noexcept {
  return m.staff_bottom - static_cast<float>(step) * spacing / 2.0f;
}

onset::DrumPiece DrumLayout::piece_at_y(const LayoutMeasure& m, float y,
                                        std::optional<onset::DrumPiece> current,
                                        float spacing) noexcept {
  using onset::DrumPiece;
  // Undoes y_for_step but keeps the fraction, so distances are measured in staff steps.
  const double p = (m.staff_bottom - y) / std::max(spacing / 2.0f, 1.0f);
  auto distance = [p](DrumPiece piece) {
    return std::abs(static_cast<double>(onset::piece_info(piece).staff_step) - p);
  };
  // The hold reaches past the half-step midpoint, so small pointer movements there do not flip the
  // piece: one at step 5 holds from 4.28 to 5.72.
  if (current && distance(*current) <= kKeepPieceSteps) return *current;
  // The open hat shares the closed hat's step; only the rule above keeps it.
  constexpr std::array kCandidates{DrumPiece::kick,      DrumPiece::snare,   DrumPiece::closed_hat,
                                   DrumPiece::pedal_hat, DrumPiece::ride,    DrumPiece::crash,
                                   DrumPiece::high_tom,  DrumPiece::mid_tom, DrumPiece::low_tom};
  // The comparison is strict, so on a tie the earlier candidate wins and the order of the list
  // matters.
  DrumPiece best = kCandidates[0];
  for (DrumPiece piece : kCandidates)
    if (distance(piece) < distance(best)) best = piece;
  return best;
}

}  // namespace zephyne
