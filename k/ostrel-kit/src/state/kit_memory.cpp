/*
 * Keeps a key's start time, where the first `now` wins over later ones, and the window controls'
 * rectangle.
 */
#include "ostrel/state/kit_memory.h"

#include "ostrel/state/keys.h"

namespace ostrel {

double state::start_time(ui::Context& ctx, ui::Id key, double now) {
  return ctx.memory().get_or_insert<double>(key, now);
}

void record_window_controls_rect(ui::Context& ctx, ui::Rect rect) {
  state::write(ctx, key_fixed(keys::kWindowControlsRect),
               WindowControlsRect{ctx.cumulative_pass_nr(), rect});
}

bool window_controls_cover(ui::Context& ctx, ui::Vec2 pointer) {
  const auto entry = state::read<WindowControlsRect>(ctx, key_fixed(keys::kWindowControlsRect));
  // A rectangle from an earlier pass never covers the pointer, so it must be recorded anew in each
  // pass.
  return entry && entry->pass == ctx.cumulative_pass_nr() && entry->rect.contains(pointer);
}

}  // namespace ostrel
