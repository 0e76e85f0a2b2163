/*
 * Draws a notice box tinted by its tone: an icon on the left, then a title, an optional muted body
 * and an optional small button. The setters fill in the pieces and return the callout for
 * chaining, and show() reads them without changing them. All drawing happens in nested closures,
 * which write the frame's response and the button's click into one result captured by reference.
 */
#include <algorithm>
#include <string>
#include <utility>

#include "components/control_common.h"
#include "ostrel/components/button.h"
#include "ostrel/components/callout.h"
#include "ostrel/primitives/text.h"
#include "ui/containers.h"
#include "ui/fonts.h"

namespace ostrel {
namespace {

constexpr float kIconSize = 16.0f;
constexpr float kIconGap = 10.0f;

ui::FontId font(float size) {
  return ui::FontId{size, std::string(ui::kProportionalFamily)};
}

}  // namespace

Icon callout_tone_icon(BadgeTone tone) {
  switch (tone) {
    case BadgeTone::Success:
      return Icon::Check;
    case BadgeTone::Warning:
      return Icon::Warning;
    case BadgeTone::Danger:
      return Icon::AlertCircle;
    default:
      return Icon::Info;
  }
}

Callout::Callout(std::string id_source, BadgeTone tone, std::string title)
    : id_source_(std::move(id_source)), tone_(tone), title_(std::move(title)) {}

// Takes the text by value and moves it in, so the callout owns its strings. An empty body adds no
// row in show().
Callout& Callout::body(std::string body) {
  body_ = std::move(body);
  return *this;
}
Callout& Callout::action(std::string text) {
  action_ = std::move(text);
  return *this;
}
Callout& Callout::dismiss_label(std::string label) {
  dismiss_label_ = std::move(label);
  return *this;
}
Callout& Callout::icon(Icon icon) {
  icon_ = icon;
  return *this;
}

CalloutResponse Callout::show(ui::Ui& ui) const {
  const Theme theme = Theme::for_ui(ui);
  const ui::Color32 tone = badge_tone_color(theme, tone_);
  // An explicit icon wins. Icon::None, or any value above it, falls back to the icon of the tone.
  const Icon icon = detail::has_icon(icon_) ? icon_ : callout_tone_icon(tone_);
  // Measured on the outer ui, before the frame takes its margins, which is why they are subtracted
  // below.
  const float width = ui.available_size().x;

  ui::Frame frame;
  frame.inner_margin = {12.0f, 12.0f, 10.0f, 10.0f};
  frame.corner_radius = ui::CornerRadius::same(rounded_radius(ui, 8.0f));
  frame.fill = mix_colors(theme.raised, tone, theme.dark ? 0.14f : 0.08f);
  frame.stroke = {1.0f, with_alpha(tone, theme.dark ? 90 : 70)};

  CalloutResponse out;
  ui.push_id(id_source_, [&](ui::Ui& scoped) {
    out.response = frame.show(scoped, [&](ui::Ui& inner) {
      const float content =
          std::max(width - frame.inner_margin.left - frame.inner_margin.right, 0.0f);
      inner.set_min_width(content);
      inner.horizontal([&](ui::Ui& row) {
        // The same gap is subtracted from the wrap width below, so the two must change together.
        row.style_mut().spacing.item_spacing.x = kIconGap;
        // The icon sits on the title's first line.
        const ui::Rect slot = row.allocate_space({kIconSize, 18.0f});
        paint_icon(icon, row.painter(), detail::rect_around(slot.center(), {kIconSize, kIconSize}),
                   tone);
        // Content of 276 points leaves 276 - 16 - 10 = 250 for text. The floor of 1 keeps the wrap
        // width positive in a very narrow parent.
        const float wrap = std::max(content - kIconSize - kIconGap, 1.0f);
        row.with_layout(ui::Layout::top_down(), [&](ui::Ui& texts) {
          texts.style_mut().spacing.item_spacing.y = 4.0f;
          text_block(texts, title_, font(13.0f), theme.text, wrap);
          if (!body_.empty()) text_block(texts, body_, font(12.0f), theme.text_muted, wrap);
          // Tests whether an action was set, not whether it has text. Without one, action_pressed
          // keeps its initial value.
          if (action_) {
            texts.add_space(2.0f);
            out.action_pressed =
                Button::secondary(*action_).size(ButtonSize::Small).show(texts).clicked();
          }
        });
      });
    });
  });
  return out;
}

}  // namespace ostrel
