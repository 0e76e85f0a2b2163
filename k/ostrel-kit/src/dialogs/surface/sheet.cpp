// The sheet: its size, entrance, surface pass and column of header, body and footer.

#include "ostrel/dialogs/sheet.h"

#include <algorithm>
#include <cmath>

#include "dialogs/surface/dialog_parts.h"
#include "ostrel/components/mark_tile.h"
#include "ostrel/dialogs/error.h"
#include "ostrel/primitives/color.h"
#include "ostrel/state/keys.h"
#include "ostrel/state/kit_memory.h"
#include "ostrel/theme/theme.h"
#include "ui/containers.h"
#include "ui/ui.h"

namespace ostrel {
namespace {

// Lays out and shows a sheet: an optional header, a scrolling body and an optional footer inside a
// shared modal surface. show_sheet limits the size to the screen, gathers everything one pass
// needs in a SheetPass and hands sheet_surface_pass to present_dialog. That pass calls
// sheet_layout, which measures the header first and gives the body the height that is left. The
// footer comes last, so its height is taken from kit memory, where an earlier pass stored it. The
// close buttons report through one shared flag, which show_sheet reads once the pass is over.
constexpr float kDefaultFooter = 58.0f;

// What one pass of the sheet's area needs.
struct SheetPass {
  // The pointers here borrow from the arguments and locals of show_sheet, so a SheetPass must not
  // outlive that call.
  const SheetSpec* spec;
  Theme theme;
  DialogMotion motion;
  float width;          // W
  float height;         // H
  // The height measured by an earlier pass, the default before any measurement, or zero when the
  // sheet has no footer.
  float footer_height;  // F
  const SheetBody* body;
  const SheetFooter* footer;
  ui::Id footer_id;
  bool* close;
};

void sheet_body(ui::Ui& ui, const SheetPass& s, float body_width, float body_max,
                ui::Vec2 spacing) {
  // sheet_layout sets the vertical spacing to zero so that the bands touch; the body gets back the
  // spacing that was in force outside.
  ui.style_mut().spacing.item_spacing = spacing;
  detail::fixed_width_column(ui, body_width, 1e6f, [&](ui::Ui& fixed) {
    ui::ScrollArea::vertical()
        .id_salt("dk-body-scroll")
        .max_height(body_max)
        .show(fixed, [&](ui::Ui& content) {
          // An empty body function is allowed and leaves the scroll area blank.
          if (*s.body) (*s.body)(content, s.motion);
        });
  });
}

void sheet_footer(ui::Ui& ui, const SheetPass& s, float body_width, ui::Vec2 spacing) {
  detail::FooterBand band;
  // The rule spans the whole sheet, while the row is narrower by the two side margins: 496 against
  // 452.
  band.width = s.width;
  band.row_width = body_width;
  band.spacing = spacing;
  band.height_id = s.footer_id;
  band.stored = s.footer_height;
  band.min_height = kDefaultFooter;
  band.margin = {22.0f, 22.0f, 13.0f, 13.0f};
  band.fill = detail::footer_fill(s.theme);
  band.rule = s.theme.border;
  band.bottom_radius = 12.0f;
  // The returned height is not needed: footer_band stores it under footer_id, and show_sheet reads
  // it from there in the next pass.
  detail::footer_band(ui, band, *s.footer);
}

void sheet_layout(ui::Ui& ui, const SheetPass& s) {
  // Must be read before the column below sets its vertical spacing to zero.
  const ui::Vec2 spacing = ui.item_spacing();
  detail::fixed_width_column(ui, s.width, 1e6f, [&](ui::Ui& column) {
    column.style_mut().spacing.item_spacing.y = 0.0f;
    // Works on a copy, as the spec is const. The spec's close label and closable flag replace
    // whatever the header itself carries.
    std::optional<DialogHeader> header = s.spec->header;
    if (header) {
      header->close_label = s.spec->close_label;
      header->closable = s.spec->closable;
    }
    const HeaderExtent head = sheet_header(column, header, s.theme, s.width, *s.close);
    const bool has_footer = static_cast<bool>(*s.footer);
    // 44 is the sum of the two side margins of 22.
    const float body_width = std::max(s.width - 44.0f, 60.0f);
    const float bottom = has_footer ? 16.0f : 20.0f;
    // A sheet 600 high with a header of 70, an inset of 14, a bottom margin of 16 and a footer of
    // 58 leaves 600 - 70 - 14 - 16 - 58 - 4 = 438 for the body. The floor of 40 wins in very short
    // sheets, where the parts can then add up to more than the sheet's height.
    const float body_max =
        std::max(s.height - head.height - head.body_inset - bottom - s.footer_height - 4.0f, 40.0f);
    const ui::Frame frame{
        detail::byte_margin(22.0f, 22.0f, head.body_inset, bottom), {}, {}, {}, {}};
    frame.show(column, [&](ui::Ui& inner) { sheet_body(inner, s, body_width, body_max, spacing); });
    if (has_footer) sheet_footer(column, s, body_width, spacing);
  });
}

ui::Rect sheet_surface_pass(ui::Ui& ui, const SheetPass& s) {
  detail::SurfacePass surface;
  surface.theme = s.theme;
  surface.radius = 12;
  surface.height_limit = s.height;
  surface.backdrop = s.motion.backdrop;
  surface.content = s.motion.content;
  surface.progress = s.motion.progress;
  surface.present_immediately = s.spec->present_immediately;
  surface.discard_reason = "measure ostrel_kit::dialogs sheet before presenting workspace";
  const ui::Rect rect =
      detail::dialog_surface_pass(ui, surface, [&](ui::Ui& inner) { sheet_layout(inner, s); });
  // Without a header, a floating close button at the content's opacity.
  if (!s.spec->header && s.spec->closable) {
    // Built after the surface pass because it is placed by the finished rectangle. It is a
    // separate child, so the opacity has to be set again.
    ui::Ui faded = ui.child(ui.max_rect(), ui::Layout::top_down(), "dk-close");
    faded.set_opacity(s.motion.content);
    dialog_close_area(faded, rect, s.spec->close_label, *s.close);
  }
  return rect;
}

}  // namespace

SheetSpec headed_sheet(ui::Id id, std::string title, std::string subtitle, Icon icon,
                       BadgeTone tone, std::string_view close, float width) {
  SheetSpec spec(id);
  DialogHeader header;
  header.title = std::move(title);
  header.subtitle = std::move(subtitle);
  header.close_label = std::string(close);
  header.icon = icon;
  header.tone = static_cast<std::uint8_t>(tone);
  spec.header = std::move(header);
  // Setting the header's label alone would have no effect, since sheet_layout overwrites it with
  // this one.
  spec.close_label = std::string(close);
  spec.width = kit_dialog_width(width);
  return spec;
}

SheetSpec& SheetSpec::with_width(float w) {
  width = sheet_width_request(width, w);
  return *this;
}

// Returns the height the header took and the top inset the body should use: 0 and 22 without a
// header, otherwise the band plus its rule and 14.
HeaderExtent sheet_header(ui::Ui& ui, const std::optional<DialogHeader>& header, const Theme& theme,
                          float width, bool& close) {
  if (!header) return {0.0f, 22.0f};
  const bool mark = header->mark.has_value();
  // A mark takes precedence: when both are set, the tone badge is not drawn.
  const bool badge = !mark && header->tone != kNoBadge;
  const ui::Response band = detail::header_band(
      ui, theme, {22.0f, 22.0f, 16.0f, 14.0f}, 12.0f, std::max(width - 44.0f, 40.0f),
      [&](ui::Ui& row) {
        const float sx = row.item_spacing().x;
        float lead = 0.0f;
        if (mark) {
          mark_tile(row, theme, *header->mark, 38.0f, header->mark_tone, false, 0.0f);
          lead = 38.0f + sx;
        } else if (badge) {
          tone_badge(row, header->tone, header->icon, theme);
          row.add_space(8.0f);
          // The 42 includes the 8 points of space added above. Each of the two item gaps is
          // counted as well, or the titles would push the close button out of the row.
          lead = 42.0f + 2.0f * sx;
        }
        // For a width of 496 with a mark, a close button and a gap of 8, the lead is 46 and the
        // button takes 38, which leaves 496 - 44 - 46 - 38 = 368. The 30 must match the minimum
        // width in header_close_button.
        const float column =
            std::max(width - 44.0f - lead - (header->closable ? 30.0f + sx : 0.0f), 40.0f);
        detail::header_titles(row, *header, theme, column);
        if (header->closable) detail::header_close_button(row, *header, close);
      });
  detail::dialog_rule(ui, width, theme.border);
  return {band.rect.height() + 1.0f, 14.0f};
}

SheetOutcome show_sheet(ui::Context& ctx, const SheetSpec& spec, const SheetBody& body,
                        const SheetFooter& footer) {
  const Theme theme = Theme::for_ctx(ctx);
  const ui::Rect screen = ctx.screen_rect();
  // Four percent of the screen, at most 24 per side: a width of 500 gives 20, and 1000 gives 24,
  // which leaves 952 for the sheet.
  const float mx = std::min(0.04f * screen.width(), 24.0f);
  const float my = std::min(0.04f * screen.height(), 24.0f);
  const float bw = std::max(screen.width() - 2.0f * mx, 0.0f);
  const float bh = std::max(screen.height() - 2.0f * my, 0.0f);

  SheetPass s{};
  s.spec = &spec;
  s.theme = theme;
  // Non-finite requests read as "as large as may be".
  const float w = std::isfinite(spec.width) ? spec.width : bw;
  // At least 200 wide unless the screen offers less: with 952 available a request of 120 gives
  // 200, and with 150 available any request gives 150.
  s.width = std::max(std::min(w, bw), std::min(bw, 200.0f));
  s.height = bh;
  // Without a requested height the sheet may use all that the screen allows; the height is a
  // limit, and shorter content makes a shorter sheet.
  if (spec.height) {
    const float h = std::isfinite(*spec.height) ? *spec.height : bh;
    s.height = std::max(std::min(h, bh), std::min(bh, 140.0f));
  }
  s.motion = dialog_entrance_motion(ctx, spec.id, spec.present_immediately);
  s.footer_id = key_child(spec.id, keys::kDialogFooterHeight);
  // Reading zero when there is no footer gives that room to the body, even if an earlier pass
  // stored a height under this id.
  s.footer_height = footer ? state::read_or<float>(ctx, s.footer_id, kDefaultFooter) : 0.0f;
  s.body = &body;
  s.footer = &footer;
  bool close = false;
  s.close = &close;

  detail::Presentation p;
  p.id = spec.id;
  p.area_id = key_child(spec.id, "dialog");
  p.offset = {shake_offset(ctx, spec.id), s.motion.offset};
  p.close_on_escape = spec.close_on_escape;
  p.escape_needs_settled = true;
  p.settled = s.motion.settled;
  p.consume_escape = spec.route_keyboard;
  p.close_on_scrim = spec.close_on_outside_click;
  const detail::Presented shown =
      detail::present_dialog(ctx, p, [&](ui::Ui& ui) { return sheet_surface_pass(ui, s); });
  // The close button is reported apart from Escape and the scrim, so a caller can tell them apart.
  return {shown.rect, close, shown.escape || shown.scrim};
}

}  // namespace ostrel
