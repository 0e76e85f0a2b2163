/*
 * Passes focus and accessibility calls on to the context, doing nothing without one, and merges
 * two responses into one.
 */
#include "ui/response.h"

#include <fmt/format.h>

#include <algorithm>

#include "ui/context.h"

namespace ui {

void Response::request_focus() const {
  if (ctx) ctx->request_focus(id);
}
void Response::surrender_focus() const {
  if (ctx) ctx->surrender_focus(id);
}
bool Response::accessibility_active() const {
  return ctx && ctx->accessibility_active();
}

void Response::set_widget_info(const WidgetInfo& info) const {
  if (!ctx) return;
  AccessNode* node = ctx->access_node(id);
  if (!node) return;
  node->role = info.kind;
  node->enabled = info.enabled;
  node->label = info.label;
  node->selected = info.selected;
  node->mixed = info.mixed;
  node->numeric_value = info.value;
  // Explicit text wins over the number: 0.5 without text becomes "0.5". With neither, the node's
  // value is left untouched.
  if (info.current_text_value) {
    node->value = info.current_text_value;
  } else if (info.value) {
    node->value = fmt::format("{}", *info.value);
  }
  node->previous_value = info.prev_text_value;
  node->hint = info.hint_text;
}

// Starts from a copy of this response, so fields not merged below, such as id and ctx, stay this
// one's.
Response Response::union_with(const Response& o) const {
  Response r = *this;
  r.rect = rect.union_with(o.rect);
  r.interact_rect = interact_rect.union_with(o.interact_rect);
  r.enabled = enabled || o.enabled;
  r.contains_pointer |= o.contains_pointer;
  r.hovered |= o.hovered;
  r.pressed |= o.pressed;
  r.clicked_primary |= o.clicked_primary;
  r.key_activated |= o.key_activated;
  r.clicked_secondary |= o.clicked_secondary;
  r.clicked_middle |= o.clicked_middle;
  r.click_count = std::max(click_count, o.click_count);
  r.double_clicked |= o.double_clicked;
  r.triple_clicked |= o.triple_clicked;
  r.press_started |= o.press_started;
  r.long_touched |= o.long_touched;
  // This response's button wins if it has any drag activity of its own.
  if (!(dragged || drag_started || drag_stopped)) r.drag_button = o.drag_button;
  r.drag_started |= o.drag_started;
  r.dragged |= o.dragged;
  r.drag_stopped |= o.drag_stopped;
  // Deltas are not added: when both are dragged, (3, 0) and (1, 1) give (3, 0).
  r.drag_delta = dragged ? drag_delta : o.drag_delta;
  r.has_focus |= o.has_focus;
  r.gained_focus |= o.gained_focus;
  r.lost_focus |= o.lost_focus;
  r.changed |= o.changed;
  // The other's position only fills a gap.
  if (!r.interact_pointer_pos) r.interact_pointer_pos = o.interact_pointer_pos;
  return r;
}

}  // namespace ui
