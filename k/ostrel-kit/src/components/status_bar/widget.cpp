/*
 * Shows a bottom panel with a message on the left, behind a plain dot or inside a tinted pill with
 * an icon, and muted figures on the right. The setters only store values; show measures and lays
 * out everything on each call. The right-hand text is measured first, and the message gets the
 * width that remains. A message too long for it is elided and offered in full as a tooltip.
 */
#include <algorithm>
#include <string>

#include "components/control_common.h"
#include "ostrel/accessibility/descriptions.h"
#include "ostrel/components/status_bar.h"
#include "ostrel/primitives/text.h"
#include "ui/area.h"
#include "ui/containers.h"
#include "ui/fonts.h"

namespace ostrel {
namespace {

constexpr float kBarHeight = 29.0f;
constexpr float kToneStart = 26.0f;  // the message's start behind a tone pill
constexpr float kDotStart = 14.0f;   // ... behind the plain dot

struct ToneLook {
  ui::Color32 tint;
  Icon icon;
  float weight;  // of the tint in the message colour
};

// The four real tones use a smaller tint weight in a dark theme than in a light one. None and
// values outside the enumeration share the muted look without an icon.
ToneLook tone_look(const Theme& theme, StatusTone tone) {
  const bool d = theme.dark;
  switch (tone) {
    case StatusTone::Info:
      return {theme.accent_text, Icon::Info, d ? 0.35f : 0.65f};
    case StatusTone::Success:
      return {theme.success, Icon::CheckCircle, d ? 0.32f : 0.62f};
    case StatusTone::Warning:
      return {theme.warning, Icon::Warning, d ? 0.38f : 0.68f};
    case StatusTone::Error:
      return {theme.danger, Icon::AlertCircle, d ? 0.36f : 0.72f};
    case StatusTone::None:
    default:
      return {theme.text_muted, Icon::None, 0.35f};
  }
}

ui::FontId font(float size) {
  return ui::FontId{size, std::string(ui::kProportionalFamily)};
}

// The separator depends on what has been collected so far, so empty parts at the front add none:
// an empty part followed by "a" gives just "a". An empty list gives an empty string, which show
// treats as no right-hand side.
std::string joined(const std::vector<std::string>& parts) {
  std::string out;
  for (const std::string& p : parts) {
    if (!out.empty()) out += " \u00B7 ";
    out += p;
  }
  return out;
}

}  // namespace

StatusBar::StatusBar(std::uint64_t id_salt, std::string message)
    : message_(std::move(message)), id_salt_(id_salt) {}

// The detail appears only in the tooltip, below the message, and takes no room in the bar.
StatusBar& StatusBar::detail(std::string detail) {
  detail_ = std::move(detail);
  return *this;
}
// Once set, even to an empty string, this text is used instead of right_parts.
StatusBar& StatusBar::right_text(std::string text) {
  right_text_ = std::move(text);
  return *this;
}
StatusBar& StatusBar::right_parts(std::vector<std::string> parts) {
  right_parts_ = std::move(parts);
  return *this;
}
StatusBar& StatusBar::tone(StatusTone tone) {
  tone_ = tone;
  return *this;
}

ui::Response StatusBar::show(ui::Ui& ui) const {
  const Theme theme = Theme::for_ui(ui);
  ui::Context& ctx = ui.ctx();
  ui::Frame frame;
  frame.fill = theme.surface;
  frame.inner_margin = ui::Margin{14.0f, 12.0f, 0.0f, 0.0f};
  const ui::Id bar_id = ui::Id::from("ostrel-status-bar").with_index(id_salt_);
  // The numeric bound sends a value cast from outside the enumeration to the plain dot layout,
  // matching the default case in tone_look.
  const bool toned = tone_ != StatusTone::None && static_cast<std::uint8_t>(tone_) <= 4;
  const ToneLook look = tone_look(theme, toned ? tone_ : StatusTone::None);

  const ui::Response panel =
      ui::Panel(ui::PanelSide::bottom, bar_id)
          .default_size(kBarHeight)
          .frame(frame)
          .show(ctx, [&](ui::Ui& bar) {
            const ui::Vec2 avail = bar.available_size();
            const ui::Response content = bar.allocate_response(
                {avail.x, std::clamp(avail.y, 0.0f, kBarHeight)}, ui::Sense::hover());
            // Described before the visibility test, so the message is reported even when nothing
            // gets painted.
            describe(content, [&] { return status_bar_info(message_); });
            const ui::Rect rect = content.rect;
            if (!detail::visible_in(bar, rect)) return;
            const float x0 = rect.min.x, x1 = rect.max.x, cy = rect.center().y;
            const float bar_w = rect.width();

            // The right-hand figures take at most half the bar.
            const std::string right = right_text_ ? *right_text_ : joined(right_parts_);
            const float right_w = right.empty() ? 0.0f : text_width(ctx, right, font(11.0f));
            // In a bar 400 wide, a text of 250 is held to 200 and elided below, while a text of
            // 100 keeps its full width.
            const float g = std::min(bar_w * 0.5f, right_w);
            const float gap = g > 0.0f ? std::min(bar_w - g, 8.0f) : 0.0f;
            if (g > 0.0f) {
              ui::Ui area = bar.child(ui::Rect{{x1 - g, rect.min.y}, {x1, rect.max.y}},
                                      ui::Layout::left_to_right(), "performance");
              area.set_clip_rect(area.clip_rect().intersect(area.max_rect()));
              const ElidedLine line = layout_elided(ctx, right, font(11.0f), g);
              if (line.text)
                paint_laid_out_text(area.painter(), {x1 - g, cy - line.text->size.y * 0.5f},
                                    line.text, theme.text_muted);
            }

            // With x0 = 0, x1 = 400 and g = 100 the gap is 8 and gap_start is 292. A toned message
            // then runs from 26 to 284, 258 wide, and a plain one from 14 to 292, 278 wide.
            const float gap_start = x1 - g - gap;
            const float start = x0 + (toned ? kToneStart : kDotStart);
            const float end = toned ? gap_start - 8.0f : gap_start;
            const float w = std::max(0.0f, end - start);
            const ui::Painter painter = bar.painter();
            const float full_w = text_width(ctx, message_, font(11.5f));
            if (toned) {
              // The 26 covers the icon side up to the start of the message and the 8 is padding
              // after it, so a message 100 wide gets a pill of 134. The cap keeps the pill out of
              // the gap before the figures.
              const float pill_w = std::min(8.0f + std::min(full_w, w) + 26.0f, gap_start - x0);
              if (pill_w > 20.0f) {
                const ui::Rect pill{{x0, cy - 10.5f}, {x0 + pill_w, cy + 10.5f}};
                painter.rect(pill, ui::CornerRadius::same(6.0f),
                             scale_color(look.tint, theme.dark ? 0.14f : 0.11f),
                             {1.0f, scale_color(look.tint, theme.dark ? 0.36f : 0.32f)});
                paint_icon(look.icon, painter,
                           detail::rect_around({x0 + 13.0f, cy}, {13.0f, 13.0f}), look.tint);
              }
            } else {
              painter.circle({x0 + 3.5f, cy}, 3.2f, theme.text_muted, {});
            }
            // Half a point of tolerance keeps small measuring differences from counting as a cut.
            const bool cut = full_w > w + 0.5f;
            if (w > 4.0f) {
              const ElidedLine line = layout_elided(ctx, message_, font(11.5f), w);
              if (line.text)
                paint_laid_out_text(painter, {start, cy - line.text->size.y * 0.5f}, line.text,
                                    mix_colors(theme.text, look.tint, look.weight));
            }
            // This text includes the whole message, so it also serves when the message was cut,
            // and one tooltip is enough.
            if (detail_) {
              ui::show_tooltip_text(content, message_ + "\n" + *detail_);
            } else if (cut) {
              ui::show_tooltip_text(content, message_);
            }
          });
  // The line along the top edge, over the panel's fill.
  ui::Painter(ctx, panel.layer, ctx.screen_rect())
      .line_segment({panel.rect.min.x, panel.rect.min.y + 0.5f},
                    {panel.rect.max.x, panel.rect.min.y + 0.5f}, {1.0f, theme.border});
  // The caller receives the response of the whole panel, whereas the tooltip and the description
  // hang on the content inside it.
  return panel;
}

}  // namespace ostrel
