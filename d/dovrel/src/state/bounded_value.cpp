/*
 * Converts between a control's value and its position, calculating in double and answering in
 * float, with out-of-range results pinned to the stored float bounds. It also measures label
 * columns.
 */
#include "state/bounded_value.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "ui/context.h"

namespace dovrel {
namespace {

// The narrowed value, bounded again: narrowing may step past a bound.
std::optional<float> bounded(const BoundedValue& b, double v) {
  const auto f = static_cast<float>(v);
  if (!std::isfinite(f)) return std::nullopt;
  if (f < b.min_f) return b.min_f;
  if (f > b.max_f) return b.max_f;
  return f;
}

}  // namespace

BoundedValue BoundedValue::between(double min, double max) {
  return {min, max, max - min, static_cast<float>(min), static_cast<float>(max)};
}

double BoundedValue::clamp(float x) const noexcept {
  // NaN is replaced first because std::clamp would pass it through; with bounds 20..100 it ends as
  // 20.
  const double v = std::isnan(x) ? 0.0 : static_cast<double>(x);
  return std::clamp(v, min, max);
}

float BoundedValue::normalized(float x) const noexcept {
  if (span == 0) return 0.0f;
  // With bounds -60..12 the span is 72, so -24 gives 36 / 72 = 0.5.
  const double t = (clamp(x) - min) / span;
  return static_cast<float>(std::isnan(t) ? 0.0 : std::clamp(t, 0.0, 1.0));
}

std::optional<float> BoundedValue::set_normalized(float t) const noexcept {
  if (!std::isfinite(t)) return std::nullopt;
  if (t <= 0) return min_f;
  if (t >= 1) return max_f;
  return bounded(*this, min + static_cast<double>(t) * span);
}

std::optional<float> BoundedValue::drag_by(float start, float delta) const noexcept {
  if (!std::isfinite(delta) || span == 0) return std::nullopt;
  // The start is clamped first, so a drag from outside begins at the bound. With bounds -60..12,
  // start -24 and delta 0.25 give -6; start 0 gives 18, answered as 12.
  const double v = clamp(start) + static_cast<double>(delta) * span;
  if (std::isnan(v)) return std::nullopt;
  if (v <= min) return min_f;
  if (v >= max) return max_f;
  return bounded(*this, v);
}

float widest_label_width(ui::Context& ctx, std::span<const std::string_view> labels,
                         const ui::FontId& font, ui::Color32 colour, float initial) {
  float widest = initial;
  for (const std::string_view label : labels) {
    const float w = ctx.layout_text(std::string(label), font, colour, INFINITY)->size.x;
    // std::max would keep a NaN initial, since NaN compares false with every width.
    widest = std::isnan(widest) ? w : std::max(widest, w);
  }
  return widest;
}

}  // namespace dovrel
