/*
 * Lays out floating areas, each in its own layer, and builds popups and tooltips on top of them.
 * Between passes an area keeps its position, measured size and last shown pass in the context's
 * memory under its id. Without a stored or fixed size, a pass lays the contents out invisibly to
 * measure them, and later passes use that size to place the area and take input. Popups and
 * tooltips hand their contents to an area through a popup frame, and tooltips also keep a rest
 * timer in the same memory.
 */
#include "ui/area.h"

#include <algorithm>

#include "context_impl.h"
#include "ui/containers.h"
#include "ui/widgets.h"

namespace ui {
namespace {

// The frame takes its look from the region's own style, so a style given to the area shapes the
// frame too.
Rect framed(Ui& ui, const std::function<void(Ui&)>& add) {
  return Frame::popup(ui.style()).show(ui, add).rect;
}

// Kept per widget; `last_pass` is the last pass that saw the widget hovered, so a gap in it
// reveals that the pointer had left.
struct TooltipTimer {
  double rest_start = 0.0;
  std::uint64_t last_pass = 0;
};

}  // namespace

AreaResponse Area::show(Context& ctx, const std::function<void(Ui&)>& add) const {
  ContextImpl& impl = ctx.impl();
  const std::uint64_t pass = ctx.cumulative_pass_nr();
  const Rect screen = ctx.screen_rect();
  AreaState st = ctx.memory().read_or<AreaState>(id_, AreaState{});
  // A skipped pass counts as reopening: last shown in pass 7, the area is continuing in pass 8 but
  // newly shown in pass 9.
  const bool newly_shown = !st.shown_before || st.last_shown_pass + 1 < pass;
  // The default position applies only once; afterwards the stored one, drags included, carries on
  // unless a fixed position overrides it.
  if (!st.shown_before) st.pos = default_pos_.value_or(screen.min);
  if (fixed_pos_) st.pos = *fixed_pos_;
  if (!st.pos.is_finite()) st.pos = screen.min;
  // A fixed size that is not finite counts as none.
  const std::optional<Vec2> fixed =
      fixed_size_ && fixed_size_->is_finite() ? fixed_size_ : std::optional<Vec2>{};
  const std::optional<Vec2> size = fixed ? fixed : st.size;
  const bool sizing = !size.has_value();
  const LayerId layer_id = layer();
  const bool stacked = std::find(impl.layer_stack.begin(), impl.layer_stack.end(), layer_id) !=
                       impl.layer_stack.end();
  if (newly_shown || !stacked) ctx.move_to_top(layer_id);

  // The near edge is applied last, so an area too big for the screen keeps its top-left visible.
  // On a screen from 0 to 800, x 700 with width 300 becomes 500, while width 900 gives -100 and
  // then 0.
  if (constrain_ && size) {
    st.pos.x = std::max(screen.min.x, std::min(st.pos.x, screen.max.x - size->x));
    st.pos.y = std::max(screen.min.y, std::min(st.pos.y, screen.max.y - size->y));
  }
  Rect rect = Rect::from_min_size(st.pos, size.value_or(Vec2{}));

  // The area's own background interaction comes first so that its contents lie above it.
  Response bg;
  if (interactable_ && !sizing) {
    bg = impl.interact(ctx, layer_id, rect, Rect::everything(), id_,
                       movable_ ? Sense{.drag = true} : Sense::hover(), enabled_, true);
    if (movable_ && bg.dragged && bg.drag_delta.is_finite()) {
      st.pos += bg.drag_delta;
      rect = rect.translate(bg.drag_delta);
    }
  }

  // Without a fixed size the contents may reach the screen's far corner; taking the maximum with
  // the position keeps the rectangle from inverting when the area starts beyond it.
  const Rect max_rect =
      fixed ? Rect::from_min_size(st.pos, *fixed)
            : Rect{st.pos, {std::max(screen.max.x, st.pos.x), std::max(screen.max.y, st.pos.y)}};
  Ui content(ctx, layer_id, id_, max_rect, screen, kind_);
  if (style_) content.set_style(style_);
  if (!enabled_) content.disable();
  if (sizing) content.set_sizing_pass(true);
  if (add) add(content);

  // Contents that outgrow a fixed size do not enlarge the area. The stored size feeds the next
  // pass, so constraining and background input lag one pass behind a change in the contents.
  const Vec2 measured = fixed ? *fixed : content.min_rect().size();
  rect = Rect::from_min_size(st.pos, Vec2{std::max(0.0f, measured.x), std::max(0.0f, measured.y)});
  st.size = rect.size();
  st.last_shown_pass = pass;
  st.shown_before = true;
  ctx.memory().write(id_, st);
  if (sizing) {
    ctx.request_repaint();  // shown from the next pass on
  } else if (interactable_) {
    impl.layer_rects[layer_id].push_back(rect);
  }
  return AreaResponse{bg, rect, sizing};
}

std::optional<AreaResponse> show_popup_at(Context& ctx, Id popup_id, Vec2 pos, Id opener,
                                          PopupCloseBehavior close,
                                          const std::function<void(Ui&)>& add, StylePtr style) {
  if (!ctx.is_popup_open(popup_id)) return std::nullopt;
  // Escape is handled before the layout, so the closing popup does not run its contents in this
  // pass.
  if (ctx.input_mut().consume_key(Modifiers::none(), Key::escape)) {
    ctx.close_popup(popup_id);
    return std::nullopt;
  }
  ContextImpl& impl = ctx.impl();
  AreaResponse r = Area(popup_id)
                       .order(Order::foreground)
                       .fixed_pos(pos)
                       .kind(UiKind::popup)
                       .style(std::move(style))
                       .show(ctx, [&](Ui& ui) { framed(ui, add); });
  impl.popups().last_shown_pass = ctx.cumulative_pass_nr();
  // A click on the opener is exempt, otherwise the click that opens a popup would also close it in
  // the same pass. With `close_on_click` a click inside closes too, otherwise only one outside
  // does.
  if (impl.click_pos && close != PopupCloseBehavior::ignore_clicks) {
    const bool on_opener = !opener.is_null() && impl.clicked_id[0] == opener;
    const bool inside = r.rect.contains(*impl.click_pos);
    if (!on_opener && (close == PopupCloseBehavior::close_on_click || !inside))
      ctx.close_popup(popup_id);
  }
  return r;
}

std::optional<AreaResponse> show_popup_below(Ui& ui, Id popup_id, const Response& opener,
                                             PopupCloseBehavior close,
                                             const std::function<void(Ui&)>& add) {
  const Vec2 pos = opener.rect.is_finite() && opener.rect.width() >= 0.0f
                       ? Vec2{opener.rect.min.x, opener.rect.max.y}
                       : ui.cursor();
  return show_popup_at(ui.ctx(), popup_id, pos, opener.id, close, add, ui.style_ptr());
}

std::optional<AreaResponse> show_popup_below_or_above(Ui& ui, Id popup_id, const Response& opener,
                                                      PopupCloseBehavior close,
                                                      const std::function<void(Ui&)>& add,
                                                      StylePtr style) {
  if (!opener.rect.is_finite() || !(opener.rect.width() >= 0.0f))
    return show_popup_below(ui, popup_id, opener, close, add);
  Context& ctx = ui.ctx();
  const Rect screen = ctx.screen_rect();
  const float below = screen.max.y - opener.rect.max.y;
  const float above = opener.rect.min.y - screen.min.y;
  Vec2 pos{opener.rect.min.x, opener.rect.max.y};
  const std::optional<Vec2> size = ctx.memory().read_or<AreaState>(popup_id, AreaState{}).size;
  // Flips up only when the popup does not fit below and there is more room above. With a screen
  // 600 high, an opener from 500 to 520 and a popup 120 high, 80 is left below and 500 above, so y
  // becomes 380. An unmeasured popup starts below.
  if (size && size->y > below && above > below) pos.y = opener.rect.min.y - size->y;
  return show_popup_at(ctx, popup_id, pos, opener.id, close, add,
                       style ? std::move(style) : ui.style_ptr());
}

bool show_tooltip_for(const Response& widget, const std::function<void(Ui&)>& add) {
  Context* ctx = widget.ctx;
  if (!ctx || !widget.hovered) return false;
  const Id tip = widget.id.with("tooltip");
  const double now = ctx->input().time;
  const std::uint64_t pass = ctx->cumulative_pass_nr();
  TooltipTimer t = ctx->memory().read_or<TooltipTimer>(tip, TooltipTimer{now, 0});
  // The delay counts from when the pointer came to rest on the widget.
  if (t.last_pass + 1 < pass || ctx->input().pointer.moved) t.rest_start = now;
  t.last_pass = pass;
  ctx->memory().write(tip, t);
  const double delay = ctx->style()->interaction.tooltip_delay;
  const double elapsed = now - t.rest_start;
  if (elapsed < delay) {
    // A resting pointer brings no new input, so a pass is requested for the moment the delay runs
    // out.
    ctx->request_repaint_after(delay - elapsed);
    return false;
  }
  const auto& p = ctx->input().pointer;
  // A held button hides the tip without resetting the timer.
  if (!p.pos || std::any_of(p.down.begin(), p.down.end(), [](bool d) { return d; })) return false;
  // Beside the pointer where the tip fits, else pulled left so that it ends inside
  // the window. Laid out against the window's right edge from the pointer, a tip near
  // that edge would wrap one letter per line; so its first, measuring layout gets the
  // style's tooltip width (or the window's) as room, and later ones its measured width.
  const Id area = tip.with("area");
  const Rect screen = ctx->screen_rect();
  const std::optional<Vec2> measured = ctx->memory().read_or<AreaState>(area, AreaState{}).size;
  const float room =
      measured ? measured->x
               : std::min(ctx->style()->spacing.tooltip_width, std::max(screen.width(), 0.0f));
  Vec2 pos = *p.pos + Vec2{12.0f, 16.0f};
  pos.x = std::max(screen.min.x, std::min(pos.x, screen.max.x - room));
  AreaResponse r = Area(area)
                       .order(Order::tooltip)
                       .fixed_pos(pos)
                       .kind(UiKind::tooltip)
                       .interactable(false)
                       .show(*ctx, [&](Ui& ui) { framed(ui, add); });
  // Measured invisibly first: run the pass again so it shows in this frame.
  if (r.sizing_pass) ctx->request_discard("measure the tooltip");
  return !r.sizing_pass;
}

// The lambda holds only a view of the text, which suffices because it runs before this call
// returns.
bool show_tooltip_text(const Response& widget, std::string_view text) {
  return show_tooltip_for(widget, [text](Ui& ui) { label(ui, text); });
}

}  // namespace ui
