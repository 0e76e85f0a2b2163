#pragma once
// The input a child window collects between two frames, and the rules that keep it
// bounded: a stalled frame loop cannot grow it past 512 events; when it would, the
// queue collapses into the releases of held buttons, a pointer-gone event and focus
// events, so that the toolkit never keeps a button or the focus that the user let go.
//
// [ui thread] Filled by the window's event handling, emptied by take_input.

#include <array>
#include <cstddef>
#include <vector>

#include "ui/input.h"

namespace ostrel {

class ChildInputQueue {
 public:
  // The modifiers of the latest key, button, move or wheel event.
  void set_modifiers(ui::Modifiers modifiers) { modifiers_ = modifiers; }
  ui::Modifiers modifiers() const { return modifiers_; }
  bool focused() const { return focused_; }
  bool any_button_held() const;
  bool button_held(ui::PointerButton button) const {
    return held_[static_cast<std::size_t>(button)];
  }

  // A key; Ctrl+C and Ctrl+X pressed (no Alt, no Shift) queue copy and cut before it.
  void key(ui::Key key, bool pressed, bool repeat);
  // Positions are in pixels of the window.
  void pointer_move(ui::Vec2 pos);
  void pointer_gone();
  // A pointer move to `pos` first, then the button.
  void button(ui::Vec2 pos, ui::PointerButton button, bool pressed);
  // A pointer move to `pos`, then the wheel turn in lines.
  void wheel(ui::Vec2 pos, ui::Vec2 lines);
  // One committed character as text: surrogates and values above U+10FFFF become
  // U+FFFD, control characters are not queued.
  void character(char32_t code_point);
  // The window gained or lost the keyboard focus. Losing it releases every held button
  // and clears the modifiers.
  void focus(bool focused);
  // The focus lost while the window's pointer grab holds buttons: X still delivers their
  // releases to the window, so they stay held and the drag goes on. Clears the modifiers.
  void focus_lost_keeping_buttons();
  // Releases at the last position for every held button, then a pointer-gone event.
  void release_all_buttons();

  // Moves the queued events out; the queue becomes empty.
  std::vector<ui::Event> take_events();
  std::size_t size() const { return events_.size(); }

 private:
  // Makes room for n more events, collapsing the queue when it would exceed the limit.
  void reserve(std::size_t n);
  void push(ui::Event event) { events_.push_back(std::move(event)); }
  void push_focus(bool focused);
  void push_releases();

  std::vector<ui::Event> events_;
  ui::Vec2 last_pos_;
  std::array<bool, ui::kPointerButtonCount> held_{};
  ui::Modifiers modifiers_;
  bool focused_ = false;
};

}  // namespace ostrel
