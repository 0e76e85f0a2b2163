// Drags that fit between two frames.

#include "ostrel/input/quick_drag.h"

#include "ui/context.h"
#include "ui/drag.h"
#include "ui/style.h"

namespace ostrel {

std::optional<QuickDrag> detect_quick_drag(const ui::Context& ctx, const ui::Response& response,
                                           QuickDragTracker& tracker) {
  const ui::PointerState& pointer = ctx.input().pointer;
  if (pointer.button_pressed(ui::PointerButton::primary) && pointer.last_press_pos) {
    const ui::Vec2 at = *pointer.last_press_pos;
    // A press under a popup or another window above the widget is not the widget's.
    if (response.interact_rect.contains(at) && ctx.layer_at(at) == response.layer) {
      tracker.pressed = true;
      tracker.press = at;
    }
  }
  if (!tracker.pressed || !pointer.button_released(ui::PointerButton::primary)) return std::nullopt;
  tracker.pressed = false;
  if (!pointer.last_release_pos || response.drag_stopped || response.dragged ||
      ui::dragged_id(ctx).has_value())
    return std::nullopt;
  const ui::Vec2 release = *pointer.last_release_pos;
  if ((release - tracker.press).length() <= ctx.style()->interaction.drag_threshold)
    return std::nullopt;
  return QuickDrag{tracker.press, release};
}

}  // namespace ostrel
