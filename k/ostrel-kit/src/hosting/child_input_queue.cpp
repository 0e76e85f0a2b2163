#include "hosting/child_input_queue.h"

#include <algorithm>
#include <string>

#include "base/utf8.h"
#include "ostrel/hosting/native_child_window.h"

namespace ostrel {
namespace {

// Events each kind may add at most, collapse excluded.
constexpr std::size_t kKeyEvents = 1;
constexpr std::size_t kMoveEvents = 1;
constexpr std::size_t kGoneEvents = 1;
constexpr std::size_t kButtonEvents = 2;
constexpr std::size_t kWheelEvents = 2;
constexpr std::size_t kCharacterEvents = 2;
constexpr std::size_t kButtonReleaseEvents = ui::kPointerButtonCount + 1;
constexpr std::size_t kFocusEvents = kButtonReleaseEvents + 1;

}  // namespace

bool ChildInputQueue::any_button_held() const {
  return std::any_of(held_.begin(), held_.end(), [](bool b) { return b; });
}

void ChildInputQueue::reserve(std::size_t n) {
  if (events_.size() + n <= kChildQueueLimit) return;
  events_.clear();
  push_releases();
  push_focus(false);
  if (focused_) push_focus(true);
}

void ChildInputQueue::push_focus(bool focused) {
  ui::Event e = ui::Event::of(ui::EventKind::window_focused);
  e.pressed = focused;
  push(std::move(e));
}

void ChildInputQueue::key(ui::Key key, bool pressed, bool repeat) {
  // Ctrl+C and Ctrl+X reach a text field as copy and cut ahead of the key. (Ctrl+V stays
  // a key: the window's owner asks for the clipboard, whose text comes a frame later.)
  const bool shortcut =
      pressed && modifiers_.command_held() && !modifiers_.alt && !modifiers_.shift;
  reserve(kKeyEvents + (shortcut && (key == ui::Key::c || key == ui::Key::x) ? 1 : 0));
  if (shortcut && key == ui::Key::c) push(ui::Event::of(ui::EventKind::copy));
  if (shortcut && key == ui::Key::x) push(ui::Event::of(ui::EventKind::cut));
  push(ui::Event::key_event(key, pressed, modifiers_, pressed && repeat));
}

void ChildInputQueue::pointer_move(ui::Vec2 pos) {
  reserve(kMoveEvents);
  last_pos_ = pos;
  push(ui::Event::pointer_moved(pos));
}

void ChildInputQueue::pointer_gone() {
  reserve(kGoneEvents);
  push(ui::Event::of(ui::EventKind::pointer_gone));
}

void ChildInputQueue::button(ui::Vec2 pos, ui::PointerButton button, bool pressed) {
  reserve(kButtonEvents);
  last_pos_ = pos;
  held_[static_cast<std::size_t>(button)] = pressed;
  push(ui::Event::pointer_moved(pos));
  push(ui::Event::pointer_button(pos, button, pressed, modifiers_));
}

void ChildInputQueue::wheel(ui::Vec2 pos, ui::Vec2 lines) {
  reserve(kWheelEvents);
  last_pos_ = pos;
  push(ui::Event::pointer_moved(pos));
  ui::Event e = ui::Event::of(ui::EventKind::wheel);
  e.delta = lines;
  e.wheel_unit = ui::WheelUnit::line;
  e.modifiers = modifiers_;
  push(std::move(e));
}

void ChildInputQueue::character(char32_t cp) {
  if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) cp = 0xFFFD;
  if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F)) return;
  reserve(kCharacterEvents);
  std::string text;
  base::append_utf8(text, cp);
  push(ui::Event::text_event(std::move(text)));
}

void ChildInputQueue::focus(bool focused) {
  reserve(kFocusEvents);
  focused_ = focused;
  if (!focused) {
    push_releases();
    modifiers_ = {};
  }
  push_focus(focused);
}

void ChildInputQueue::focus_lost_keeping_buttons() {
  reserve(kFocusEvents);
  focused_ = false;
  modifiers_ = {};
  push_focus(false);
}

void ChildInputQueue::release_all_buttons() {
  reserve(kButtonReleaseEvents);
  push_releases();
}

void ChildInputQueue::push_releases() {
  for (std::size_t b = 0; b < held_.size(); ++b) {
    if (!held_[b]) continue;
    held_[b] = false;
    push(
        ui::Event::pointer_button(last_pos_, static_cast<ui::PointerButton>(b), false, modifiers_));
  }
  push(ui::Event::of(ui::EventKind::pointer_gone));
}

std::vector<ui::Event> ChildInputQueue::take_events() {
  std::vector<ui::Event> out;
  out.swap(events_);
  return out;
}

}  // namespace ostrel
