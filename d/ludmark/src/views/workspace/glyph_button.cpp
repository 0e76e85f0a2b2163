// The editor's icon-only button on the kit's icon button.

#include "views/workspace/glyph_button.h"

#include <utility>

#include "ostrel/primitives/icon.h"
#include "ui/ui.h"

namespace ludmark::editor {

GlyphButton::GlyphButton(ostrel::Icon icon, std::string tooltip)
    : icon_(icon), tooltip_(std::move(tooltip)) {}

// The setters only store a value and return the same button so that calls can be chained; the
// values are first used in show().
GlyphButton& GlyphButton::style(ostrel::ControlVariant style) {
  style_ = style;
  return *this;
}
GlyphButton& GlyphButton::size(ostrel::IconButtonSize size) {
  size_ = size;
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
  // Built afresh from the stored settings on each call, which lets show() be const.
  const ostrel::IconButton button =
      ostrel::IconButton(icon, tooltip_).variant(style_).size(size_).selected(selected_);
  // An enabled button goes straight into the caller's ui; only a disabled one needs the nested
  // scope below.
  if (enabled_) return button.show(ui);
  ui::Response out;
  ui.add_enabled_ui(false, [&](ui::Ui& inner) { out = button.show(inner); });
  return out;
}

}  // namespace ludmark::editor
