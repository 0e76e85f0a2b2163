/*
 * Answers questions about the event list and removes handled events from it. The consume and take
 * calls erase what they match, so the first caller to ask wins and later ones no longer find the
 * event, while the const queries leave the list as it is. Zoom is kept apart from the events, as a
 * running product with a centre.
 */
#include "ui/input.h"

#include <algorithm>
#include <cmath>

namespace ui {

// Removes only the first match. Modifiers must be equal, and repeats count, unlike in
// consume_shortcut.
bool InputState::consume_key(Modifiers mods, Key key) {
  auto it = std::find_if(events.begin(), events.end(), [&](const Event& e) {
    return e.kind == EventKind::key && e.pressed && e.key == key && e.modifiers == mods;
  });
  if (it == events.end()) return false;
  events.erase(it);
  return true;
}

// Whatever the modifiers, removes each press, repeats included, and returns their number.
std::size_t InputState::consume_key_presses(Key key) {
  return std::erase_if(events, [key](const Event& e) {
    return e.kind == EventKind::key && e.pressed && e.key == key;
  });
}

bool InputState::consume_shortcut(Modifiers mods, Key key) {
  auto it = std::find_if(events.begin(), events.end(), [&](const Event& e) {
    return e.kind == EventKind::key && e.pressed && !e.repeat && e.key == key &&
           e.modifiers.matches_logically(mods);
  });
  if (it == events.end()) return false;
  events.erase(it);
  return true;
}

bool InputState::key_pressed(Key key) const {
  return std::any_of(events.begin(), events.end(), [&](const Event& e) {
    return e.kind == EventKind::key && e.pressed && e.key == key;
  });
}

std::vector<Event> InputState::take_events(std::initializer_list<EventKind> kinds) {
  std::vector<Event> out;
  auto wanted = [&](const Event& e) {
    return std::find(kinds.begin(), kinds.end(), e.kind) != kinds.end();
  };
  for (auto& e : events)
    if (wanted(e)) out.push_back(std::move(e));
  // Tests the kind again after the moves, so moving an Event must leave its kind intact.
  std::erase_if(events, wanted);
  return out;
}

void InputState::add_zoom(float factor, Vec2 centre) {
  if (!std::isfinite(factor) || !(factor > 0.0f)) return;
  // A product that overflows (or underflows to 0) keeps the last usable value.
  const float product = zoom_delta_ * factor;
  if (std::isfinite(product) && product > 0.0f) zoom_delta_ = product;
  if (centre.is_finite()) zoom_center_ = centre;
}

// Also true for an empty list.
bool InputState::is_pointer_motion_only() const {
  return std::all_of(events.begin(), events.end(), [](const Event& e) {
    return e.kind == EventKind::pointer_moved || e.kind == EventKind::mouse_moved ||
           e.kind == EventKind::pointer_gone;
  });
}

}  // namespace ui
