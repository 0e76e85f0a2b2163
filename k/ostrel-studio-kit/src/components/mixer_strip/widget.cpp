#include "ostrel/studio/mixer_strip/widget.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "base/saturate.h"
#include "ostrel/accessibility/descriptions.h"
#include "ostrel/fonts/fonts.h"
#include "ostrel/primitives/color.h"
#include "ostrel/primitives/text.h"
#include "ostrel/state/keys.h"
#include "ostrel/state/kit_memory.h"
#include "ostrel/theme/theme.h"
#include "ui/area.h"
#include "ui/containers.h"
#include "ui/context.h"
#include "ui/fonts.h"
#include "ui/ui.h"

namespace ostrel::studio {
namespace {

using ui::Color32;

struct StripMetrics {
  float margin_x, margin_y, spacing, after_bar, icon, name_size, row_height, row_gap;
};
constexpr StripMetrics kNormal{7.0f, 8.0f, 3.0f, 4.0f, 15.0f, 11.5f, 22.0f, 6.0f};
constexpr StripMetrics kCompact{5.0f, 6.0f, 2.0f, 2.0f, 13.0f, 11.0f, 20.0f, 4.0f};

// The handle's grab area around (cell centre x, value y): it leans left, where the
// handle sits beside the meter.
constexpr ui::Rect kHandleGrab{{-17.0f, -6.0f}, {5.0f, 6.0f}};

// The value and pointer y of the fader's last dragged frame.
struct FaderDragAnchor {
  float value = 0.0f;
  float y = 0.0f;
};

ui::FontId mono(float size) {
  return ui::FontId{size, std::string(ui::kMonospaceFamily)};
}

Color32 track_colour(const Theme& t) {
  return mix_colors(t.background, t.text, 0.1f);
}

// Paints one line of text centred in `rect`.
void paint_centred(const ui::Painter& painter, ui::Rect rect, std::string_view text,
                   const ui::FontId& font, Color32 colour) {
  const LaidOutText laid = layout_single_line(painter.ctx(), text, font);
  if (!laid) return;
  paint_laid_out_text(painter, rect.center() - laid->size * 0.5f, laid, colour);
}

// A line of text at its natural size (at most the available width), in a cell of the
// region's layout.
void label_cell(ui::Ui& ui, std::string_view text, const ui::FontId& font, Color32 colour) {
  const ElidedLine line = layout_elided(ui.ctx(), text, font, ui.available_size().x);
  if (!line.text) return;
  const ui::Rect cell = ui.allocate_space(line.text->size);
  paint_laid_out_text(ui.painter(), cell.min, line.text, colour);
}

}  // namespace

MixerStrip& MixerStrip::level(float level) {
  if (std::isfinite(level)) level_ = std::clamp(level, 0.0f, 1.0f);
  return *this;
}

MixerStrip& MixerStrip::min_size(float width, float height) {
  if (std::isfinite(width)) min_width_ = std::max(width, 46.0f);
  if (std::isfinite(height)) min_height_ = std::max(height, 108.0f);
  return *this;
}

void fader_interact(ui::Ui& ui, const ui::Response& cell, ui::Rect track, ui::Rect handle,
                    ui::Id anchor_id, float& value, FaderRange range, std::string_view name,
                    MixerStripResponse& flags) {
  const float lo = range.min;
  const float hi = range.max;
  if (!std::isfinite(lo) || !ui.is_enabled() || !(lo < hi) || !std::isfinite(hi)) return;
  ui::Context& ctx = ui.ctx();
  const float d = std::isfinite(range.default_value) ? std::clamp(range.default_value, lo, hi) : lo;
  const float v = std::isfinite(value) ? std::clamp(value, lo, hi) : d;
  cell.widget_info([&] {
    ui::WidgetInfo info;
    info.kind = ui::Role::slider;
    info.enabled = cell.enabled;
    info.label = std::string(name);
    info.value = v;
    return info;
  });

  const float h = std::max(track.height(), 1.0f);
  const float span = hi - lo;
  const float cx = cell.rect.center().x;
  const float cy = track.max.y - (v - lo) / span * h;
  const ui::Rect grab{{cx + handle.min.x, cy + handle.min.y},
                      {cx + handle.max.x, cy + handle.max.y}};
  auto value_at = [&](float y) { return (track.max.y - y) / h * span + lo; };

  if (cell.hovered || cell.dragged) ctx.set_cursor_icon(ui::CursorIcon::resize_vertical);

  std::optional<float> next;
  if (cell.double_clicked) next = d;

  const ui::PointerState& pointer = ctx.input().pointer;
  const bool shift = ctx.input().modifiers.shift;
  const bool held = cell.dragged_by(ui::PointerButton::primary) ||
                    (cell.pressed && pointer.is_down(ui::PointerButton::primary));
  const ui::Id anchor_key = anchor_id;
  if (held && pointer.pos && !cell.double_clicked) {
    const float y = pointer.pos->y;
    FaderDragAnchor anchor;
    if (auto stored = state::read<FaderDragAnchor>(ctx, anchor_key)) {
      anchor = *stored;
    } else {
      const std::optional<ui::Vec2> origin = pointer.press_origin;
      anchor.y = origin ? origin->y : y;
      anchor.value = shift || (origin && grab.contains(*origin)) ? v : value_at(anchor.y);
    }
    const float moved =
        std::clamp(anchor.value + span * (anchor.y - y) / h * (shift ? 0.2f : 1.0f), lo, hi);
    state::write(ctx, anchor_key, FaderDragAnchor{moved, y});
    next = moved;
  } else {
    state::remove<FaderDragAnchor>(ctx, anchor_key);
    if (cell.clicked_primary && !cell.double_clicked && !cell.key_activated &&
        cell.interact_pointer_pos && !grab.contains(*cell.interact_pointer_pos))
      next = value_at(cell.interact_pointer_pos->y);
  }

  if (cell.clicked_primary || cell.drag_started) cell.request_focus();
  if (ctx.has_focus(cell.id) && !cell.dragged && !cell.clicked_primary) {
    ui::EventFilter filter;
    filter.vertical_arrows = true;
    ctx.set_focus_lock_filter(cell.id, filter);
    float current = next.value_or(v);
    std::erase_if(ctx.input_mut().events, [&](const ui::Event& e) {
      if (e.kind != ui::EventKind::key || !e.pressed) return false;
      const ui::Modifiers& m = e.modifiers;
      if (m.alt || m.command_held() || m.mac_cmd) return false;
      const float step = m.shift ? 0.01f : 0.05f;
      switch (e.key) {
        case ui::Key::arrow_up:
          current += step;
          break;
        case ui::Key::arrow_down:
          current -= step;
          break;
        case ui::Key::backspace:
          current = d;
          break;
        default:
          return false;
      }
      next = current;
      return true;
    });
  }

  if (next) {
    const float rounded = std::clamp(std::round(100.0f * *next) / 100.0f, lo, hi);
    if (!std::isfinite(value) || std::fabs(rounded - value) > 0.0001f) {
      value = rounded;
      flags.changed = true;
    }
  }
  flags.dragging = cell.dragged;
  flags.drag_started = cell.drag_started;
  flags.pointer_down = cell.pressed;
}

void paint_fader(const ui::Painter& painter, ui::Rect cell, const FaderLook& look, const Theme& t) {
  const float lo = look.range.min;
  const float r = std::max(look.range.max - lo, 0.0001f);
  const float fx = cell.center().x - 6.0f;
  const float top = cell.min.y + 7.0f;
  const float bottom = cell.max.y - 7.0f;
  const float th = bottom - top;
  const Color32 track = track_colour(t);
  painter.rect_filled({{fx - 3.0f, top}, {fx + 3.0f, bottom}}, ui::CornerRadius::same(3.0f), track);

  auto fraction = [&](float x) {
    const float p = (x - lo) / r;
    return std::isnan(p) ? 0.0f : std::clamp(p, 0.0f, 1.0f);
  };
  const float dy = bottom - fraction(look.range.default_value) * th;
  const ui::Stroke mark{1.0f, fade_linear(t.text_muted, t.dark ? 0.45f : 0.55f)};
  painter.line_segment({fx - 9.0f, dy}, {fx - 5.0f, dy}, mark);
  painter.line_segment({fx + 5.0f, dy}, {fx + 9.0f, dy}, mark);

  const float p = fraction(look.value);
  const float y = bottom - p * th;
  if (p > 0.01f)
    painter.rect_filled({{fx - 2.0f, y}, {fx + 2.0f, bottom - 1.0f}}, ui::CornerRadius::same(2.0f),
                        look.active ? look.colour : fade_linear(look.colour, 0.32f));

  const Color32 handle_fill = t.dark ? mix_colors(t.raised, t.hover, 0.55f) : t.raised;
  const Color32 line = look.active ? look.colour : t.text_muted;
  const ui::Rect handle{{fx - 11.0f, y - 6.0f}, {fx + 11.0f, y + 6.0f}};
  painter.rect(handle, ui::CornerRadius::same(3.5f), handle_fill, {1.1f, line});
  painter.line_segment({fx - 6.5f, y}, {fx + 6.5f, y}, {1.5f, line});

  const float mx = std::min(fx + 15.0f, cell.max.x - 4.0f);
  painter.rect_filled({{mx - 2.5f, top}, {mx + 2.5f, bottom}}, ui::CornerRadius::same(2.0f), track);
  const float q = std::max((th - 16.5f) / 12.0f, 2.0f);
  const Color32 unlit = mix_colors(track, t.border, 0.35f);
  for (int i = 0; i < 12; ++i) {
    const float threshold = (static_cast<float>(i) + 0.5f) / 12.0f;
    const bool lit = look.active && look.level >= threshold;
    const Color32 colour = !lit ? unlit : (threshold > 0.85f ? t.danger : look.colour);
    const float seg_top = bottom - static_cast<float>(i + 1) * q - 1.5f * static_cast<float>(i);
    painter.rect_filled({{mx - 2.5f + 0.8f, seg_top}, {mx + 2.5f - 0.8f, seg_top + q}},
                        ui::CornerRadius::same(1.0f), colour);
  }
}

bool strip_toggle(ui::Ui& ui, std::string_view label, const std::optional<std::string>& hover_text,
                  bool on, Color32 colour, float width, float height, StripButtonStyle style) {
  const Theme t = Theme::for_ui(ui);
  ui::Context& ctx = ui.ctx();
  const ui::Response response = ui.allocate_response({width, height}, ui::Sense::click_only());
  describe(response, [&] { return button_info_with_state(response.enabled, label, on); });
  const ui::Rect rect = response.rect;
  if (ui.is_visible() && rect.intersects(ui.clip_rect())) {
    const ui::Painter painter = ui.painter();
    if (style == StripButtonStyle::Pill) {
      const Color32 fill = on ? colour : mix_colors(t.background, t.raised, t.dark ? 0.65f : 0.85f);
      Color32 outline = t.border;
      if (response.has_focus)
        outline = t.accent_text;
      else if (on)
        outline = colour;
      else if (response.hovered)
        outline = fade_linear(colour, 0.65f);
      const float radius = rounded_radius(ui, 4.5f);
      painter.rect(rect, ui::CornerRadius::same(radius), fill, {1.0f, outline});
      const float luminance = 0.2126f * colour.r + 0.7152f * colour.g + 0.0722f * colour.b;
      const Color32 text =
          !on ? t.text
              : (luminance < 142.0f ? Color32::white() : Color32::from_rgb(0x10, 0x12, 0x18));
      paint_centred(painter, rect, label, mono(10.5f), text);
    } else {
      std::optional<Color32> background;
      if (on)
        background = mix_colors(t.surface, colour, 0.22f);
      else if (response.pressed)
        background = t.accent_soft;
      else if (response.hovered)
        background = t.hover;
      const float radius = rounded_radius(ui, 2.0f);
      if (background) painter.rect_filled(rect, ui::CornerRadius::same(radius), *background);
      if (on) {
        const float y = rect.max.y - 1.0f;
        painter.line_segment({rect.min.x + 3.0f, y}, {rect.max.x - 3.0f, y}, {1.5f, colour});
      }
      Color32 text = mix_colors(t.text, t.text_muted, 0.27f);
      if (on)
        text = ensure_contrast(colour, *background);
      else if (response.hovered || response.has_focus)
        text = t.accent_text;
      paint_centred(painter, rect, label, ui::FontId{11.5f, std::string(ui::kProportionalFamily)},
                    text);
      if (response.has_focus)
        painter.rect_stroke(rect, ui::CornerRadius::same(rounded_radius(ui, 3.0f)),
                            {1.5f, t.accent_text});
    }
  }
  if (response.enabled && response.hovered) ctx.set_cursor_icon(ui::CursorIcon::pointing_hand);
  if (hover_text) ui::show_tooltip_text(response, *hover_text);
  return response.clicked();
}

void footer_buttons(ui::Ui& row, const StripFooter& footer, Color32 colour, float width,
                    float height, StripButtonStyle style, MixerStripResponse& flags) {
  const Theme t = Theme::for_ui(row);
  if (footer.custom_state) {
    flags.custom_clicked = strip_toggle(row, footer.custom_label, footer.custom_tooltip,
                                        *footer.custom_state, colour, width, height, style);
    return;
  }
  const int n = (footer.solo ? 1 : 0) + (footer.mute ? 1 : 0) + (footer.extra_label ? 1 : 0);
  if (n == 0) return;
  const float w =
      std::max((width - 4.0f * static_cast<float>(n - 1)) / static_cast<float>(n), 18.0f);
  if (footer.solo)
    flags.solo_clicked =
        strip_toggle(row, "S", footer.solo_tooltip, *footer.solo, t.warning, w, height, style);
  if (footer.mute)
    flags.mute_clicked =
        strip_toggle(row, "M", footer.mute_tooltip, *footer.mute, t.danger, w, height, style);
  if (footer.extra_label)
    flags.extra_clicked = strip_toggle(row, *footer.extra_label, footer.extra_tooltip, false,
                                       colour, w, height, style);
}

MixerStripResponse MixerStrip::show(ui::Ui& ui) const {
  const Theme t = Theme::for_ui(ui);
  const StripMetrics& m = compact_ ? kCompact : kNormal;
  const bool active = interactive_ && mute_ != true;
  const Color32 strip_colour = colour_.value_or(t.accent);
  MixerStripResponse flags;

  ui::Frame card;
  card.inner_margin = {m.margin_x, m.margin_x, m.margin_y, m.margin_y};
  card.fill = mix_colors(t.background, t.surface, t.dark ? 0.45f : 0.72f);
  card.stroke = {1.0f, solo_ == true ? t.warning : t.border};
  card.corner_radius = ui::CornerRadius::same(rounded_radius(ui, 8.0f));
  card.show(ui, [&](ui::Ui& body) {
    const float cw = std::max(min_width_ - 2.0f * m.margin_x - 2.0f, 34.0f);
    const float ch = std::max(min_height_ - 2.0f * m.margin_y - 2.0f, 96.0f);
    // The whole content box is claimed at once, so strips of one row line up whatever
    // their contents take.
    const ui::Rect content = body.allocate_space({cw, ch});
    ui::Ui col = body.child(content, ui::Layout::top_down(ui::Align::center));
    col.style_mut().spacing.item_spacing.y = m.spacing;

    const ui::Rect bar = col.allocate_space({std::max(col.available_size().x - 8.0f, 24.0f), 3.0f});
    col.painter().rect_filled(bar, ui::CornerRadius::same(1.5f), active ? strip_colour : t.border);
    col.add_space(m.after_bar);

    if (icon_ != kNoStripIcon) {
      const ui::Rect cell = col.allocate_space({m.icon, m.icon});
      paint_icon(static_cast<Icon>(icon_), col.painter(), cell,
                 active ? strip_colour : t.text_muted);
    }
    label_cell(col, name_, ui::FontId{m.name_size, std::string(kEmphasisFamily)},
               active ? t.text : t.text_muted);

    const float shown = std::isfinite(value_) ? value_ : default_value_;
    char readout[32];
    std::snprintf(
        readout, sizeof readout, "%lld%%",
        static_cast<long long>(base::saturating_cast<std::int32_t>(std::round(shown * 100.0f))));
    label_cell(col, readout, mono(10.0f),
               active ? t.text_muted : scale_color(t.text_muted, t.dark ? 0.85f : 0.9f));

    col.style_mut().spacing.item_spacing.y = 0.0f;
    const bool row = solo_ || mute_ || custom_state_ || extra_label_;
    const float fader_h =
        std::clamp(col.available_size().y - (row ? m.row_gap + m.row_height : 0.0f), 20.0f, 210.0f);
    const float fader_w = std::max(std::min(col.available_size().x, cw), 32.0f);
    const ui::Rect cell_rect = col.allocate_space({fader_w, fader_h});
    const ui::Response cell =
        col.interact(cell_rect, id_.with("fader"),
                     interactive_ ? ui::Sense::click_and_drag() : ui::Sense::hover());
    const FaderRange range{min_, max_, default_value_};
    if (interactive_) {
      const ui::Rect track{{cell_rect.min.x, cell_rect.min.y + 7.0f},
                           {cell_rect.max.x, cell_rect.max.y - 7.0f}};
      fader_interact(col, cell, track, kHandleGrab, key_child(id_, keys::kStripFaderDrag), value_,
                     range, name_, flags);
    }
    paint_fader(col.painter(), cell_rect,
                {value_, range, active ? level_ : 0.0f, strip_colour, active}, t);

    if (!row) return;
    col.add_space(std::round(m.row_gap * 32.0f) / 32.0f);
    const ui::Rect row_rect = col.allocate_space({cw, m.row_height});
    ui::Ui buttons = col.child(row_rect, ui::Layout::left_to_right());
    buttons.style_mut().spacing.item_spacing.x = 4.0f;
    // Only a non-interactive strip disables its toggles: a muted channel is drawn
    // inactive, but its mute toggle must still answer so the channel can be unmuted.
    if (!interactive_) buttons.disable();
    footer_buttons(buttons,
                   {solo_, mute_, solo_tooltip_, mute_tooltip_, custom_label_, custom_state_,
                    custom_tooltip_, extra_label_, extra_tooltip_},
                   strip_colour, cw, m.row_height, button_style_, flags);
  });
  return flags;
}

}  // namespace ostrel::studio
