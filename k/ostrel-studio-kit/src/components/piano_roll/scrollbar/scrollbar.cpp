/*
 * Two scrollbars whose thumbs can be dragged to scroll or gripped at an end to zoom: one for
 * pitch, one for time. pitch_thumb and time_thumb map the view onto the track, and the show
 * functions map pointer movement back onto PianoRollState. A drag stores its start in the
 * context's memory under the bar's id, and later passes work from that record, so movement does
 * not add up rounding errors. The thumb is laid out before input is handled, so the painted thumb
 * shows the state from the start of the pass.
 */
#include "ostrel/studio/piano_roll/scrollbar.h"

#include <algorithm>
#include <cmath>

#include "ostrel/primitives/color.h"
#include "ostrel/theme/theme.h"
#include "ui/context.h"
#include "ui/response.h"
#include "ui/ui.h"

namespace ostrel::studio {
namespace {

constexpr float kEndGrab = 7.0f;           // points from a thumb end that resize it
constexpr float kRowsPerDoubling = 75.0f;  // points of end drag that double the row height
constexpr float kGripMin = 28.0f;          // a thumb this long shows grip lines
constexpr float kBarThickness = 13.0f;
constexpr ui::Color32 kDarkBar = ui::Color32::from_rgb(0x10, 0x12, 0x18);

// std::clamp passes NaN through, so it is caught first and becomes the lower limit; infinities
// clamp normally.
float clamp_finite(float v, float lo, float hi) {
  return std::isnan(v) ? lo : std::clamp(v, lo, hi);
}

// Falls back to the window's pointer when the response carries no position, converted from screen
// to layer coordinates to match the bar.
std::optional<ui::Vec2> pointer_of(const ui::Ui& ui, const ui::Response& r) {
  if (r.interact_pointer_pos) return r.interact_pointer_pos;
  const auto& pos = ui.ctx().input().pointer.pos;
  if (!pos) return std::nullopt;
  return ui.ctx().layer_transform(ui.layer_id()).invert(*pos);
}

// Decides which part of the thumb was gripped. The pointer may already have moved by the time a
// drag is recognised, so its current position could pick the wrong part.
std::optional<ui::Vec2> press_of(const ui::Ui& ui) {
  const auto& p = ui.ctx().input().pointer.press_origin;
  if (!p) return std::nullopt;
  return ui.ctx().layer_transform(ui.layer_id()).invert(*p);
}

ui::Color32 active_thumb(const Theme& t) {
  return scale_color(t.accent, t.dark ? 0.76f : 0.66f);
}

void paint_thumb(const ui::Painter& painter, const Theme& t, ui::Rect thumb, ui::Color32 fill) {
  painter.rect_filled(thumb, ui::CornerRadius::same(4.0f), fill);
  painter.rect_stroke(thumb, ui::CornerRadius::same(4.0f), {1.0f, scale_color(t.border, 0.7f)},
                      ui::StrokeKind::inside);
}

}  // namespace

// Lays out the vertical thumb. With a track of 200, 400 points visible and 1600 of content, the
// thumb is 50 long and has 150 to travel; an offset of 600 out of 1200 puts its top 75 below the
// bar's top.
PitchThumb pitch_thumb(ui::Rect bar, float visible_height, std::optional<float> content_height,
                       const PianoRollState& state) {
  PitchThumb t;
  t.track = std::max(bar.height(), 1.0f);
  const float minimum = std::min(t.track, 24.0f);
  const float visible = std::isnan(visible_height) ? 0.0f : visible_height;
  // Content counts as at least the visible height, so an unknown height gives a thumb that fills
  // the track. The floor of 1 keeps the division below valid.
  const float c = std::max({content_height.value_or(visible), visible, 1.0f});
  t.max_offset = std::max(c - visible, 0.0f);
  // A requested offset that is still pending wins over the current one, so the thumb already shows
  // where the view is going.
  t.offset =
      clamp_finite(state.pending_pitch_offset.value_or(state.pitch_offset), 0.0f, t.max_offset);
  // A scroll range of one point or less counts as none and leaves the thumb at the top.
  const float f = t.max_offset > 1.0f ? std::clamp(t.offset / t.max_offset, 0.0f, 1.0f) : 0.0f;
  const float g = clamp_finite(visible / c * t.track, minimum, t.track);
  // The drag code divides by free, so it stays at least 1 even when the thumb fills the track.
  t.free = std::max(t.track - g, 1.0f);
  t.top = f * t.free + bar.min.y;
  t.bottom = std::min(t.top + g, bar.max.y);
  return t;
}

TimeThumb time_thumb(ui::Rect row, float left_inset, float right_inset, const RollViewport& view) {
  TimeThumb t;
  t.x0 = row.min.x + left_inset;
  // The track keeps at least 32 points, even if that takes it into the right inset or beyond the
  // row.
  t.x1 = std::max(t.x0 + 32.0f, row.max.x - right_inset);
  t.width = std::max(t.x1 - t.x0, 1.0f);
  const double d = view.duration;
  // The duration is a divisor here and must be above zero. Both fractions are kept in 0..1 with e
  // not below s, so a view reaching past the end does not push the thumb off the track.
  const double s = std::clamp(view.view_start / d, 0.0, 1.0);
  const double e = std::min(std::max(s, (view.view_start + view.view_span) / d), 1.0);
  float left = static_cast<float>(s) * t.width + t.x0;
  // Very short views still get a thumb 22 points wide. On a 300 point track starting at 0 with a
  // duration of 100, a view from 50 to 51 would be 3 points and becomes 150 to 172.
  const float width =
      std::max(static_cast<float>(e) * t.width + t.x0 - left, std::min(t.width, 22.0f));
  // Moves a widened thumb back so that it fits: in the same example a view starting at 99 has its
  // left end moved from 297 to 278.
  left = std::max(std::min(left, t.x1 - width), t.x0);
  t.left = left;
  t.right = std::min(t.x1, left + width);
  return t;
}

void show_pitch_scrollbar(ui::Ui& ui, ui::Id widget_id, ui::Rect bar, float visible_height,
                          std::optional<float> content_height, PianoRollState& state) {
  ui::Context& ctx = ui.ctx();
  const ui::Id id = widget_id.with("vscroll");
  const ui::Response r = ui.interact(bar, id, ui::Sense{.click = true, .drag = true});
  const PitchThumb thumb = pitch_thumb(bar, visible_height, content_height, state);
  const ui::Rect thumb_rect{{bar.min.x + 2.0f, thumb.top}, {bar.max.x - 2.0f, thumb.bottom}};
  const std::optional<ui::Vec2> pointer = pointer_of(ui, r);
  const ui::PointerButton primary = ui::PointerButton::primary;
  // The grab zone reaches kEndGrab to both sides of an end, so it also covers some track outside
  // the thumb.
  auto near_end = [&](float y) {
    return std::abs(y - thumb.top) <= kEndGrab || std::abs(y - thumb.bottom) <= kEndGrab;
  };

  if (r.hovered && pointer) {
    if (near_end(pointer->y))
      ctx.set_cursor_icon(ui::CursorIcon::resize_vertical);
    else if (thumb_rect.contains(*pointer))
      ctx.set_cursor_icon(ui::CursorIcon::grab);
  }
  // Returns to the default row height and drops a pending offset, which was worked out for the old
  // height.
  if (r.double_clicked) {
    state.row_height = kDefaultRowHeight;
    state.pitch_centred = false;
    state.pending_pitch_offset.reset();
    ctx.request_repaint();
  } else {
    if (r.drag_started_by(primary)) {
      if (const auto press = press_of(ui)) {
        ScrollDrag drag;
        drag.press = press->y;
        // drag.value depends on the mode: the row height for an end, the scroll offset for the
        // body. The top end is tested first and wins if the press is near both.
        if (std::abs(press->y - thumb.top) <= kEndGrab) {
          drag.mode = 1;
          drag.value = state.row_height;
        } else if (std::abs(press->y - thumb.bottom) <= kEndGrab) {
          drag.mode = 2;
          drag.value = state.row_height;
        } else {
          drag.mode = 0;
          drag.value = thumb.offset;
        }
        ctx.memory().write(id, drag);
      }
    }
    // Read after the write above, so a drag is already followed in the pass in which it starts.
    const auto drag = ctx.memory().read<ScrollDrag>(id);
    if (r.dragged_by(primary) && drag && pointer) {
      const float moved = pointer->y - drag->press;
      if (drag->mode == 0) {
        ctx.set_cursor_icon(ui::CursorIcon::grabbing);
        // Scales thumb travel to content travel: with 150 points free and a maximum offset of
        // 1200, moving 10 points scrolls by 80.
        state.pending_pitch_offset =
            clamp_finite(static_cast<float>(drag->value) + moved / thumb.free * thumb.max_offset,
                         0.0f, thumb.max_offset);
      } else {
        ctx.set_cursor_icon(ui::CursorIcon::resize_vertical);
        // Pulling either end towards the middle makes the rows taller, which fits a shorter thumb.
        // 75 points double the height held at the press, and 75 the other way halve it, within the
        // limits.
        const float exponent = (drag->mode == 1 ? moved : -moved) / kRowsPerDoubling;
        state.row_height = clamp_finite(static_cast<float>(drag->value) * std::exp2(exponent),
                                        kMinRowHeight, kMaxRowHeight);
      }
    }
    // Without this, a later drag that finds no press position would go on from the old record.
    if (r.drag_stopped_by(primary)) ctx.memory().remove<ScrollDrag>(id);
    if (r.clicked() && pointer && !thumb_rect.contains(*pointer)) {
      // The full height of 128 rows, taken from the current row height and not from
      // content_height, and never less than the visible part.
      const float k = std::max(
          clamp_finite(state.row_height, kMinRowHeight, kMaxRowHeight) * 128.0f, visible_height);
      const float f = std::clamp((pointer->y - bar.min.y) / thumb.track, 0.0f, 1.0f);
      // Centres the view on the clicked spot. With rows of 16 points k is 2048, so a click halfway
      // down with 400 points visible gives 1024 - 200 = 824.
      state.pending_pitch_offset =
          std::clamp(f * k - visible_height / 2.0f, 0.0f, std::max(k - visible_height, 0.0f));
      ctx.request_repaint();
    }
  }

  const Theme t = Theme::for_ui(ui);
  const ui::Painter painter = ui.painter();
  painter.rect_filled(bar, {}, t.dark ? kDarkBar : t.surface);
  painter.line_segment({bar.min.x + 0.5f, bar.min.y}, {bar.min.x + 0.5f, bar.max.y},
                       {1.0f, scale_color(t.border, 0.65f)});
  painter.rect_filled({{bar.min.x + 3.0f, bar.min.y}, {bar.max.x - 3.0f, bar.max.y}},
                      ui::CornerRadius::same(3.0f), scale_color(t.border, 0.28f));
  // dragged keeps the thumb lit when the pointer leaves the bar during a drag.
  const bool active = r.hovered || r.dragged;
  paint_thumb(painter, t, thumb_rect, active ? active_thumb(t) : scale_color(t.text_muted, 0.45f));
  if (thumb.bottom - thumb.top >= kGripMin) {
    const ui::Stroke grip{1.1f, scale_color(t.text, 0.48f)};
    painter.line_segment({bar.min.x + 4.0f, thumb.top + 4.0f}, {bar.max.x - 4.0f, thumb.top + 4.0f},
                         grip);
    painter.line_segment({bar.min.x + 4.0f, thumb.bottom - 4.0f},
                         {bar.max.x - 4.0f, thumb.bottom - 4.0f}, grip);
  }
}

void show_time_scrollbar(ui::Ui& ui, ui::Id widget_id, float width, float left_inset,
                         float right_inset, double duration, PianoRollState& state) {
  ui::Context& ctx = ui.ctx();
  const ui::Rect row = ui.allocate_space({std::max(width, 0.0f), kBarThickness});
  const RollViewport view = state.viewport(duration);
  const double d = view.duration;
  const TimeThumb thumb = time_thumb(row, left_inset, right_inset, view);
  // The insets are painted with the row but do not react to the pointer.
  const ui::Rect hit{{thumb.x0, row.min.y}, {thumb.x1, row.max.y}};
  const ui::Id id = widget_id.with("hscroll");
  const ui::Response r = ui.interact(hit, id, ui::Sense{.click = true, .drag = true});
  const ui::Rect thumb_rect{{thumb.left, row.min.y + 2.0f}, {thumb.right, row.max.y - 2.0f}};
  // Just above 1, so a view that shows practically everything offers no grab cursor and ignores
  // clicks on the track.
  const bool zoomed = state.zoom > 1.02f;
  const std::optional<ui::Vec2> pointer = pointer_of(ui, r);
  const ui::PointerButton primary = ui::PointerButton::primary;

  if (r.hovered && pointer) {
    if (std::abs(pointer->x - thumb.left) <= kEndGrab ||
        std::abs(pointer->x - thumb.right) <= kEndGrab)
      ctx.set_cursor_icon(ui::CursorIcon::resize_horizontal);
    else if (zoomed && thumb_rect.contains(*pointer))
      ctx.set_cursor_icon(ui::CursorIcon::grab);
  }
  if (r.double_clicked) {
    state.zoom = 1.0f;
    state.scroll = 0.0f;
  } else {
    if (r.drag_started_by(primary)) {
      if (const auto press = press_of(ui)) {
        ScrollDrag drag;
        drag.press = press->x;
        if (std::abs(press->x - thumb.left) <= kEndGrab) {
          drag.mode = 1;
          // Holds the side that must stay put: the view's end while the left end is dragged, its
          // start while the right end is. For the body it is the start the movement is added to.
          drag.value = view.view_start + view.view_span;
        } else if (std::abs(press->x - thumb.right) <= kEndGrab) {
          drag.mode = 2;
          drag.value = view.view_start;
        } else {
          drag.mode = 0;
          drag.value = view.view_start;
        }
        ctx.memory().write(id, drag);
      }
    }
    const auto drag = ctx.memory().read<ScrollDrag>(id);
    const auto fraction = [&](float x) {
      return std::clamp(static_cast<double>(x - thumb.x0) / thumb.width, 0.0, 1.0);
    };
    if (r.dragged_by(primary) && drag && pointer) {
      const double p = fraction(pointer->x);
      // The shortest span a resize may reach: 0.25 s or 1/65536 of the duration, whichever is
      // longer, but not more than the duration. That is 0.25 for 60 s, 0.5 for 32768 s and 0.1 for
      // 0.1 s.
      const double n = std::min(d, std::max(d / 65536.0, 0.25));
      if (drag->mode == 1) {
        ctx.set_cursor_icon(ui::CursorIcon::resize_horizontal);
        // Stops the start one minimum span before the fixed end: with the end at 10 and n = 0.25
        // it goes no further than 9.75.
        const double start = std::clamp(p * d, 0.0, std::max(drag->value - n, 0.0));
        state.set_view(d, start, std::max(n, drag->value - start));
      } else if (drag->mode == 2) {
        ctx.set_cursor_icon(ui::CursorIcon::resize_horizontal);
        // The lower limit is capped at d, since std::clamp needs its limits in order even when the
        // start lies close to the end.
        const double end = std::clamp(p * d, std::min(drag->value + n, d), d);
        state.set_view(d, drag->value, std::max(n, end - drag->value));
      } else {
        ctx.set_cursor_icon(ui::CursorIcon::grabbing);
        // thumb.width is the length of the track, not of the thumb, so 30 points on a 300 point
        // track move a 60 s roll by 6 s. The span stays as it is.
        state.set_view(
            d, drag->value + static_cast<double>(pointer->x - drag->press) / thumb.width * d,
            view.view_span);
      }
    }
    if (r.drag_stopped_by(primary)) ctx.memory().remove<ScrollDrag>(id);
    // A click beside the thumb centres the view there: halfway along a 60 s roll with a 10 s span
    // the start becomes 25.
    if (r.clicked() && zoomed && pointer && !thumb_rect.contains(*pointer))
      state.set_view(d, fraction(pointer->x) * d - view.view_span / 2.0, view.view_span);
  }

  const Theme t = Theme::for_ui(ui);
  const ui::Painter painter = ui.painter();
  painter.rect_filled(row, {}, t.dark ? kDarkBar : t.surface);
  painter.line_segment({row.min.x, row.min.y + 0.5f}, {row.max.x, row.min.y + 0.5f},
                       {1.0f, scale_color(t.border, 0.65f)});
  painter.rect_filled({{thumb.x0, row.min.y + 3.0f}, {thumb.x1, row.max.y - 3.0f}},
                      ui::CornerRadius::same(3.0f), scale_color(t.border, 0.28f));
  // Three looks: muted when everything is in view, a dimmed accent when zoomed, and the active
  // colour under the pointer or during a drag.
  ui::Color32 fill = scale_color(t.text_muted, 0.36f);
  if (r.hovered || r.dragged)
    fill = active_thumb(t);
  else if (zoomed)
    fill = scale_color(t.accent, t.dark ? 0.48f : 0.42f);
  paint_thumb(painter, t, thumb_rect, fill);
  if (thumb.right - thumb.left >= kGripMin) {
    const ui::Stroke grip{1.1f, scale_color(t.text, zoomed ? 0.6f : 0.28f)};
    painter.line_segment({thumb.left + 4.0f, row.min.y + 4.0f},
                         {thumb.left + 4.0f, row.max.y - 4.0f}, grip);
    painter.line_segment({thumb.right - 4.0f, row.min.y + 4.0f},
                         {thumb.right - 4.0f, row.max.y - 4.0f}, grip);
  }
}

}  // namespace ostrel::studio
