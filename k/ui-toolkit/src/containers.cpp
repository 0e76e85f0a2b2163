#include "ui/containers.h"

#include <algorithm>
#include <cmath>

#include "context_impl.h"

namespace ui {

Frame Frame::popup(const Style& s) {
  const Visuals& v = s.visuals;
  return Frame{s.spacing.menu_margin, v.window_fill, v.window_stroke, v.menu_corner_radius,
               v.popup_shadow};
}
Frame Frame::window(const Style& s) {
  const Visuals& v = s.visuals;
  return Frame{s.spacing.window_margin, v.window_fill, v.window_stroke, v.window_corner_radius,
               v.window_shadow};
}
Frame Frame::group(const Style& s) {
  const Visuals& v = s.visuals;
  return Frame{Margin::same(6.0f), Color32::transparent(), v.widgets.noninteractive.bg_stroke,
               v.widgets.noninteractive.corner_radius, Shadow{}};
}

Response Frame::show(Ui& ui, const std::function<void(Ui&)>& add) const {
  const Margin m = inner_margin;
  auto& impl = ui.ctx().impl();
  const bool visible = ui.is_visible() && ui.opacity() > 0.0f;
  const std::size_t slot = impl.shapes[ui.layer_id()].size();
  // Reserve the frame's shapes beneath the contents; filled in once the size is known.
  if (visible) {
    impl.shapes[ui.layer_id()].push_back({ui.clip_rect(), CallbackShape{}, ui.opacity()});
    impl.shapes[ui.layer_id()].push_back({ui.clip_rect(), CallbackShape{}, ui.opacity()});
  }
  const Vec2 start = ui.cursor();
  const Rect avail{start, ui.max_rect().max};
  Ui inner = ui.child(Rect{{avail.min.x + m.left, avail.min.y + m.top},
                           {std::max(avail.min.x + m.left, avail.max.x - m.right),
                            std::max(avail.min.y + m.top, avail.max.y - m.bottom)}},
                      Layout::top_down());
  if (add) add(inner);
  const Rect c = inner.min_rect();
  const Rect frame{{c.min.x - m.left, c.min.y - m.top}, {c.max.x + m.right, c.max.y + m.bottom}};
  if (visible) {
    auto& list = impl.shapes[ui.layer_id()];
    list[slot].shape = ShadowShape{frame, corner_radius, shadow};
    list[slot + 1].shape = RectShape{frame, corner_radius, fill, stroke, StrokeKind::inside};
  }
  return ui.allocate_rect(frame, Sense::hover());
}

namespace {
Frame panel_frame(const Style& s) {
  return Frame{Margin::same(8.0f), s.visuals.panel_fill, Stroke{}, CornerRadius{}, Shadow{}};
}
}  // namespace

Rect available_rect(const Context& ctx) {
  return ctx.impl().available_rect;
}

Response Panel::show(Context& ctx, const std::function<void(Ui&)>& add) const {
  ContextImpl& impl = ctx.impl();
  Rect& avail = impl.available_rect;
  const Rect screen = ctx.screen_rect();
  Ui ui(ctx, LayerId::background(), id_, avail, screen, UiKind::generic);
  const Frame f = frame_.value_or(panel_frame(ui.style()));
  const Margin m = f.inner_margin;
  // The background is reserved beneath the contents and sized once they are laid out.
  const std::size_t slot = impl.shapes[ui.layer_id()].size();
  impl.shapes[ui.layer_id()].push_back({screen, CallbackShape{}, 1.0f});
  const Rect start = impl.available_rect;
  const bool horizontal = side_ == PanelSide::left || side_ == PanelSide::right;
  // A bottom or right panel lays its contents out against its own edge, so it needs its
  // thickness first: the one measured in the previous pass (or the default size).
  const bool far_edge = side_ == PanelSide::bottom || side_ == PanelSide::right;
  const Id size_key = id_.with("panel-size");
  const float guess = exact_size_ ? *exact_size_
                      : far_edge
                          ? std::max(default_size_, ctx.memory().read_or<float>(size_key, 0.0f))
                          : 0.0f;
  Rect content = start;
  if (side_ == PanelSide::bottom) content.min.y = std::max(start.min.y, start.max.y - guess);
  if (side_ == PanelSide::right) content.min.x = std::max(start.min.x, start.max.x - guess);
  Ui inner = ui.child(Rect{{content.min.x + m.left, content.min.y + m.top},
                           {std::max(content.min.x + m.left, content.max.x - m.right),
                            std::max(content.min.y + m.top, content.max.y - m.bottom)}},
                      Layout::top_down());
  if (add) add(inner);
  const Rect c = inner.min_rect();
  const float used = horizontal ? c.width() + m.left + m.right : c.height() + m.top + m.bottom;
  const float size = exact_size_ ? *exact_size_ : std::max(default_size_, used);
  if (far_edge && size != guess) {
    // This pass drew the contents at the wrong place: measure again.
    ctx.memory().write<float>(size_key, size);
    ctx.request_discard("panel size");
  }
  Rect r = start;
  switch (side_) {
    case PanelSide::left:
      r.max.x = std::min(start.max.x, start.min.x + size);
      avail.min.x = r.max.x;
      break;
    case PanelSide::right:
      r.min.x = std::max(start.min.x, start.max.x - size);
      avail.max.x = r.min.x;
      break;
    case PanelSide::top:
      r.max.y = std::min(start.max.y, start.min.y + size);
      avail.min.y = r.max.y;
      break;
    case PanelSide::bottom:
      r.min.y = std::max(start.min.y, start.max.y - size);
      avail.max.y = r.min.y;
      break;
  }
  impl.shapes[ui.layer_id()][slot].shape =
      RectShape{r, f.corner_radius, f.fill, f.stroke, StrokeKind::inside};
  return ui.interact(r, id_, Sense::hover());
}

Response central_panel(Context& ctx, const std::function<void(Ui&)>& add,
                       std::optional<Frame> frame) {
  const Rect avail = ctx.impl().available_rect;
  Ui ui(ctx, LayerId::background(), Id::from("central_panel"), avail, ctx.screen_rect(),
        UiKind::generic);
  // The background spans the whole area, the contents sit inside the margin.
  const Frame f = frame.value_or(panel_frame(ui.style()));
  ui.painter().rect(avail, f.corner_radius, f.fill, f.stroke);
  Ui inner =
      ui.child(Rect{{avail.min.x + f.inner_margin.left, avail.min.y + f.inner_margin.top},
                    {avail.max.x - f.inner_margin.right, avail.max.y - f.inner_margin.bottom}},
               Layout::top_down());
  if (add) add(inner);
  return ui.interact(avail, Id::from("central_panel"), Sense::hover());
}

namespace {

// The directions an area scrolls in.
struct ScrollAxes {
  bool horizontal = false;
  bool vertical = false;
};

// The offset within what the contents leave to scroll; none along a fixed axis.
void clamp_offset(ScrollState& st, const Rect& viewport, ScrollAxes axes) {
  const Vec2 max_off{std::max(0.0f, st.content_size.x - viewport.width()),
                     std::max(0.0f, st.content_size.y - viewport.height())};
  st.offset.x = axes.horizontal
                    ? std::clamp(std::isfinite(st.offset.x) ? st.offset.x : 0.0f, 0.0f, max_off.x)
                    : 0.0f;
  st.offset.y = axes.vertical
                    ? std::clamp(std::isfinite(st.offset.y) ? st.offset.y : 0.0f, 0.0f, max_off.y)
                    : 0.0f;
}

// The first, invisible pass of a new area: the contents measured at any size they
// like, the area as large as they are within its limits.
ScrollAreaOutput measure_scroll_area(Ui& ui, Id id, ScrollAxes axes, Vec2 max_size,
                                     std::string_view salt, const std::function<void(Ui&)>& add) {
  const Vec2 avail = ui.available_size();
  ScrollState st;
  Ui probe = ui.child(Rect{ui.cursor(),
                           {axes.horizontal ? 1e30f : ui.cursor().x + avail.x,
                            axes.vertical ? 1e30f : ui.cursor().y + avail.y}},
                      Layout::top_down(), salt);
  if (add) add(probe);
  st.content_size = probe.min_rect().size();
  st.offset = {};
  ui.ctx().memory().write(id, st);
  Vec2 fit{avail.x, avail.y};
  if (axes.vertical) fit.y = std::min({avail.y, max_size.y, std::max(st.content_size.y, 0.0f)});
  if (axes.horizontal) fit.x = std::min({avail.x, max_size.x, std::max(st.content_size.x, 0.0f)});
  if (!fit.is_finite()) fit = {0.0f, 0.0f};
  const Response outer = ui.allocate_response(fit, Sense::hover());
  return ScrollAreaOutput{id, outer.rect, st.content_size, st.offset};
}

// The wheel scrolls the innermost area under the pointer: it takes the delta. With
// Shift held an area that asks for it scrolls sideways by either delta.
void take_wheel(InputState& in, ScrollState& st, ScrollAxes axes, bool shift_wheel) {
  if (axes.horizontal && shift_wheel && in.modifiers.shift) {
    if (in.scroll_delta.x != 0.0f || in.scroll_delta.y != 0.0f) {
      st.offset.x -= in.scroll_delta.x + in.scroll_delta.y;
      in.scroll_delta = {};
    }
    return;
  }
  if (axes.vertical && in.scroll_delta.y != 0.0f) {
    st.offset.y -= in.scroll_delta.y;
    in.scroll_delta.y = 0.0f;
  }
  if (axes.horizontal && in.scroll_delta.x != 0.0f) {
    st.offset.x -= in.scroll_delta.x;
    in.scroll_delta.x = 0.0f;
  }
}

// Scrolls just far enough to bring the contents' scroll request into the viewport.
void follow_scroll_target(Context& ctx, ScrollState& st, const Rect& viewport, const Rect& t,
                          ScrollAxes axes) {
  const Vec2 before = st.offset;
  if (axes.vertical) {
    if (t.min.y < viewport.min.y)
      st.offset.y -= viewport.min.y - t.min.y;
    else if (t.max.y > viewport.max.y)
      st.offset.y += std::min(t.max.y - viewport.max.y, t.min.y - viewport.min.y);
  }
  if (axes.horizontal) {
    if (t.min.x < viewport.min.x)
      st.offset.x -= viewport.min.x - t.min.x;
    else if (t.max.x > viewport.max.x)
      st.offset.x += std::min(t.max.x - viewport.max.x, t.min.x - viewport.min.x);
  }
  if (st.offset != before) ctx.request_repaint();
}

// The contents, laid out from the scrolled origin and clipped to the viewport; their
// measured size goes into `st`.
void show_scrolled_contents(Ui& ui, ScrollState& st, const Rect& viewport, ScrollAxes axes,
                            std::string_view salt, const std::function<void(Ui&)>& add) {
  const Vec2 origin = viewport.min - st.offset;
  Ui content = ui.child(Rect{origin,
                             {axes.horizontal ? 1e30f : origin.x + viewport.width(),
                              axes.vertical ? 1e30f : origin.y + viewport.height()}},
                        Layout::top_down(), salt);
  content.set_clip_rect(ui.clip_rect().intersect(viewport));
  // A scroll request made by the contents belongs to this area, not to one around it.
  ContextImpl& impl = ui.ctx().impl();
  const std::optional<Rect> outer_target = std::exchange(impl.scroll_target, std::nullopt);
  const Vec2 outer_shift = std::exchange(impl.scroll_shift, Vec2{});
  if (add) add(content);
  st.content_size = content.min_rect().size();
  const Vec2 shift = std::exchange(impl.scroll_shift, outer_shift);
  if (shift != Vec2{}) {
    const Vec2 before = st.offset;
    if (axes.horizontal) st.offset.x -= shift.x;
    if (axes.vertical) st.offset.y -= shift.y;
    if (st.offset != before) ui.ctx().request_repaint();
  }
  if (const std::optional<Rect> t = std::exchange(impl.scroll_target, outer_target))
    follow_scroll_target(ui.ctx(), st, viewport, *t, axes);
}

// Scroll bars, registered after the contents so that they lie above them: dragging
// a bar scrolls from the next pass on. They take no keyboard focus.
void drag_scroll_bars(Ui& ui, Id id, ScrollState& st, const Rect& viewport, float bar, bool show_v,
                      bool show_h) {
  constexpr Sense kBarSense{.drag = true};
  if (show_v) {
    const Rect track{{viewport.max.x - bar, viewport.min.y}, viewport.max};
    const Response r = ui.interact(track, id.with("vbar"), kBarSense);
    if (r.dragged && viewport.height() > 0.0f)
      st.offset.y += r.drag_delta.y * st.content_size.y / viewport.height();
  }
  if (show_h) {
    const Rect track{{viewport.min.x, viewport.max.y - bar}, viewport.max};
    const Response r = ui.interact(track, id.with("hbar"), kBarSense);
    if (r.dragged && viewport.width() > 0.0f)
      st.offset.x += r.drag_delta.x * st.content_size.x / viewport.width();
  }
}

void paint_scroll_handles(Ui& ui, const ScrollState& st, const Rect& viewport, float bar,
                          bool show_v, bool show_h) {
  const Painter p = ui.painter().with_clip_rect(viewport);
  const Color32 handle = ui.visuals().widgets.inactive.bg_fill;
  if (show_v) {
    const float frac = viewport.height() / st.content_size.y;
    const float len =
        std::max(viewport.height() * frac, ui.style().spacing.scroll.handle_min_length);
    const float top =
        viewport.min.y + (viewport.height() - len) *
                             (st.offset.y / std::max(1e-6f, st.content_size.y - viewport.height()));
    p.rect_filled({{viewport.max.x - bar, top}, {viewport.max.x, top + len}},
                  CornerRadius::same(bar * 0.5f), handle);
  }
  if (show_h) {
    const float frac = viewport.width() / st.content_size.x;
    const float len =
        std::max(viewport.width() * frac, ui.style().spacing.scroll.handle_min_length);
    const float left =
        viewport.min.x + (viewport.width() - len) *
                             (st.offset.x / std::max(1e-6f, st.content_size.x - viewport.width()));
    p.rect_filled({{left, viewport.max.y - bar}, {left + len, viewport.max.y}},
                  CornerRadius::same(bar * 0.5f), handle);
  }
}

}  // namespace

ScrollAreaOutput ScrollArea::show(Ui& ui, const std::function<void(Ui&)>& add) const {
  Context& ctx = ui.ctx();
  const Id id = ui.make_id(salt_);
  const bool known = ctx.memory().contains<ScrollState>(id);
  ScrollState st = ctx.memory().read_or<ScrollState>(id, ScrollState{});
  const bool forced = offset_ && offset_->is_finite();
  if (forced) st.offset = *offset_;
  const ScrollAxes axes{horizontal_, vertical_};

  const Vec2 avail = ui.available_size();
  const float bar = ui.style().spacing.scroll.bar_width;
  // A new area in an invisible sizing pass measures its contents first and takes only
  // what they need, so the region around it is measured at its real size.
  if (!known && ui.is_sizing_pass() && auto_shrink_ && !forced)
    return measure_scroll_area(ui, id, axes, {max_width_, max_height_}, salt_, add);
  // Until the contents have been measured the area takes all the room it may.
  Vec2 view{avail.x, avail.y};
  const bool shrink = known && auto_shrink_;
  if (vertical_)
    view.y = std::min({avail.y, max_height_, shrink ? std::max(st.content_size.y, 0.0f) : 1e30f});
  if (horizontal_)
    view.x = std::min({avail.x, max_width_, shrink ? std::max(st.content_size.x, 0.0f) : 1e30f});
  if (!view.is_finite()) view = {0.0f, 0.0f};
  const Response outer = ui.allocate_response(view, Sense::hover());
  const Rect viewport = outer.rect.is_positive() ? outer.rect : Rect{ui.cursor(), ui.cursor()};

  if (outer.contains_pointer && wheel_ && !forced)
    take_wheel(ctx.input_mut(), st, axes, shift_wheel_);
  clamp_offset(st, viewport, axes);

  const bool show_v = vertical_ && st.content_size.y > viewport.height() + 0.5f;
  const bool show_h = horizontal_ && st.content_size.x > viewport.width() + 0.5f;
  show_scrolled_contents(ui, st, viewport, axes, salt_, add);
  drag_scroll_bars(ui, id, st, viewport, bar, show_v, show_h);

  if (!known) ctx.request_repaint();  // the next pass fits the area to what was measured
  clamp_offset(st, viewport, axes);
  ctx.memory().write(id, st);
  paint_scroll_handles(ui, st, viewport, bar, show_v, show_h);
  return ScrollAreaOutput{id, viewport, st.content_size, st.offset};
}

}  // namespace ui
