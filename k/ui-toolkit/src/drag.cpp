#include "ui/drag.h"

#include "context_impl.h"

namespace ui {

std::optional<Id> dragged_id(const Context& ctx) {
  return ctx.impl().drag_id;
}

void stop_dragging(Context& ctx) {
  ContextImpl& m = ctx.impl();
  if (!m.drag_id) return;
  m.drag_id.reset();
  // Else the next movement of the button still held would start the drag again, and its
  // release would count as a click on the widget.
  m.drag_candidate = false;
  m.press_id[static_cast<int>(m.drag_button)].reset();
}

}  // namespace ui
