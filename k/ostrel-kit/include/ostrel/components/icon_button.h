#pragma once
// The kit's square (or slightly wide) button that shows one vector icon, optionally a
// status dot, a tooltip and a selected state: the toolbar and header button of every
// product. A value built anew every frame; its only memory is its hover transition.
//
// [ui thread]

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>

#include "ostrel/primitives/color.h"
#include "ostrel/primitives/icon.h"
#include "ui/painter.h"
#include "ui/response.h"

namespace ui {
class Ui;
}

namespace ostrel {

struct Theme;

// The colour of a status dot (one byte); None shows no dot.
enum class DotTone : std::uint8_t {
  Muted = 0,    // Theme text_muted
  Accent = 1,   // accent
  Success = 2,  // success
  Warning = 3,  // warning
  Danger = 4,   // danger
  None = 5,
};

// The tone's colour under `theme` (None reads as Muted).
ui::Color32 dot_tone_color(const Theme& theme, DotTone tone);

// Height x width and icon side, points.
enum class IconButtonSize : std::uint8_t {
  Standard = 0,  // 24 x 24, icon 14.5; 28 x 28, icon 16 under a comfortable theme
  Small = 1,     // 24 x 24, icon 14
  Medium = 2,    // 28 x 28, icon 16
  Toolbar = 3,   // 26 high, 30 wide, icon 15.5
  Large = 4,     // 34 x 34, icon 17.5
};

struct IconButtonMetrics {
  float height;
  float width;
  float icon;
};
// Any byte above Large reads as Standard.
IconButtonMetrics icon_button_metrics(IconButtonSize size, bool comfortable);

// A product's own drawing in place of a kit icon: the painter, the icon's square and
// the colour the icon would take.
using IconPainter = std::function<void(const ui::Painter&, ui::Rect, ui::Color32)>;

class IconButton {
 public:
  // A Ghost button of Standard size with no tint, dot or selection. The label is the
  // tooltip and the accessible name (empty: no tooltip).
  IconButton(Icon icon, std::string label);
  IconButton(IconPainter painter, std::string label);

  // A tint turns the face into the hardware look and the palette into its tinted form.
  IconButton& tint(ui::Color32 colour);
  // The fill instead of the palette's, used only together with a tint.
  IconButton& fill_override(ui::Color32 colour);
  IconButton& icon_color(ui::Color32 colour);
  // Lower bound of the width (points); a non-finite width leaves it unchanged.
  IconButton& min_width(float width);
  IconButton& selected(bool selected);
  IconButton& variant(ControlVariant variant);
  IconButton& size(IconButtonSize size);
  IconButton& dot(DotTone tone);

  const std::optional<ui::Color32>& tint() const { return tint_; }
  const std::optional<ui::Color32>& fill_override() const { return fill_override_; }
  const std::optional<ui::Color32>& icon_color() const { return icon_color_; }
  const std::string& label() const { return label_; }
  float min_width() const { return min_width_; }
  bool selected() const { return selected_; }
  ControlVariant variant() const { return variant_; }
  IconButtonSize size() const { return size_; }
  DotTone dot() const { return dot_; }

  // Allocates, paints and answers the response (clicks, keyboard activation, hover,
  // focus), with the tooltip attached when the label is not empty.
  ui::Response show(ui::Ui& ui) const;

 private:
  std::optional<ui::Color32> tint_;
  std::optional<ui::Color32> fill_override_;
  std::optional<ui::Color32> icon_color_;
  std::string label_;
  std::variant<Icon, IconPainter> icon_;
  float min_width_ = 0.0f;
  bool selected_ = false;
  ControlVariant variant_ = ControlVariant::Ghost;
  IconButtonSize size_ = IconButtonSize::Standard;
  DotTone dot_ = DotTone::None;
};

}  // namespace ostrel
