#pragma once
// Typed access to the kit's state in the toolkit's temporary memory (keys: keys.h).
// Readers always get a copy and supply their own default for an absent entry; an
// entry of another type under the same id is absent. The toolkit has no persisted
// memory, so a kit reader never sees a restored entry.
//
// [ui thread] The toolkit context is used by one thread only, so the accessors take no
// lock; none of them calls back into kit code.

#include <cstdint>
#include <optional>
#include <utility>

#include "ui/context.h"
#include "ui/geometry.h"
#include "ui/id.h"

namespace ostrel {

// ---- value layouts of the registry that belong to no single component ----

// A timeline value stamped with the pass that wrote it (dialog entrance, modal enter).
struct PassStampedValue {
  double value = 0.0;
  std::uint64_t pass = 0;
};

// A smoothed value and the input time of its last update (dialog hover, smoothing).
struct TimedValue {
  double time = 0.0;
  float value = 0.0f;
};

// The union of the window-control buttons and the pass that drew them.
struct WindowControlsRect {
  std::uint64_t pass = 0;
  ui::Rect rect;
};

// Where a divider drag began: the pointer along the split axis and the divider.
struct DragAnchor {
  float pointer = 0.0f;
  float divider = 0.0f;
};

// Bit 0 selects the flat look of the controls.
enum class ControlStyle : std::uint8_t { Standard = 0, Flat = 1 };

namespace state {

template <class T>
std::optional<T> read(ui::Context& ctx, ui::Id key) {
  return ctx.memory().read<T>(key);
}
template <class T>
T read_or(ui::Context& ctx, ui::Id key, T fallback = T{}) {
  return ctx.memory().read_or<T>(key, std::move(fallback));
}
template <class T>
void write(ui::Context& ctx, ui::Id key, T value) {
  ctx.memory().write<T>(key, std::move(value));
}
// The value, removed: a second take finds nothing.
template <class T>
std::optional<T> take(ui::Context& ctx, ui::Id key) {
  return ctx.memory().take<T>(key);
}
template <class T>
void remove(ui::Context& ctx, ui::Id key) {
  ctx.memory().remove<T>(key);
}

// The stored start time, storing `now` first when none is (a looping animation begins
// at phase 0 on its first frame and after every removal).
double start_time(ui::Context& ctx, ui::Id key, double now);

}  // namespace state

// Carries a dialog's choice across a pass the toolkit will discard: that pass reports
// `none` and keeps a real choice under `key`; the next pass takes it out (exactly once)
// unless it made a choice of its own, which wins. One definition for every value type
// (a flag, a decision byte, a dialog event).
template <class T>
T resolve_decision(ui::Context& ctx, ui::Id key, T none, T choice) {
  if (ctx.will_discard()) {
    if (!(choice == none)) state::write<T>(ctx, key, std::move(choice));
    return none;
  }
  std::optional<T> stored = state::take<T>(ctx, key);
  if (!(choice == none)) return choice;
  return stored ? std::move(*stored) : std::move(none);
}

// The window-control buttons record the union of their rectangles for this pass.
void record_window_controls_rect(ui::Context& ctx, ui::Rect rect);
// True when the pointer lies on the window controls drawn in this very pass (edges
// included), so the window's edge-resize zones stand back; a rectangle from an earlier
// pass is ignored.
bool window_controls_cover(ui::Context& ctx, ui::Vec2 pointer);

}  // namespace ostrel
