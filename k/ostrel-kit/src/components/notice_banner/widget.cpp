/*
 * Draws a tinted strip with an icon, a wrapping message and one or two buttons, and reports which
 * button was clicked. The setters return the banner, so calls can be chained before show, which is
 * const and leaves the settings as they are. In show the row is filled from both ends: icon at the
 * left, buttons at the right, and the message last in the width that remains.
 */
#include <algorithm>
#include <string>
#include <utility>

#include "components/control_common.h"
#include "ostrel/components/button.h"
#include "ostrel/components/callout.h"
#include "ostrel/components/notice_banner.h"
#include "ostrel/primitives/text.h"
#include "ui/containers.h"
#include "ui/fonts.h"

namespace ostrel {
namespace {

constexpr float kIconSize = 16.0f;

ui::FontId font(float size) {
  return ui::FontId{size, std::string(ui::kProportionalFamily)};
}

}  // namespace

NoticeBanner::NoticeBanner(std::string id_source, std::string message, std::string primary)
    : id_source_(std::move(id_source)),
      message_(std::move(message)),
      primary_(std::move(primary)) {}

// An empty text removes the button, so show only has to test whether a value is present.
NoticeBanner& NoticeBanner::secondary(std::string text) {
  if (text.empty())
    secondary_.reset();
  else
    secondary_ = std::move(text);
  return *this;
}

// A value beyond Danger, such as one cast from a larger number, becomes Neutral, so the stored
// tone stays in the known range.
NoticeBanner& NoticeBanner::tone(BadgeTone tone) {
  tone_ = static_cast<std::uint8_t>(tone) <= static_cast<std::uint8_t>(BadgeTone::Danger)
              ? tone
              : BadgeTone::Neutral;
  return *this;
}

NoticeBanner& NoticeBanner::icon(std::uint8_t icon) {
  icon_ = icon;
  return *this;
}

NoticeBanner& NoticeBanner::dismissible(bool on) {
  dismissible_ = on;
  return *this;
}

// The choice is made when the banner is drawn, so a tone set after the icon still decides it. Any
// byte other than kNoticeToneIcon is taken as an Icon directly.
Icon NoticeBanner::shown_icon() const {
  return icon_ == kNoticeToneIcon ? callout_tone_icon(tone_) : static_cast<Icon>(icon_);
}

NoticeBannerResponse NoticeBanner::show(ui::Ui& ui) const {
  const Theme theme = Theme::for_ui(ui);
  const ui::Color32 tone = badge_tone_color(theme, tone_);
  const float width = ui.available_size().x;

  ui::Frame frame;
  frame.inner_margin = {10.0f, 8.0f, 6.0f, 6.0f};
  frame.corner_radius = ui::CornerRadius::same(rounded_radius(ui, 8.0f));
  frame.fill = mix_colors(theme.raised, tone, theme.dark ? 0.14f : 0.08f);
  frame.stroke = {1.0f, with_alpha(tone, theme.dark ? 90 : 70)};

  NoticeBannerResponse out;
  // The source id scopes the ids of everything inside, which keeps equal buttons in two banners
  // apart as long as their sources differ.
  ui.push_id(id_source_, [&](ui::Ui& scoped) {
    frame.show(scoped, [&](ui::Ui& inner) {
      const float content =
          std::max(width - frame.inner_margin.left - frame.inner_margin.right, 0.0f);
      // Makes the frame span the full width even when the message is short: 400 available less the
      // margins of 10 and 8 is 382.
      inner.set_min_width(content);
      inner.horizontal([&](ui::Ui& row) {
        row.style_mut().spacing.item_spacing.x = 8.0f;
        const ui::Rect slot = row.allocate_space({kIconSize, 24.0f});
        paint_icon(shown_icon(), row.painter(),
                   detail::rect_around(slot.center(), {kIconSize, kIconSize}), tone);
        // The buttons at the right first, so the message wraps in what they leave.
        const ui::Rect rest = ui::Rect::from_min_size(row.cursor(), row.available_size());
        ui::Ui buttons = row.child(rest, ui::Layout::right_to_left(ui::Align::center), "buttons");
        // The flag changes only the primary button's style; its click is still reported as
        // primary_clicked.
        Button primary = dismissible_ ? Button::ghost(primary_) : Button::secondary(primary_);
        out.primary_clicked = primary.size(ButtonSize::Small).show(buttons).clicked();
        // Added second in a right-to-left layout, so this button stands to the left of the primary
        // one.
        if (secondary_)
          out.secondary_clicked =
              Button::ghost(*secondary_).size(ButtonSize::Small).show(buttons).clicked();
        // The buttons' real extent is measured after they are laid out. If 350 remain beside the
        // icon and they take 120, the message wraps at 350 - 120 - 8 = 222; the floor of 1 keeps
        // the wrap width positive.
        const float used = rest.max.x - buttons.min_rect().min.x;
        const float wrap = std::max(rest.width() - used - 8.0f, 1.0f);
        // The message is what the banner is for, so it is read out as well as painted.
        text_block(row, message_, font(12.5f), theme.text, wrap).widget_info([&] {
          ui::WidgetInfo info;
          info.kind = ui::Role::label;
          info.label = message_;
          return info;
        });
      });
    });
  });
  return out;
}

}  // namespace ostrel
