#pragma once
// What the window layer hands the toolkit every frame (RawInput) and the per-pass view
// of it that widgets read and consume (InputState).

#include <array>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "ui/geometry.h"

namespace ui {

enum class Key : std::uint8_t {
  none,
  arrow_down,
  arrow_left,
  arrow_right,
  arrow_up,
  escape,
  tab,
  backspace,
  enter,
  space,
  insert,
  delete_,
  home,
  end,
  page_up,
  page_down,
  a,
  b,
  c,
  d,
  e,
  f,
  g,
  h,
  i,
  j,
  k,
  l,
  m,
  n,
  o,
  p,
  q,
  r,
  s,
  t,
  u,
  v,
  w,
  x,
  y,
  z,
  num0,
  num1,
  num2,
  num3,
  num4,
  num5,
  num6,
  num7,
  num8,
  num9,
  f1,
  f2,
  f3,
  f4,
  f5,
  f6,
  f7,
  f8,
  f9,
  f10,
  f11,
  f12,
  minus,
  plus,
  equals,
  comma,
  period,
  slash,
  backslash,
  semicolon,
  quote,
  backtick,
  open_bracket,
  close_bracket,
  context_menu,  // the Menu (application) key
};

struct Modifiers {
  bool alt = false;
  bool ctrl = false;
  bool shift = false;
  bool mac_cmd = false;
  // The platform's command key: Ctrl on Linux and Windows.
  bool command = false;

  static constexpr Modifiers none() { return {}; }
  static constexpr Modifiers shift_only() { return {false, false, true, false, false}; }
  static constexpr Modifiers command_only() { return {false, true, false, false, true}; }
  constexpr bool is_none() const { return !alt && !ctrl && !shift && !mac_cmd && !command; }
  constexpr bool command_held() const { return command || ctrl; }
  // Logical comparison for shortcuts: Ctrl counts as the command modifier; shift and
  // alt must match exactly.
  constexpr bool matches_logically(Modifiers pattern) const {
    return alt == pattern.alt && shift == pattern.shift && command_held() == pattern.command_held();
  }
  constexpr bool operator==(const Modifiers&) const = default;
};

enum class PointerButton : std::uint8_t { primary, secondary, middle, extra1, extra2 };
inline constexpr int kPointerButtonCount = 5;

// The unit of a wheel delta: lines (a notch of a wheel), points (touchpads) or pages (a
// page-wise wheel setting; one page scrolls the height of the drawing area).
enum class WheelUnit : std::uint8_t { line, point, page };

// Where a wheel event stands in a touchpad gesture: the fingers went down, they move
// (every notch of a plain wheel), they lifted, or the scroll coasts on after the lift.
enum class WheelPhase : std::uint8_t { started, moving, ended, momentum };

// How far one wheel line scrolls, in points.
inline constexpr float kLineScrollPoints = 40.0f;

enum class EventKind : std::uint8_t {
  pointer_moved,   // pos
  mouse_moved,     // delta: raw motion, unaccelerated
  pointer_button,  // pos, button, pressed, modifiers
  pointer_gone,    // the pointer left the window
  wheel,           // delta, wheel_unit, wheel_phase, modifiers
  key,             // key, pressed, repeat, modifiers
  text,            // text: committed characters
  ime_enabled,     // an input-method composition session started
  ime_preedit,     // text: the composition shown so far (may be empty)
  ime_commit,      // text: the composition's final characters
  ime_disabled,
  copy,
  cut,
  paste,           // text
  window_focused,  // pressed: whether the window now has focus
  zoom,            // zoom: factor of a pinch (or a trackpad's Ctrl+scroll), pos: its centre
};

struct Event {
  EventKind kind = EventKind::pointer_moved;
  Vec2 pos;
  Vec2 delta;
  PointerButton button = PointerButton::primary;
  bool pressed = false;
  bool repeat = false;
  Key key = Key::none;
  Modifiers modifiers;
  WheelUnit wheel_unit = WheelUnit::line;
  WheelPhase wheel_phase = WheelPhase::moving;
  float zoom = 1.0f;
  std::string text;
  bool touch = false;  // a pointer button made by a finger on a touch screen, not a mouse

  static Event pointer_moved(Vec2 p) {
    Event e;
    e.kind = EventKind::pointer_moved;
    e.pos = p;
    return e;
  }
  static Event pointer_button(Vec2 p, PointerButton b, bool down, Modifiers m = {}) {
    Event e;
    e.kind = EventKind::pointer_button;
    e.pos = p;
    e.button = b;
    e.pressed = down;
    e.modifiers = m;
    return e;
  }
  static Event key_event(Key k, bool down, Modifiers m = {}, bool repeat = false) {
    Event e;
    e.kind = EventKind::key;
    e.key = k;
    e.pressed = down;
    e.modifiers = m;
    e.repeat = repeat;
    return e;
  }
  static Event text_event(std::string s) {
    Event e;
    e.kind = EventKind::text;
    e.text = std::move(s);
    return e;
  }
  static Event zoom_event(float factor, Vec2 centre) {
    Event e;
    e.kind = EventKind::zoom;
    e.zoom = factor;
    e.pos = centre;
    return e;
  }
  static Event of(EventKind k) {
    Event e;
    e.kind = k;
    return e;
  }
};

struct RawInput {
  // Seconds since an arbitrary origin; the toolkit's input time. Absent: the previous
  // frame's time is reused.
  std::optional<double> time;
  // The drawing area in points; absent: the previous one (or 800 x 600 at first).
  std::optional<Rect> screen_rect;
  float pixels_per_point = 1.0f;
  bool focused = true;
  Modifiers modifiers;
  std::vector<Event> events;
  std::vector<std::string> dropped_files;  // paths dropped on the window in this frame
  std::vector<std::string> hovered_files;  // paths being dragged over the window
};

// The pointer as the pass sees it.
struct PointerState {
  std::optional<Vec2> pos;  // absent when the pointer is not over the window
  // Where the press that is held now began (the first button to go down while none was);
  // kept through the frame in which the last button comes up, so that a click or the end
  // of a drag can still ask where it started.
  std::optional<Vec2> press_origin;
  // 1, 2 or 3: the latest press, counted up from the press before it when that was of
  // the same button, within the double-click time and the drag threshold (after 3 the
  // count starts again at 1).
  std::uint32_t press_count = 0;
  std::array<bool, kPointerButtonCount> down{};
  Vec2 delta;  // movement during this frame
  bool moved = false;
  bool any_pressed = false;  // a button went down in this pass
  bool any_released = false;
  // Per button: it went down (up) in this pass.
  std::array<bool, kPointerButtonCount> pressed_now{};
  std::array<bool, kPointerButtonCount> released_now{};
  std::optional<Vec2> last_press_pos;
  std::optional<Vec2> last_release_pos;

  bool is_down(PointerButton b) const { return down[static_cast<int>(b)]; }
  bool button_pressed(PointerButton b) const { return pressed_now[static_cast<int>(b)]; }
  bool button_released(PointerButton b) const { return released_now[static_cast<int>(b)]; }
};

// One pass's input. Widgets may consume key events so that later widgets in the same
// pass do not see them.
class InputState {
 public:
  double time = 0.0;
  float dt = 0.0f;  // seconds since the previous frame
  Rect screen_rect;
  float pixels_per_point = 1.0f;
  bool focused = true;
  Modifiers modifiers;
  PointerState pointer;
  std::vector<Event> events;
  Vec2 scroll_delta;  // accumulated wheel movement of this pass, points (a widget may zero it)
  std::vector<std::string> dropped_files;
  std::vector<std::string> hovered_files;

  // True (and the event removed) if a press of `key` with exactly these modifiers is
  // among the events; repeats count as presses.
  bool consume_key(Modifiers mods, Key key);
  // Like consume_key but matching modifiers logically (Ctrl = command).
  bool consume_shortcut(Modifiers mods, Key key);
  bool key_pressed(Key key) const;  // any press of key still unconsumed, any modifiers
  // Removes every unconsumed press of `key`, whatever its modifiers (a widget that acted
  // on a key keeps every other widget from acting on the same key); how many there were.
  std::size_t consume_key_presses(Key key);
  // Removes and returns every unconsumed event of these kinds, in order (a text field
  // takes text, input-method and clipboard events this way).
  std::vector<Event> take_events(std::initializer_list<EventKind> kinds);
  bool key_down(Key key) const { return keys_down_[static_cast<int>(key)]; }
  // True when every event is pointer motion, raw motion or the pointer leaving
  // (a pass without events qualifies).
  bool is_pointer_motion_only() const;
  // The product of this pass's zoom gestures (1 for none) and the centre of the latest,
  // in points. Factors that are not finite and positive never count.
  float zoom_delta() const { return zoom_delta_; }
  std::optional<Vec2> zoom_center() const { return zoom_center_; }
  // Takes the pass's zoom so that no later widget reacts to it as well.
  void consume_zoom() { zoom_delta_ = 1.0f; }
  void add_zoom(float factor, Vec2 centre);
  void reset_zoom() {
    zoom_delta_ = 1.0f;
    zoom_center_.reset();
  }
  // Number of unconsumed events.
  std::size_t event_count() const { return events.size(); }

  void set_key_down(Key key, bool down) { keys_down_[static_cast<int>(key)] = down; }

 private:
  std::array<bool, 256> keys_down_{};
  float zoom_delta_ = 1.0f;
  std::optional<Vec2> zoom_center_;
};

}  // namespace ui
