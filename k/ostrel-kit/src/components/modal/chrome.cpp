// The dialogs' shared chrome: scrim, tone badge, header bands, the floating close
// button, the click-outside test and the builders' minimum sizes.

#include <algorithm>
#include <cmath>
#include <variant>

#include "dialogs/surface/dialog_parts.h"
#include "ostrel/components/icon_button.h"
#include "ostrel/components/modal_chrome.h"
#include "ostrel/primitives/color.h"
#include "ostrel/primitives/surface.h"
#include "ostrel/theme/theme.h"
#include "ui/context.h"
#include "ui/ui.h"

namespace ostrel {
namespace {

// Rounds to the nearest 1/32 of a point: 100.02 becomes 3201 / 32 = 100.03125.
float to_32nd(float v) {
  return std::round(v * 32.0f) / 32.0f;
}

// Asks for a radius of 1 as a probe: a result of zero means that corners are currently drawn
// square.
bool rounded_corners(const ui::Ui& ui) {
  return rounded_radius(ui, 1.0f) > 0.0f;
}

}  // namespace

// The same snapped rectangle serves as clip and as fill, so the two edges cannot disagree by a
// fraction.
void paint_modal_scrim(ui::Context& ctx, ui::Ui& ui, bool dark, float opacity) {
  const ui::Rect s = ctx.screen_rect();
  const ui::Rect screen{{to_32nd(s.min.x), to_32nd(s.min.y)}, {to_32nd(s.max.x), to_32nd(s.max.y)}};
  paint_scrim(ui.painter().with_clip_rect(screen), screen, 0, dark, opacity);
}

void paint_modal_scrim(ui::Context& ctx, ui::Ui& ui, const Theme& theme, float opacity) {
  paint_modal_scrim(ctx, ui, theme.dark, opacity);
}

// Tones 1 to 4 tint the plate and its outline and colour the icon; any other value keeps the
// neutral colours set up first. The 34 by 34 space is claimed before the visibility test, so the
// layout does not depend on whether the badge is painted.
ui::Response tone_badge(ui::Ui& ui, std::uint8_t tone, Icon icon, const Theme& theme) {
  const bool dark = theme.dark;
  ui::Color32 colour = theme.text_muted;
  ui::Color32 fill = dark ? mix_colors(theme.surface, theme.raised, 0.55f) : theme.surface;
  ui::Color32 outline = theme.border;
  // The range is tested before the cast, so a byte outside it is never turned into a BadgeTone.
  if (tone >= 1 && tone <= 4) {
    colour = badge_tone_color(theme, static_cast<BadgeTone>(tone));
    fill = mix_colors(theme.surface, colour, dark ? 0.15f : 0.09f);
    outline = mix_colors(theme.border, colour, dark ? 0.34f : 0.24f);
  }
  const ui::Response r = ui.allocate_response({34.0f, 34.0f}, ui::Sense::hover());
  if (!ui.is_visible() || !r.rect.is_positive()) return r;
  const ui::Painter painter = ui.painter();
  // With square corners the plate is left out and the icon stands alone, still centred in the same
  // space.
  if (rounded_corners(ui)) {
    painter.rect(r.rect, ui::CornerRadius::same(8.0f), fill, {1.0f, outline},
                 ui::StrokeKind::inside);
  }
  paint_icon(icon, painter,
             ui::Rect::from_min_size(r.rect.center() - ui::Vec2{8.25f, 8.25f}, {16.5f, 16.5f}),
             colour);
  return r;
}

// Builds the row inside the band from left to right: badge, titles, close button. The 36 taken
// from the width is the band's left and right margin, 20 + 16. The returned response covers the
// band, and show_modal reads its height to work out what is left for the body.
ui::Response dialog_header_with_badge(ui::Ui& ui, const DialogHeader& header, const Theme& theme,
                                      float width, bool& close) {
  const bool badge = header.tone != kNoBadge;
  const float radius = rounded_radius(ui, 12.0f);
  return detail::header_band(ui, theme, {20.0f, 16.0f, 15.0f, 13.0f}, radius,
                             std::max(width - 36.0f, 40.0f), [&](ui::Ui& row) {
                               const float sx = row.item_spacing().x;
                               if (badge) {
                                 const MarkPainter* art =
                                     header.mark ? std::get_if<MarkPainter>(&*header.mark)
                                                 : nullptr;
                                 // Custom art replaces the badge only when the mark holds a
                                 // painter that is not empty. A mark that holds an icon, or no
                                 // mark at all, falls back to the tone badge with the header's own
                                 // icon.
                                 if (art != nullptr && *art) {
                                   const ui::Response r =
                                       row.allocate_response({34.0f, 34.0f}, ui::Sense::hover());
                                   if (row.is_visible()) (*art)(row.painter(), r.rect);
                                 } else {
                                   tone_badge(row, header.tone, header.icon, theme);
                                 }
                                 row.add_space(8.0f);
                               }
                               // The titles get what the other parts leave. With a width of 420, a
                               // spacing of 8, a badge and a close button that is 420 - 36 - 38 -
                               // 60 = 286. The floor of 32 keeps the column positive in a very
                               // narrow dialog.
                               const float column =
                                   std::max(width - 36.0f - (header.closable ? 30.0f + sx : 0.0f) -
                                                (badge ? 2.0f * sx + 44.0f : 0.0f),
                                            32.0f);
                               detail::header_titles(row, header, theme, column);
                               if (header.closable) detail::header_close_button(row, header, close);
                             });
}

// Without a header nothing is drawn and the result is 0 and 22. With one, the first value is the
// band's height plus 1 for the rule drawn beneath it, and the second drops to 14.
HeaderExtent dialog_header_with_mark(ui::Ui& ui, const std::optional<DialogHeader>& header,
                                     const Theme& theme, float width, bool& close) {
  if (!header) return {0.0f, 22.0f};
  const ui::Response band =
      detail::header_band(ui, theme, {22.0f, 16.0f, 16.0f, 14.0f}, 12.0f,
                          std::max(width - 38.0f, 40.0f), [&](ui::Ui& row) {
                            // A header without a mark shows its plain icon in the tile, which is
                            // never busy here and so needs no phase.
                            mark_tile(row, theme, header->mark.value_or(MarkSpec{header->icon}),
                                      38.0f, header->mark_tone, false, 0.0f);
                            // At a width of 420 with a close button the titles get 420 - 38 - 50 -
                            // 38 = 294, and never less than 60.
                            const float column = std::max(
                                width - 38.0f - 50.0f - (header->closable ? 38.0f : 0.0f), 60.0f);
                            detail::header_titles(row, *header, theme, column);
                            if (header->closable) detail::header_close_button(row, *header, close);
                          });
  detail::dialog_rule(ui, width, theme.border);
  return {band.rect.height() + 1.0f, 14.0f};
}

void dialog_close_area(ui::Ui& ui, ui::Rect sheet, const std::string& close_label, bool& close) {
  // A box of 30 by 30 set 10 in from the sheet's top right corner: a right edge at 500 and a top
  // at 100 give 460 to 490 across and 110 to 140 down.
  const ui::Rect box{{sheet.max.x - 40.0f, sheet.min.y + 10.0f},
                     {sheet.max.x - 10.0f, sheet.min.y + 40.0f}};
  ui::Ui area = ui.child(box, ui::Layout::top_down(), "dialog-close");
  const ui::Response r =
      IconButton(Icon::Close, close_label).size(IconButtonSize::Medium).min_width(30.0f).show(area);
  // The flag is only ever raised, so a close request made earlier by the caller survives a frame
  // without a click.
  if (r.clicked()) close = true;
}

// Uses the position stored with the click and falls back to the current pointer. A click with no
// position at all counts as outside.
bool clicked_outside(ui::Context& ctx, const ui::Response& response, ui::Rect rect) {
  if (!response.clicked()) return false;
  std::optional<ui::Vec2> pos = response.interact_pointer_pos;
  if (!pos) pos = ctx.input().pointer.pos;
  return !pos || !rect.contains(*pos);
}

namespace {
// A request that is not finite leaves the current value alone; a finite one is raised to the
// minimum. For a sheet, 100 becomes 240 and NaN changes nothing.
float at_least(float current, float requested, float minimum) {
  return std::isfinite(requested) ? std::max(requested, minimum) : current;
}
}  // namespace

float sheet_width_request(float current, float requested) {
  return at_least(current, requested, 240.0f);
}
float modal_width_request(float current, float requested) {
  return at_least(current, requested, 200.0f);
}
float modal_second_size_request(float current, float requested) {
  return at_least(current, requested, 140.0f);
}

}  // namespace ostrel
