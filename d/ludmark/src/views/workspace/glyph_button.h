#pragma once
// The editor's icon-only button: an icon of the kit's atlas, a tooltip, the kit's
// control variant and icon-button size, a selected and an enabled flag.
//
//   if (GlyphButton(ostrel::Icon::Stop, stop_tip).style(ostrel::ControlVariant::Ghost)
//           .show(ui).clicked()) …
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

class GlyphButton {
 public:
  GlyphButton(ostrel::Icon icon, std::string tooltip);
  GlyphButton& style(ostrel::ControlVariant style);
  GlyphButton& size(ostrel::IconButtonSize size);
  GlyphButton& selected(bool selected);
  GlyphButton& enabled(bool enabled);
  // A disabled button is drawn faded and answers no click.
  ui::Response show(ui::Ui& ui) const;

 private:
  ostrel::Icon icon_;
  std::string tooltip_;
  ostrel::ControlVariant style_ = ostrel::ControlVariant::Ghost;  // the toolbar's look
  ostrel::IconButtonSize size_ = ostrel::IconButtonSize::Standard;
  bool selected_ = false;
  bool enabled_ = true;
};

}  // namespace ludmark::editor
