/*
 * Counts any non-zero pointer delta as movement, with no threshold, and can cancel a directional
 * focus move.
 */
#include "ostrel/menu/menu_input.h"

#include "ui/context.h"

namespace ostrel {

bool pointer_still(const ui::Context& ctx) {
  return !pointer_moved(ctx);
}

bool pointer_moved(const ui::Context& ctx) {
  const ui::Vec2 d = ctx.input().pointer.delta;
  return d.x != 0.0f || d.y != 0.0f;
}

void cancel_focus_move(ui::Context& ctx) {
  ctx.cancel_directional_focus_move();
}

}  // namespace ostrel
