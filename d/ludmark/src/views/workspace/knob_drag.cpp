// The knobs' drag rule.

#include "views/workspace/knob_drag.h"

#include <algorithm>
#include <cmath>

#include "ui/context.h"
#include "ui/ui.h"

namespace ludmark::editor {

namespace {

float clamp01(float v) {
  return std::clamp(v, 0.0f, 1.0f);
}

}  // namespace

bool knob_drag(ui::Ui& ui, const KnobDragInput& input, const ui::Response& response, float& value) {
  const std::optional<ui::Vec2> pointer = response.interact_pointer_pos;
  if (!pointer || !std::isfinite(pointer->x) || !std::isfinite(pointer->y)) return false;
  const bool horizontal = input.orientation == KnobOrientation::Horizontal;
  const float extent = horizontal ? input.track.width() : input.track.height();
  // Written as a negated test so that a NaN extent is refused along with zero and negative ones,
  // before anything is divided by it.
  if (!(extent > 0.0f)) return false;
  const float offset = horizontal ? pointer->x - input.track.min.x : input.track.max.y - pointer->y;
  ui::Memory& memory = ui.ctx().memory();
  const ui::Id grip_id = response.id.with("scrub.grip");
  const ui::Id relative_id = response.id.with("scrub.relative");
  const float before = value;
  // A value that is not finite counts as 0 here, while `before` keeps the raw value for the change
  // test.
  const float start = std::isfinite(value) ? clamp01(value) : 0.0f;

  if (response.clicked_primary && !response.dragged && !response.drag_stopped) {
    if (input.grip.contains(*pointer)) return false;
    value = clamp01(offset / extent);
    return value != before;
  }
  if (response.drag_started) {
    // The grip keeps its distance to the pointer where the press began, so the value
    // does not jump when the drag takes over.
    const std::optional<ui::Vec2> origin = ui.ctx().input().pointer.press_origin;
    const ui::Vec2 from =
        origin && std::isfinite(origin->x) && std::isfinite(origin->y) ? *origin : *pointer;
    const float origin_offset =
        horizontal ? from.x - input.track.min.x : input.track.max.y - from.y;
    // On a vertical track 100 high with value 0.4, a press at offset 55 stores 40 - 55 = -15;
    // moving to offset 65 then gives (65 - 15) / 100 = 0.5.
    memory.write<float>(grip_id, start * extent - origin_offset);
    // Stored once, so the mode holds for the whole drag, while `fine` is read anew on each call.
    memory.write<bool>(relative_id, input.relative);
  }
  if (!response.dragged) return false;
  if (memory.read_or<bool>(relative_id, false)) {
    const ui::Vec2 d = response.drag_delta;
    float travel = 0.0f;
    if (horizontal)
      travel = input.fine ? (d.x - d.y) * 0.1f : d.x;
    else
      travel = input.fine ? -d.y * 0.1f : -d.y;
    // The travel is added to the current, clamped value, so turning back at an end takes effect at
    // once.
    value = clamp01(start + travel / extent);
  } else {
    value = clamp01((offset + memory.read_or<float>(grip_id, 0.0f)) / extent);
  }
  return value != before;
}

}  // namespace ludmark::editor
