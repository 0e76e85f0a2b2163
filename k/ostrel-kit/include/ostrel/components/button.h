#pragma once
// The kit's text button: a label with an optional leading icon, trailing icon, status
// dot and keyboard-shortcut hint, in one of five colour variants and four sizes, on the
// kit's control face. A value built anew every frame and shown with one call; its only
// memory is the hover transition (under the button id with "hover").
//
//   if (Button::primary("Export").leading_icon(Icon::Download).show(ui).clicked()) …
//
// [ui thread]

#include <cstdint>
#include <optional>
#include <string>

#include "ostrel/components/icon_button.h"
#include "ostrel/primitives/color.h"
#include "ostrel/primitives/icon.h"
#include "ui/response.h"
#include "ui/shortcut.h"
#include "ui/text.h"

namespace ui {
class Ui;
}

namespace ostrel {

// One byte shared by Button and Select. Any byte above Large reads as Standard.
enum class ButtonSize : std::uint8_t { Standard = 0, Small = 1, Medium = 2, Large = 3 };

// Points: height, horizontal padding, icon side, label font size.
struct ButtonMetrics {
  float height;
  float padding;
  float icon;
  float font_size;
};
// Standard follows the theme's density: 24 high compact, 28 comfortable.
ButtonMetrics button_metrics(ButtonSize size, bool comfortable);

class Button {
 public:
  // Each takes the label (may be empty) and leaves every other field at its default.
  static Button primary(std::string text);
  static Button secondary(std::string text);
  static Button ghost(std::string text);
  static Button danger_subtle(std::string text);

  // Builders. Bad values leave the button unchanged, as each says.
  // The label font (family and size); a size that is not finite and positive is ignored.
  Button& with_font(ui::FontId font);
  // Lower bound of the width: max(w, 0); a non-finite w is ignored.
  Button& min_width(float w);
  // Upper bound of the width (never below the height), also of a fill_width button: a
  // label that would not fit is shortened with "…" and shown whole in a tooltip while
  // hovered; the icons, dot and hint keep their room. A width that is not finite and
  // positive is ignored. It wins over min_width.
  Button& max_width(float w);
  // The height instead of the size's (a short list of tabs); below 16 points or not
  // finite is ignored.
  Button& height(float h);
  // The leading icon's colour instead of the content colour.
  Button& icon_color(ui::Color32 colour);
  // Label, icons and hint in this colour while the button is enabled (a state colour,
  // such as a loaded insert's); a disabled button keeps the disabled look.
  Button& text_color(ui::Color32 colour);
  // Passed to the palette and the face (the hardware look).
  Button& tint(ui::Color32 colour);
  // The hint drawn at the right end (Key::none: no hint).
  Button& shortcut(ui::KeyboardShortcut shortcut);
  Button& selected(bool selected);
  // Takes the whole available width: label at the left, trailing items at the right.
  Button& fill_width(bool fill);
  Button& size(ButtonSize size);
  // No constructor makes Danger; set it here.
  Button& variant(ControlVariant variant);
  // A status dot before the leading icon (None: no dot).
  Button& dot(DotTone tone);
  Button& leading_icon(Icon icon);
  Button& trailing_icon(Icon icon);
  // How the allocated rectangle reacts (default: clicks and keyboard focus).
  Button& sense(ui::Sense sense);

  const std::optional<ui::FontId>& font() const { return font_; }
  const std::optional<ui::Color32>& icon_color() const { return icon_color_; }
  const std::optional<ui::Color32>& tint() const { return tint_; }
  const std::optional<ui::Color32>& text_color() const { return text_color_; }
  const std::string& text() const { return text_; }
  float min_width() const { return min_width_; }
  const std::optional<float>& max_width() const { return max_width_; }
  const std::optional<float>& height() const { return height_; }
  const std::optional<ui::KeyboardShortcut>& shortcut() const { return shortcut_; }
  bool selected() const { return selected_; }
  bool fill_width() const { return fill_width_; }
  ButtonSize size() const { return size_; }
  ControlVariant variant() const { return variant_; }
  DotTone dot() const { return dot_; }
  Icon leading_icon() const { return leading_icon_; }
  Icon trailing_icon() const { return trailing_icon_; }
  ui::Sense sense() const { return sense_; }

  // The width show would allocate in this ui, nothing painted.
  float width(const ui::Ui& ui) const;
  // Allocates, paints and answers the response; a click includes keyboard activation.
  ui::Response show(ui::Ui& ui) const;

 private:
  Button(std::string text, ControlVariant variant);

  std::optional<ui::FontId> font_;
  std::optional<ui::Color32> icon_color_;
  std::optional<ui::Color32> tint_;
  std::optional<ui::Color32> text_color_;
  std::string text_;
  float min_width_ = 0.0f;
  std::optional<float> max_width_;
  std::optional<float> height_;
  std::optional<ui::KeyboardShortcut> shortcut_;
  bool selected_ = false;
  bool fill_width_ = false;
  ButtonSize size_ = ButtonSize::Standard;
  ControlVariant variant_;
  DotTone dot_ = DotTone::None;
  Icon leading_icon_ = Icon::None;
  Icon trailing_icon_ = Icon::None;
  ui::Sense sense_ = ui::Sense::click_only();
};

}  // namespace ostrel
