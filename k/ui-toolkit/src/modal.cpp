#include "ui/modal.h"

#include <algorithm>

#include "context_impl.h"

namespace ui {

ModalResponse Modal::show(Context& ctx, const std::function<void(Ui&)>& add) const {
  ContextImpl& impl = ctx.impl();
  const std::uint64_t pass = ctx.cumulative_pass_nr();
  const Rect screen = ctx.screen_rect();
  const Rect bounds = bounds_ && bounds_->is_finite() ? *bounds_ : screen;
  const LayerId backdrop = backdrop_layer();
  const LayerId dialog{Order::foreground, id_};

  // A dialog that opens (or was hidden for a pass) comes to the top with its backdrop
  // right beneath it; one that stays keeps its place, so a modal it opens stays above.
  const AreaState st = ctx.memory().read_or<AreaState>(id_, AreaState{});
  const bool newly_shown = !st.shown_before || st.last_shown_pass + 1 < pass;
  const bool stacked = std::find(impl.layer_stack.begin(), impl.layer_stack.end(), backdrop) !=
                       impl.layer_stack.end();
  if (newly_shown || !stacked) {
    ctx.move_to_top(backdrop);
    ctx.move_to_top(dialog);
  }

  // The backdrop covers the screen so that hit tests of the layers beneath find nothing.
  const Response backdrop_response = impl.interact(ctx, backdrop, screen, Rect::everything(),
                                                   backdrop.id, Sense{.click = true}, true, true);
  impl.layer_rects[backdrop].push_back(screen);
  if (backdrop_.a > 0) Painter(ctx, backdrop, screen).rect_filled(screen, {}, backdrop_);

  const Vec2 size = st.size.value_or(Vec2{});
  const Vec2 anchor = align_.place(bounds.min, {-bounds.width(), -bounds.height()});
  Vec2 pos = align_.place(anchor, size) + offset_;
  pos.x = std::max(bounds.min.x, std::min(pos.x, bounds.max.x - size.x));
  pos.y = std::max(bounds.min.y, std::min(pos.y, bounds.max.y - size.y));
  if (!pos.is_finite()) pos = bounds.min;

  const Frame frame = frame_.value_or(Frame::window(*ctx.style()));
  const AreaResponse area = Area(id_)
                                .order(Order::foreground)
                                .fixed_pos(pos)
                                .kind(kind_)
                                .movable(false)
                                .constrain(false)
                                .show(ctx, [&](Ui& ui) { frame.show(ui, add); });

  // Topmost: no other modal of this pass or the one before stands higher.
  bool top = true;
  for (const auto* list : {&impl.modal_layers, &impl.prev_modal_layers})
    for (const LayerId& other : *list)
      if (other != backdrop && impl.layer_below(backdrop, other)) top = false;
  impl.modal_layers.push_back(backdrop);
  if (top) {
    impl.modal_floor = backdrop;
    // Keyboard focus left on a layer beneath the dialog goes.
    if (impl.focused) {
      const WidgetRecord* rec = impl.record_of(*impl.focused);
      if (rec && impl.layer_below(rec->layer, backdrop)) impl.focused.reset();
    }
  }
  return ModalResponse{area, backdrop_response, top};
}

}  // namespace ui
