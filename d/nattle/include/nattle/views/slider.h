#pragma once
// The editor's horizontal slider over a `ValueRange` (the A/B blend of the scene
// mode): click or drag on the track, fine drag with Shift, a relative drag on the
// value text, keys while focused, a double click to the default.
//
// [ui thread]

#include <optional>
#include <string>

#include "ostrel/primitives/numeric.h"
#include "ui/response.h"

namespace ui {
class Ui;
}

namespace nattle::views {

struct SliderConfig {
  std::optional<float> default_value;  // restored by a double click
  std::optional<float> width;          // points; none: the available width
  bool value_text = false;             // 42 points at the right for the formatted value
  bool compact = false;
  std::string id_salt;
  float* value = nullptr;  // the edited value, read and written in place
  std::string label;
  std::string hover_text;
  std::size_t decimals = 2;
  std::string unit;
  ostrel::ValueFormatter formatter;  // when set, the whole value text
  float min = 0.0f;
  float max = 1.0f;
  bool is_signed = false;  // "+" on positive texts, fill from the zero point
};

// Allocates the slider, handles its input, writes the value in place; `changed` when
// the value was written this frame.
ui::Response show_slider(const SliderConfig& config, ui::Ui& ui);

// The slider's width for the wanted and available width and the value-text flag.
float slider_width(std::optional<float> wanted, float available, bool value_text);

}  // namespace nattle::views
