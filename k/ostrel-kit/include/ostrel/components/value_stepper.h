#pragma once
// The kit's one-line numeric control: a decrease button, the value (dragged sideways,
// or typed into after a click) and an increase button, over an f32 or an f64. Given a
// label it is the labelled form instead: no buttons, the whole box is the value, an
// accent line under it while hovered or in use, reported as a slider. The
// caller owns the value and passes a fixed valid range every frame; the control keeps
// only its typed text and focus animation in the GUI memory (under the id source /
// "native-editor-id", "center", "dec", "inc" and "focus").
//
// [ui thread] show and stepper_buttons; the text helpers are pure.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "base/language.h"
#include "ui/geometry.h"
#include "ui/response.h"

namespace ui {
class Ui;
}

namespace ostrel {

// The stepper's row: following the theme's density, or a fixed small, medium or
// large row.
enum class ValueFieldSize : std::uint8_t { Theme = 0, Small = 1, Medium = 2, Large = 3 };

// Row height, text size and box corner radius of a size, points; Theme gives the
// comfortable or compact row with the 12-point text.
struct ValueFieldMetrics {
  float row_height = 24.0f;
  float text_size = 12.0f;
  float corner_radius = 4.0f;
};
ValueFieldMetrics value_field_metrics(ValueFieldSize size, bool comfortable);

template <class T>
struct BasicValueStepper {
  std::string id_source;
  T* value = nullptr;
  double min = 0.0;
  double max = 1.0;
  double step = 1.0;
  float width = 120.0f;
  std::optional<std::string> decrease_tooltip;  // none: the kit's "value.decrease"
  std::optional<std::string> increase_tooltip;  // none: the kit's "value.increase"
  std::string unit;                             // appended as given (" BPM")
  std::size_t decimals = 0;
  // The value as the caller writes it ("Off", "+1.5 dB"); none: `decimals` digits and
  // the unit. Typing still starts from the number.
  std::optional<std::string> text;
  std::optional<std::string> hint;  // none: the kit's "value.edit_hint"
  // The buttons follow the range ends even while the number is typed into.
  bool strict_buttons = false;
  ValueFieldSize size = ValueFieldSize::Theme;
  // Present: the labelled form, reported as a slider under this label.
  std::optional<std::string> label;
  std::string value_text;                  // the labelled form's accessible value
  std::optional<ui::Color32> text_colour;  // the labelled form's value; none: the theme's

  // `changed` when the value differs at the end of the frame from its start.
  ui::Response show(ui::Ui& ui) const;
};

using ValueStepper32 = BasicValueStepper<float>;
using ValueStepper64 = BasicValueStepper<double>;

// The decrease and increase buttons in the two rects; a disabled one only paints.
template <class T>
std::pair<ui::Response, ui::Response> stepper_buttons(ui::Ui& ui,
                                                      const BasicValueStepper<T>& config,
                                                      ui::Rect left, ui::Rect right, bool enabled);

// The shortest decimal text that reads back as the same number, integers without a point.
std::string number_text(double value);
// The value field's text: `decimals` digits, the language's decimal separator, the unit.
std::string stepper_value_text(double value, std::size_t decimals, std::string_view unit,
                               base::Language language);
// Typed text made readable: white space dropped, U+2212 as "-", "," as ".".
std::string normalize_typed_number(std::string_view text);
// The normalised text as a finite number, else none.
std::optional<double> parse_typed_value(std::string_view text);
// clamp(value, min, max); min > max or a NaN bound stops the program.
double stepper_clamp(double value, double min, double max);
// The wanted width raised to 88, limited to the available width, raised to 84.
float stepper_width(float wanted, float available);
// The width of the value area between the buttons of a stepper `width` points wide.
float stepper_value_room(float width);
// The labelled form's width: the wanted width (all of it when NaN) limited to the
// available width, at least 1.
float labelled_value_width(float wanted, float available);

}  // namespace ostrel
