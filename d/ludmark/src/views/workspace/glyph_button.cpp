// The editor's icon-only button on the kit's icon button.

#include "views/workspace/glyph_button.h"

#include <utility>

#include "ostrel/primitives/icon.h"
#include "ui/ui.h"

namespace ludmark::editor {

ostrel::ControlVariant glyph_variant(std::uint8_t style) {
  switch (style) {
    case 0:
      return ostrel::ControlVariant::Primary;
    case 1:
      return ostrel::ControlVariant::Secondary;
    case 3:
      return ostrel::ControlVariant::DangerSubtle;
    case 4:
      return ostrel::ControlVariant::Danger;
    default:  // 2, 5 and unknown bytes: the toolbar's ghost look
      return ostrel::ControlVariant::Ghost;
  }
}

ostrel::IconButtonSize glyph_size(std::uint8_t size_class) {
  return size_class <= 4 ? static_cast<ostrel::IconButtonSize>(size_class)
                         : ostrel::IconButtonSize::Standard;
}

GlyphButton::GlyphButton(ostrel::Icon icon, std::string tooltip)
    : icon_(icon), tooltip_(std::move(tooltip)) {}

GlyphButton& GlyphButton::style(std::uint8_t style) {
  style_ = style;
  return *this;
}
GlyphButton& GlyphButton::size_class(std::uint8_t size_class) {
  size_class_ = size_class;
  return *this;
}
GlyphButton& GlyphButton::selected(bool selected) {
  selected_ = selected;
  return *this;
}
GlyphButton& GlyphButton::enabled(bool enabled) {
  enabled_ = enabled;
  return *this;
}

ui::Response GlyphButton::show(ui::Ui& ui) const {
  // A byte past the named icons draws as none.
  const ostrel::Icon icon = icon_ < ostrel::Icon::None ? icon_ : ostrel::Icon::None;
  const ostrel::IconButton button = ostrel::IconButton(icon, tooltip_)
                                        .variant(glyph_variant(style_))
                                        .size(glyph_size(size_class_))
                                        .selected(selected_);
  if (enabled_) return button.show(ui);
  ui::Response out;
  ui.add_enabled_ui(false, [&](ui::Ui& inner) { out = button.show(inner); });
  return out;
}

}  // namespace ludmark::editor
