#pragma once
// The labelled horizontal slider of the stem player's popovers (speed, pitch, input
// monitor): label top left, value text top right, a ticked track with its filled part
// and thumb below. It edits the caller's float in place and returns the row's
// response; the caller turns drag start, change and drag stop into its commands.
//
// [ui thread]

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "ui/response.h"

namespace ui {
class Ui;
}

namespace tamblin::views {

// The row's range, checked once per call. Only a valid range edits anything.
class SliderRange {
 public:
  // None when a bound is not finite, min > max or the span overflows.
  static std::optional<SliderRange> make(float min, float max) noexcept;

  float min() const noexcept { return min_f_; }
  float max() const noexcept { return max_f_; }
  double span() const noexcept { return span_; }

  // Into [min, max]: +inf gives max, -inf min, NaN reads as 0.
  float clamp(float x) const noexcept;
  // Where x lies on the track, 0..1 (0 for an empty span).
  float fraction_of(float x) const noexcept;
  // The value at track fraction f; none for a non-finite f.
  std::optional<float> value_at(double f) const noexcept;
  // x moved by d spans; none for a zero or non-finite d or an empty span.
  std::optional<float> step(float x, double d) const noexcept;

 private:
  double lo_ = 0.0, hi_ = 0.0, span_ = 0.0;
  float min_f_ = 0.0f, max_f_ = 0.0f;
};

struct SliderRowConfig {
  std::optional<float> reset;  // restored by a double-click, marked on the track
  std::optional<float> width;  // requested width; none: the available width
  std::string_view id;         // combined with the ui's id
  float& value;
  std::string_view label;
  std::string_view suffix;
  std::uint16_t decimals = 0;
  float min = 0.0f;
  float max = 1.0f;
};

// The value the row shows: the stored value when finite, else its clamp into a valid
// range, else 0.
float slider_display_value(float value, const std::optional<SliderRange>& range) noexcept;
// The value text: `decimals` decimals with a decimal point in every language, then
// the suffix.
std::string slider_value_text(float value, std::uint16_t decimals, std::string_view suffix);

ui::Response menu_slider_row(const SliderRowConfig& config, ui::Ui& ui);

}  // namespace tamblin::views
