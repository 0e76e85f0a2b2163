/*
 * Divides a rectangle into a sized pane, a handle and a pane with the rest, and lets the handle be
 * dragged along one axis. Each call clamps the caller's size to the allowed range, places the
 * handle, turns its response into a new position and computes the rects again before the contents
 * run. The start of a drag is kept in the context under a key made from the pane's id, so the
 * SplitPane itself holds no drag state. The handle is painted last, over the contents.
 */
#include <algorithm>
#include <cmath>

#include "ostrel/components/split_pane.h"
#include "ostrel/primitives/color.h"
#include "ostrel/state/keys.h"
#include "ostrel/state/kit_memory.h"
#include "ostrel/theme/theme.h"
#include "ui/context.h"
#include "ui/ui.h"

namespace ostrel {

// A size that is not finite is ignored and leaves the earlier value in place.
SplitPane& SplitPane::default_size(float size) {
  if (std::isfinite(size)) default_size_ = std::max(size, 48.0f);
  return *this;
}

// Each minimum is checked on its own, so one bad value does not discard the other. The floor of 40
// keeps the sum that divider_position divides by above zero.
SplitPane& SplitPane::pane_min_sizes(float first, float second) {
  if (std::isfinite(first)) min_first_ = std::max(first, 40.0f);
  if (std::isfinite(second)) min_second_ = std::max(second, 40.0f);
  return *this;
}

// Gives the lowest and highest extent of the sized pane. Minimums of 100 and 150 in a total of 500
// give 100 to 350. In a total of 200 they no longer fit, so the space is shared in their ratio,
// 200 * 100 / 250 = 80, and both ends are equal, which fixes the divider.
std::pair<float, float> SplitPane::divider_position(float total) const {
  const float a = min_first_, b = min_second_;
  if (total >= a + b) return {a, std::max(a, total - b)};
  const float shared = total * a / (a + b);
  return {shared, shared};
}

// Here p is the extent of the sized pane and h the thickness of the handle; the rects come in the
// order sized, handle, rest. On side 1, with x from 0 to 300, p = 100 and h = 8, the sized pane
// spans 200 to 300, the handle 192 to 200 and the rest 0 to 192.
SplitPaneRects SplitPane::pane_rects(ui::Rect r, float p, float h) const {
  const ui::Vec2 a = r.min, b = r.max;
  switch (side_) {
    case 1:
      return {{{b.x - p, a.y}, b}, {{b.x - p - h, a.y}, {b.x - p, b.y}}, {a, {b.x - p - h, b.y}}};
    case 2:
      return {{a, {b.x, a.y + p}}, {{a.x, a.y + p}, {b.x, a.y + p + h}}, {{a.x, a.y + p + h}, b}};
    case 3:
      return {{{a.x, b.y - p}, b}, {{a.x, b.y - p - h}, {b.x, b.y - p}}, {a, {b.x, b.y - p - h}}};
    default:
      return {{a, {a.x + p, b.y}}, {{a.x + p, a.y}, {a.x + p + h, b.y}}, {{a.x + p + h, a.y}, b}};
  }
}

// Updates position in place and returns it too. Dragging works from the anchor rather than from
// per-frame steps, so clamping at an end of the range builds up no offset between pointer and
// divider.
float SplitPane::show(ui::Context& ctx, const ui::Response& handle, std::pair<float, float> range,
                      float& position) const {
  const ui::PointerState& pointer = ctx.input().pointer;
  const ui::Id anchor_key = key_child(id_, keys::kPaneResize);
  // A release anywhere ends the drag, also away from the handle, so the next drag
  // never starts from a stale anchor.
  if (!pointer.is_down(ui::PointerButton::primary) && !handle.drag_stopped)
    state::remove<DragAnchor>(ctx, anchor_key);
  if (!pointer.pos && !ctx.pointer_hover_pos()) return position;
  if (!handle.hovered && !handle.dragged && !handle.drag_started && !handle.drag_stopped)
    return position;

  const ui::LayerTransform transform = ctx.layer_transform(handle.layer);
  const auto along = [&](ui::Vec2 p) { return horizontal() ? p.x : p.y; };
  // The anchor takes the point of the press, not the current one, so movement made before the drag
  // was recognised still counts.
  if (handle.drag_started && pointer.press_origin)
    state::write(ctx, anchor_key,
                 DragAnchor{along(transform.invert(*pointer.press_origin)), position});

  // Copied out before the stored anchor is removed, so the branch below can still use it in the
  // frame of the release.
  std::optional<DragAnchor> anchor = state::read<DragAnchor>(ctx, anchor_key);
  if (!pointer.is_down(ui::PointerButton::primary)) state::remove<DragAnchor>(ctx, anchor_key);

  float next = position;
  if (handle.double_clicked) {
    // A double click returns to the default size. The inner max keeps the upper bound from falling
    // below the lower one, which std::clamp does not allow.
    next = std::clamp(default_size_, range.first, std::max(range.first, range.second));
  } else if (anchor && handle.dragged) {
    const std::optional<ui::Vec2> at = pointer.pos ? pointer.pos : ctx.pointer_hover_pos();
    if (at) {
      float delta = along(transform.invert(*at)) - anchor->pointer;
      // On sides 1 and 3 the sized pane lies after the handle, so moving towards larger
      // coordinates shrinks it: from a divider of 200, a pointer going from 500 to 530 gives 170.
      if (side_ == 1 || side_ == 3) delta = -delta;
      next = std::clamp(anchor->divider + delta, range.first, std::max(range.first, range.second));
    }
  }
  if (next != position) {
    position = next;
    ctx.request_repaint();
  }
  return position;
}

void SplitPane::paint_handle(ui::Ui& ui, const ui::Response& handle, ui::Rect rect,
                             const SplitHandleColors& colors) const {
  const bool dragged = handle.dragged;
  const bool hovered = handle.hovered;
  if (hovered || dragged)
    ui.ctx().set_cursor_icon(horizontal() ? ui::CursorIcon::resize_horizontal
                                          : ui::CursorIcon::resize_vertical);
  const ui::Painter p = ui.painter().with_clip_rect(ui.clip_rect());
  const ui::Stroke line = dragged ? ui::Stroke{1.5f, colors.active}
                          : hovered
                              ? ui::Stroke{1.5f, mix_colors(colors.line, colors.active, 0.55f)}
                              : ui::Stroke{1.0f, colors.line};
  const ui::Vec2 c = rect.center();
  if (horizontal())
    p.line_segment({c.x, rect.min.y}, {c.x, rect.max.y}, line);
  else
    p.line_segment({rect.min.x, c.y}, {rect.max.x, c.y}, line);
  const bool lit = hovered || dragged;
  const ui::Vec2 grip = lit ? ui::Vec2{26.0f, 3.0f} : ui::Vec2{14.0f, 2.0f};
  // The long side runs along the divider.
  const ui::Vec2 size = horizontal() ? ui::Vec2{grip.y, grip.x} : grip;
  p.rect_filled(ui::Rect::from_min_size(c - size * 0.5f, size), ui::CornerRadius::same(2.0f),
                lit ? colors.active : mix_colors(colors.line, colors.idle, 0.35f));
}

void show_split_pane(ui::Ui& ui, const SplitPane& pane, ui::Rect rect, float& size,
                     const std::function<void(ui::Ui&, ui::Rect)>& first,
                     const std::function<void(ui::Ui&, ui::Rect)>& second) {
  if (!rect.is_finite()) return;
  const float length = std::max(pane.horizontal() ? rect.width() : rect.height(), 0.0f);
  // In a rect shorter than 8 the handle takes the whole length, and both panes get an extent of 0.
  const float handle = std::min(8.0f, length);
  const std::pair<float, float> range = pane.divider_position(std::max(length - handle, 0.0f));
  const float top = std::max(range.first, range.second);
  // A size that is not finite falls back to the default. The clamped result is written back to the
  // caller below, so a rect that shrinks can also reduce the stored size.
  float position = std::isfinite(size) ? size : pane.default_size();
  position = std::clamp(position, range.first, top);
  // These rects serve only to place the handle for interaction; the contents use the second set.
  const SplitPaneRects rects = pane.pane_rects(rect, position, handle);
  const ui::Response grip =
      ui.interact(rects.handle, pane.id().with("resize"), ui::Sense::click_and_drag());
  pane.show(ui.ctx(), grip, range, position);
  size = position;
  // The panes follow the position of this frame, so a drag never lags a frame behind.
  const SplitPaneRects placed = pane.pane_rects(rect, position, handle);
  const auto run = [&](ui::Rect r, std::string_view salt,
                       const std::function<void(ui::Ui&, ui::Rect)>& content) {
    if (!content) return;
    ui::Ui child = ui.child_with_id(r, ui::Layout::top_down(), pane.id().with(salt));
    child.set_clip_rect(r.intersect(ui.clip_rect()));
    content(child, r);
  };
  // The first content belongs on the left or at the top, which is the sized pane only on sides 0
  // and 2.
  const bool sized_first = pane.side() == 0 || pane.side() == 2;
  run(sized_first ? placed.sized : placed.rest, "primary", first);
  run(sized_first ? placed.rest : placed.sized, "secondary", second);
  const Theme theme = Theme::for_ui(ui);
  pane.paint_handle(ui, grip, placed.handle, {theme.text_muted, theme.border, theme.accent});
}

}  // namespace ostrel
