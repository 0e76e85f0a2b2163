#pragma once
// The editor's icon-only button: an icon code of the kit's atlas, a tooltip, a style
// and a size class mapped onto the kit's icon button by one table, a selected and an
// enabled flag.
//
//   if (GlyphButton(ostrel::Icon::Stop, stop_tip).style(2).show(ui).clicked()) …
//
// [ui thread]

#include <cstdint>
#include <string>
#include <utility>

#include "ostrel/components/icon_button.h"
#include "ostrel/primitives/color.h"
#include "ui/response.h"

namespace ui {
class Ui;
}

namespace ludmark::editor {

// Style byte -> kit variant: 0 primary, 1 secondary, 2 ghost (toolbar), 3 subtle
// danger, 4 danger, 5 (the default) ghost; any other byte reads as 5.
ostrel::ControlVariant glyph_variant(std::uint8_t style);
// Size class -> kit size: 0 standard, 1 small, 2 medium, 3 toolbar, 4 large; others 0.
ostrel::IconButtonSize glyph_size(std::uint8_t size_class);

class GlyphButton {
 public:
  GlyphButton(ostrel::Icon icon, std::string tooltip);
  GlyphButton& style(std::uint8_t style);
  GlyphButton& size_class(std::uint8_t size_class);
  GlyphButton& selected(bool selected);
  GlyphButton& enabled(bool enabled);
  // A disabled button is drawn faded and answers no click.
  ui::Response show(ui::Ui& ui) const;

 private:
  ostrel::Icon icon_;
  std::string tooltip_;
  std::uint8_t style_ = 5;
  std::uint8_t size_class_ = 0;
  bool selected_ = false;
  bool enabled_ = true;
};

}  // namespace ludmark::editor
