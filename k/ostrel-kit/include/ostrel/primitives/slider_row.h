#pragma once
// The look of a popover's slider row (speed, pitch, volume): a thin track, the filled
// part, an optional mark at the default value, a small upright thumb and the value
// text at the right end. The row widget handles the dragging and the value and calls
// this painter with the row's response each pass.
//
// [ui thread]

#include <optional>
#include <string_view>

#include "ui/geometry.h"
#include "ui/response.h"

namespace ui {
class Ui;
}

namespace ostrel {

struct SliderLook {
  // Where the default value lies on the track (0..1); absent: no mark.
  std::optional<float> default_mark;
  // The filled part and the thumb of an active row.
  ui::Color32 fill_colour;
  // The current position on the track, 0..1.
  float value = 0.0f;
  // The filled part starts at the middle of the track (values around a neutral
  // centre, such as pitch).
  bool centred = false;
};

// Paints the row into `rect` (clipped to it). The track runs from 6 points inside the
// left edge to 48 inside the right (room for the text); a row under 54 points wide has
// no track, only the thumb and the text. Positions outside 0..1 are limited to it (not
// a number reads as 0).
void paint_slider_row(ui::Ui& ui, ui::Rect rect, const ui::Response& response,
                      const SliderLook& look, std::string_view value_text);

}  // namespace ostrel
