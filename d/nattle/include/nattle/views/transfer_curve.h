#pragma once
// The input-to-output level plot of the dynamics section: grid, level labels, the
// identity diagonal, the curve of a level function, a value marker the user drags
// along the input axis (or moves by 1 dB with the arrow keys), and an optional
// caption with a diamond marker at a given point.
//
// [ui thread]

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "ui/geometry.h"
#include "ui/response.h"

namespace ui {
class Ui;
}  // namespace ui

namespace nattle::views {

// The plot rectangle inside the widget's rectangle, and the level mapping of both
// axes (t clamped to 0..1).
struct TransferFrame {
  ui::Rect plot;
  float min = 0.0f;
  float max = 0.0f;

  // False for an invalid range or a plot under 2 px wide: nothing drawn or edited.
  bool valid() const noexcept;
  float t(float level) const noexcept;
  float x(float level) const noexcept;
  float y(float level) const noexcept;
};
TransferFrame transfer_frame(ui::Rect rect, float min, float max) noexcept;

struct TransferCurve {
  std::string_view label;             // reported with the value to accessibility
  std::function<float(float)> curve;  // output dB for an input dB
  float& value;                       // the edited input level (dB)
  float min = -48.0f;                 // the dB range of both axes
  float max = 0.0f;
  std::optional<std::string> caption;  // top right; also enables the diamond marker
  float marker_x = 0.0f;               // the diamond's input and output level
  float marker_y = 0.0f;
  bool marker_strict = false;  // min ≤ x < max instead of min ≤ x ≤ max
  std::optional<std::pair<float, ui::Color32>> custom;  // compact style: height, colour

  // The compact style at `height` (at least 90 px) in `colour`; a non-finite height
  // changes nothing.
  TransferCurve& height_and_colour(float height, ui::Color32 colour);

  // Allocates the full width and the style's height (102 px, or the custom height),
  // edits the value and draws. `changed` is set when the value was edited this frame.
  ui::Response show(ui::Ui& ui);
};

}  // namespace nattle::views
