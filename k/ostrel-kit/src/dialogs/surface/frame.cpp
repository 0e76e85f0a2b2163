// The parts the sheet and the modal share: presenting, the surface pass, columns,
// rules, header bands and the measured footer band.

#include <algorithm>
#include <cmath>

#include "dialogs/surface/dialog_parts.h"
#include "ostrel/components/icon_button.h"
#include "ostrel/primitives/color.h"
#include "ostrel/primitives/surface.h"
#include "ostrel/primitives/text.h"
#include "ostrel/state/kit_memory.h"
#include "ui/containers.h"
#include "ui/fonts.h"
#include "ui/modal.h"

namespace ostrel::detail {
namespace {

// Puts a dialog on screen as a modal and builds the bands inside it. present_dialog opens the
// modal area, runs the caller's pass in it and then works out dismissal from the rectangle the
// pass returned. dialog_surface_pass does the painting for such a pass: scrim, shadow, faded
// content and surface. Columns, rules and bands take explicit widths from the caller, so their
// size does not depend on what is placed in them. The footer height travels between passes through
// kit memory, because the body is laid out before the footer can be measured.
float byte_range(float v) {
  return std::isfinite(v) ? std::clamp(std::round(v), -128.0f, 127.0f) : 0.0f;
}

}  // namespace

Presented present_dialog(ui::Context& ctx, const Presentation& p,
                         const std::function<ui::Rect(ui::Ui&)>& pass) {
  // Taken before the pass runs: a popup that closes during the pass still keeps this pass's Escape
  // and scrim click from dismissing the dialog.
  const bool popup_open = ctx.any_popup_open();
  // A copy of the area's state as the last pass left it. It must be read before the modal is
  // shown, since the size comparison below needs the old value next to the new one.
  const std::optional<ui::AreaState> before = state::read<ui::AreaState>(ctx, p.area_id);
  const bool had_size = before && before->size.has_value();
  // Not shown in the last pass: the dialog opens in this one, often by a click elsewhere
  // (a toolbar icon) that is still in this frame's input. That click asked for the
  // dialog; it must not also count as a click on its scrim.
  const bool opening =
      !before || !before->shown_before || before->last_shown_pass + 1 < ctx.cumulative_pass_nr();

  ui::Rect rect = ui::Rect::nothing();
  const ui::ModalResponse shown = ui::Modal(p.area_id)
                                      .anchor(ui::Align2::center_center(), p.offset)
                                      .constrain_to(ctx.screen_rect())
                                      .backdrop_color(ui::Color32::transparent())
                                      .frame(ui::Frame::none())
                                      .show(ctx, [&](ui::Ui& ui) { rect = pass(ui); });

  Presented out;
  out.rect = rect;
  // A dialog under another modal, or one with a popup open, ignores both ways of dismissal.
  const bool may_dismiss = shown.is_top && !popup_open;
  // While a dialog that needs settling is still entering, Escape is neither acted on nor consumed
  // here.
  if (may_dismiss && p.close_on_escape && (!p.escape_needs_settled || p.settled)) {
    ui::InputState& input = ctx.input_mut();
    // Consuming removes the key from the input, so code that runs later in the frame does not
    // react to the same press; key_pressed leaves it there for others.
    out.escape = p.consume_escape ? input.consume_key(ui::Modifiers::none(), ui::Key::escape)
                                  : input.key_pressed(ui::Key::escape);
  }
  // Without a size from an earlier pass there is nothing to compare, and a scrim click is not
  // tested at all.
  if (had_size) {
    const std::optional<ui::AreaState> after = state::read<ui::AreaState>(ctx, p.area_id);
    if (after && after->size) {
      const ui::Vec2 d = *after->size - *before->size;
      // A change of more than half a point on either axis asks for another frame: 300 to 301
      // repaints, 300 to 300.3 does not. Without the threshold, rounding differences could keep
      // the dialog repainting.
      if (std::max(std::abs(d.x), std::abs(d.y)) > 0.5f) ctx.request_repaint();
    }
    if (may_dismiss && p.close_on_scrim && !opening)
      out.scrim = scrim_dismissed(ctx, p.id, shown.backdrop, rect);
  }
  return out;
}

ui::Rect dialog_surface_pass(ui::Ui& ui, const SurfacePass& s,
                             const std::function<void(ui::Ui&)>& layout) {
  ui::Context& ctx = ui.ctx();
  // Shown before the workspace: the invisible measuring pass is run again at once, so
  // the first frame shows the dialog at its size.
  if (s.present_immediately && ui.is_sizing_pass()) ctx.request_discard(s.discard_reason);
  paint_modal_scrim(ctx, ui, s.theme, s.backdrop);

  const ui::Vec2 at = ui.cursor();
  // A non-finite limit means practically unlimited (1e6), and a negative one becomes zero, so the
  // child rectangle below is never inverted or infinite in height.
  const float limit = std::isfinite(s.height_limit) ? std::max(s.height_limit, 0.0f) : 1e6f;
  ui::Ui area = ui.child({at, {ui.max_rect().max.x, at.y + limit}}, ui::Layout::top_down());
  const ui::Painter painter = area.painter();
  // The shadow has to lie beneath the content, but its rectangle is known after layout. The slot
  // holds its place in the paint order until then.
  const ui::Painter::Slot shadow = painter.reserve_slot();

  ui::Ui faded = area.child(area.max_rect(), ui::Layout::top_down());
  // Opacity applies to this child alone. The painter comes from area, so the shadow and the
  // surface get their strength from the progress and content values passed to them.
  faded.set_opacity(s.content);
  const ui::Frame frame{{}, s.theme.raised, {}, ui::CornerRadius::same(s.radius), {}};
  const ui::Rect rect = frame.show(faded, layout).rect;
  // Space used in a child is handed up by hand, first from faded to area and then from area to ui,
  // so that the modal learns the dialog's size.
  area.allocate_rect(rect, ui::Sense::hover());
  ui.allocate_rect(area.min_rect(), ui::Sense::hover());

  if (const auto cast = surface_shadow(rect, s.radius, s.theme.dark, s.progress))
    painter.fill_slot(shadow, *cast);
  paint_surface(painter, rect, s.radius, s.theme, s.content);
  return rect;
}

ui::Response fixed_width_column(ui::Ui& ui, float width, float max_height,
                                const std::function<void(ui::Ui&)>& add) {
  // The two fallbacks differ: a non-finite width collapses to zero, while a non-finite height
  // becomes practically unlimited.
  const float w = std::isfinite(width) ? std::max(width, 0.0f) : 0.0f;
  const float h = std::isfinite(max_height) ? std::max(max_height, 0.0f) : 1e6f;
  const ui::Vec2 at = ui.cursor();
  ui::Ui column = ui.child({at, at + ui::Vec2{w, h}}, ui::Layout::top_down());
  column.set_min_width(w);
  if (add) add(column);
  const ui::Rect used = column.min_rect();
  // Reports the requested width but the height really used. Neighbours in a row therefore keep
  // their place whether the content was narrower or wider than the column.
  return ui.allocate_rect({used.min, {used.min.x + w, used.max.y}}, ui::Sense::hover());
}

void dialog_rule(ui::Ui& ui, float width, ui::Color32 colour) {
  // The space is taken before the visibility check, so an invisible measuring pass counts this one
  // point too.
  const ui::Rect r = ui.allocate_space({std::max(width, 0.0f), 1.0f});
  if (!ui.is_visible() || !r.is_finite()) return;
  const float y = r.center().y;
  ui.painter().line_segment({r.min.x, y}, {r.max.x, y}, {1.0f, colour});
}

// Rounds each side to a whole number from -128 to 127: 22.4 gives 22, 200 gives 127, and NaN or
// infinity gives 0.
ui::Margin byte_margin(float left, float right, float top, float bottom) {
  return {byte_range(left), byte_range(right), byte_range(top), byte_range(bottom)};
}

// In a light theme this equals the fill of the dialog's own frame, so the header is set off by the
// rule below it and not by colour.
ui::Color32 header_fill(const Theme& theme) {
  return theme.dark ? mix_colors(theme.raised, theme.surface, 0.24f) : theme.raised;
}

ui::Color32 footer_fill(const Theme& theme) {
  return theme.dark ? mix_colors(theme.background, theme.surface, 0.48f) : theme.surface;
}

// The returned rectangle includes the margins; sheet_header takes the header's height from it. The
// minimum row width makes the fill span the dialog even when the row's content is short.
ui::Response header_band(ui::Ui& ui, const Theme& theme, ui::Margin margin, float top_radius,
                         float row_width, const std::function<void(ui::Ui&)>& row) {
  const ui::Frame frame{
      margin, header_fill(theme), {}, ui::CornerRadius{top_radius, top_radius, 0.0f, 0.0f}, {}};
  return frame.show(ui, [&](ui::Ui& inner) {
    inner.horizontal([&](ui::Ui& r) {
      r.set_min_width(row_width);
      row(r);
    });
  });
}

void header_titles(ui::Ui& row, const DialogHeader& header, const Theme& theme, float width) {
  fixed_width_column(row, width, 1e6f, [&](ui::Ui& column) {
    column.style_mut().spacing.item_spacing.y = 2.0f;
    text_block(column, header.title, heading_font(column, 15.5f),
               header.title_color.value_or(theme.text), width);
    // An empty subtitle is skipped entirely, since an empty block would still add the item spacing
    // below the title.
    if (!header.subtitle.empty())
      text_block(column, header.subtitle, ui::FontId{12.0f, std::string(ui::kProportionalFamily)},
                 header.subtitle_color.value_or(theme.text_muted), width);
  });
}

void header_close_button(ui::Ui& row, const DialogHeader& header, bool& close) {
  const ui::Response r = IconButton(Icon::Close, header.close_label)
                             .size(IconButtonSize::Medium)
                             .min_width(30.0f)
                             .show(row);
  // Sets the flag but does not clear it, so the caller must start it as false in each pass.
  if (r.clicked()) close = true;
}

float footer_band(ui::Ui& ui, const FooterBand& band, const std::function<void(ui::Ui&)>& footer) {
  dialog_rule(ui, band.width, band.rule);
  const ui::Frame frame{band.margin,
                        band.fill,
                        {},
                        ui::CornerRadius{0.0f, 0.0f, band.bottom_radius, band.bottom_radius},
                        {}};
  // The footer row: one control row high at most, the footer's spacing restored; the
  // band spans the row's whole width, whatever the footer placed in it.
  auto row = [&](ui::Ui& inner) {
    inner.style_mut().spacing.item_spacing = band.spacing;
    // The control height of the current style, but at least 28 points.
    const float row_h = std::max(inner.style().spacing.interact_size.y, 28.0f);
    const float width = std::max(band.row_width, 0.0f);
    const ui::Vec2 at = inner.cursor();
    ui::Ui r = inner.child({at, at + ui::Vec2{width, row_h}},
                           ui::Layout::left_to_right(ui::Align::center));
    if (footer) footer(r);
    // A footer that placed nothing, or no footer at all, must not yield a bottom edge above the
    // row's start.
    const float bottom = std::max(r.min_rect().max.y, at.y);
    inner.allocate_rect({at, {at.x + width, bottom}}, ui::Sense::hover());
  };
  const ui::Rect rect = frame.show(ui, row).rect;
  // The added point is the rule above the band. With a minimum of 58, a frame of 60 gives 61 and a
  // frame of 44 gives 58.
  const float h = std::max(rect.height() + 1.0f, band.min_height);
  ui::Context& ctx = ui.ctx();
  // Must be read before the writes below, which would make the height look already stored.
  const bool first = band.store_first && !state::read<float>(ctx, band.height_id);
  // With 58 stored and 61 measured, 61 is written and a repaint asked for, so the next pass can
  // size the body with the right value. A first height that matches the guess is stored without a
  // repaint, as nothing on screen would change.
  if (std::abs(h - band.stored) > 0.5f) {
    state::write<float>(ctx, band.height_id, h);
    ctx.request_repaint();
  } else if (first) {
    state::write<float>(ctx, band.height_id, h);
  }
  return h;
}

}  // namespace ostrel::detail
