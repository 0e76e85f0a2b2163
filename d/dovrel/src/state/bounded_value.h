#pragma once
// The value model behind the editor's sliders and faders, and the width of a label
// column. A slider asks the model what to show (its normalized position) and what a
// click or a drag makes of the value; an answer of none leaves the value as it is.
//
// [any thread] BoundedValue is pure; widest_label_width lays text out on the ui thread.

#include <optional>
#include <span>
#include <string_view>

#include "ui/geometry.h"
#include "ui/text.h"

namespace ui {
class Context;
}

namespace dovrel {

struct BoundedValue {
  double min = 0;
  double max = 1;   // min <= max is the caller's
  double span = 1;  // the value change for a normalized distance of 1
  float min_f = 0;  // the values answered at the bounds
  float max_f = 1;

  // A span of max - min.
  static BoundedValue between(double min, double max);

  // Finite: into min..max; +inf: max; -inf: min; NaN: 0 clamped.
  double clamp(float x) const noexcept;
  // The clamped value's position 0..1; 0 when span is 0.
  float normalized(float x) const noexcept;
  // The value at position t; none for a non-finite t or result.
  std::optional<float> set_normalized(float t) const noexcept;
  // The value after dragging from `start` by `delta` positions; none for a non-finite
  // delta or a span of 0.
  std::optional<float> drag_by(float start, float delta) const noexcept;
};

// The widest of `initial` and the labels laid out on one line in `font` and `colour`;
// a NaN `initial` takes the first label's width. No labels: `initial`.
float widest_label_width(ui::Context& ctx, std::span<const std::string_view> labels,
                         const ui::FontId& font, ui::Color32 colour, float initial);

}  // namespace dovrel
