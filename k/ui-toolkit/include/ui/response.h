#pragma once
// What a ui region's allocation or interaction reports about one widget in this pass.

#include <cstdint>
#include <optional>
#include <utility>

#include "ui/accessibility.h"
#include "ui/geometry.h"
#include "ui/id.h"
#include "ui/input.h"
#include "ui/layers.h"

namespace ui {

class Context;

// What a widget listens to. Widgets that sense clicks take keyboard focus too.
struct Sense {
  bool click = false;
  bool drag = false;
  bool focusable = false;

  static constexpr Sense hover() { return {}; }
  static constexpr Sense click_only() { return {.click = true, .focusable = true}; }
  static constexpr Sense drag_only() { return {.drag = true, .focusable = true}; }
  static constexpr Sense click_and_drag() {
    return {.click = true, .drag = true, .focusable = true};
  }
  static constexpr Sense focusable_noninteractive() { return {.focusable = true}; }
  constexpr bool interactive() const { return click || drag; }
  constexpr bool operator==(const Sense&) const = default;
};

struct Response {
  Context* ctx = nullptr;
  Id id;
  LayerId layer;
  Rect rect = Rect::nothing();           // the allocated rectangle, points
  Rect interact_rect = Rect::nothing();  // rect limited to the clip rectangle
  Sense sense;
  bool enabled = false;
  bool contains_pointer = false;  // pointer inside and no layer above
  bool hovered = false;           // contains the pointer and nothing else takes it
  bool pressed = false;           // a pointer button is held down on it
  bool clicked_primary = false;   // also set by Space or Enter while focused
  bool key_activated = false;     // clicked_primary came from Space or Enter
  bool clicked_secondary = false;
  bool clicked_middle = false;
  // Presses in a row (within the double-click time and distance) that ended in this
  // primary click: 1, 2 or 3; 0 without one. Keyboard activation counts 1.
  std::uint32_t click_count = 0;
  bool double_clicked = false;  // a primary click of count 2
  bool triple_clicked = false;  // a primary click of count 3
  bool press_started = false;   // the primary button went down on it in this pass
  // The primary button has rested on it, without dragging, for the long-touch time
  // (reported once per press, in the pass the time is reached); its release is no click.
  bool long_touched = false;
  bool drag_started = false;
  bool dragged = false;
  bool drag_stopped = false;
  // The button that holds (or held) the drag; meaningful with the three drag flags.
  PointerButton drag_button = PointerButton::primary;
  Vec2 drag_delta;  // pointer movement during this frame while dragged
  bool has_focus = false;
  bool gained_focus = false;
  bool lost_focus = false;
  bool changed = false;  // the widget's value changed (set by the widget)
  std::optional<Vec2> interact_pointer_pos;

  bool clicked() const { return clicked_primary; }
  bool dragged_by(PointerButton b) const { return dragged && drag_button == b; }
  bool drag_started_by(PointerButton b) const { return drag_started && drag_button == b; }
  bool drag_stopped_by(PointerButton b) const { return drag_stopped && drag_button == b; }
  void mark_changed() { changed = true; }
  // Focus for this widget from the next pass on.
  void request_focus() const;
  void surrender_focus() const;
  // Describes the widget to the accessibility tree; `make` runs only while the tree is
  // being built (it returns a WidgetInfo).
  template <class F>
  void widget_info(F&& make) const {
    if (accessibility_active()) set_widget_info(std::forward<F>(make)());
  }
  void set_widget_info(const WidgetInfo& info) const;
  bool accessibility_active() const;
  // Both widgets as one: rectangles united, flags or-ed.
  Response union_with(const Response& other) const;
};

}  // namespace ui
