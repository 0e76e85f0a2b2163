/*
 * Shows a colour as a disc that can be clickable, selected and labelled. The setters store options
 * and show() turns them into a square allocation, an accessibility description, rings around the
 * disc and a tooltip. Selection is only drawn, not changed, so the caller acts on the returned
 * response.
 */
#include <algorithm>
#include <cmath>
#include <utility>

#include "components/control_common.h"
#include "ostrel/accessibility/descriptions.h"
#include "ostrel/components/color_swatch.h"
#include "ui/area.h"

namespace ostrel {

using ui::Color32;

ColorSwatch::ColorSwatch(Color32 colour) : colour_(colour) {}

ColorSwatch& ColorSwatch::label(std::string label) {
  label_ = std::move(label);
  return *this;
}
ColorSwatch& ColorSwatch::id_salt(std::string salt) {
  id_salt_ = std::move(salt);
  return *this;
}
ColorSwatch& ColorSwatch::size(float points) {
  // NaN and infinities leave the earlier size in place. Finite values are clamped: 2 becomes 8 and
  // 50 becomes 36.
  if (std::isfinite(points)) size_ = std::clamp(points, 8.0f, 36.0f);
  return *this;
}
ColorSwatch& ColorSwatch::selected(bool selected) {
  selected_ = selected;
  return *this;
}
ColorSwatch& ColorSwatch::interactive(bool interactive) {
  interactive_ = interactive;
  return *this;
}

ui::Response ColorSwatch::show(ui::Ui& ui) const {
  const Theme theme = Theme::for_ui(ui);
  // A clickable swatch is at least 22 points across, so size 8 is drawn at 22, while a passive one
  // stays at 8.
  const float d = interactive_ ? std::max(size_, 22.0f) : size_;
  const ui::Sense sense = interactive_ ? ui::Sense::click_only() : ui::Sense::hover();
  ui::Response response;
  // With a salt the interaction id is built from it, so space and interaction are requested
  // separately.
  if (id_salt_) {
    const ui::Rect square = ui.allocate_space({d, d});
    response = ui.interact(square, ui.make_id(*id_salt_), sense);
  } else {
    response = ui.allocate_response({d, d}, sense);
  }
  if (interactive_ && response.has_focus && response.clicked())
    detail::consume_activation_keys(ui.ctx());
  describe(response, [&] {
    return swatch_info(response.enabled,
                       label_ ? std::optional<std::string_view>(*label_) : std::nullopt,
                       interactive_, selected_);
  });

  const ui::Rect rect = response.rect;
  if (detail::visible_in(ui, rect)) {
    const ui::Painter painter = ui.painter();
    const ui::Vec2 c = rect.center();
    const float r = d * 0.5f;
    // Focus and selection share one ring, and the focus colour wins. It lies 2.5 points outside
    // the disc, beyond the allocated square, and replaces the thinner hover ring.
    if (selected_ || response.has_focus) {
      painter.circle(c, r + 2.5f, Color32::transparent(),
                     {1.5f, response.has_focus ? theme.accent : theme.text});
    } else if (interactive_ && response.hovered) {
      painter.circle(c, r + 2.0f, Color32::transparent(), {1.0f, theme.border});
    }
    painter.circle(c, r, colour_, {});
    // A translucent rim over the disc keeps its edge visible when the colour is close to the
    // background.
    painter.circle(c, r, Color32::transparent(),
                   {1.0f, theme.dark ? Color32::from_rgba_unmultiplied(255, 255, 255, 40)
                                     : Color32::from_rgba_unmultiplied(0, 0, 0, 36)});
  }
  if (label_ && !label_->empty()) ui::show_tooltip_text(response, *label_);
  return response;
}

}  // namespace ostrel
