#pragma once
// The pointer facts the note grid's gestures read, in the grid layer's own points (the
// layer may be drawn with a scale and an offset).
//
// [ui thread]

#include <optional>

#include "ui/context.h"
#include "ui/ui.h"

namespace ostrel::studio::roll_pointer {

inline ui::Vec2 to_layer(const ui::Ui& ui, ui::Vec2 screen) {
  return ui.ctx().layer_transform(ui.layer_id()).invert(screen);
}

// Where the press held now (or just released) began.
inline std::optional<ui::Vec2> press_origin(const ui::Ui& ui) {
  const auto& p = ui.ctx().input().pointer.press_origin;
  if (!p) return std::nullopt;
  return to_layer(ui, *p);
}

// The pointer now, when it is over the window.
inline std::optional<ui::Vec2> current(const ui::Ui& ui) {
  const auto& p = ui.ctx().input().pointer.pos;
  if (!p) return std::nullopt;
  return to_layer(ui, *p);
}

inline bool primary_down(const ui::Ui& ui) {
  return ui.ctx().input().pointer.is_down(ui::PointerButton::primary);
}

// Removes every Escape press of the pass; true when there was one.
inline bool consume_escape(ui::Ui& ui) {
  return ui.ctx().input_mut().consume_key_presses(ui::Key::escape) != 0;
}

inline bool inside_inclusive(ui::Rect r, ui::Vec2 p) {
  return r.min.x <= p.x && p.x <= r.max.x && r.min.y <= p.y && p.y <= r.max.y;
}

}  // namespace ostrel::studio::roll_pointer
