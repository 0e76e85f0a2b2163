/*
 * Turns the host's raw input into widget responses, tessellated primitives and platform requests,
 * one frame at a time. Context::run resolves the events once, calls the build function in one or
 * more passes, then orders and tessellates the shapes of the last pass. During a pass, interact
 * compares each widget's id with the ids the events were resolved to, and records the widget for
 * later. Hit testing reads the records of the pass before, since those of the running pass are
 * incomplete until end_pass swaps them over. The state lives in ContextImpl, which the Context
 * methods read and change.
 */
#include "ui/context.h"

#include <algorithm>
#include <cmath>

#include "context_impl.h"
#include "ui/menu.h"
#include "ui/ui.h"

namespace ui {
namespace {

// Stands in until the host reports a usable screen rectangle: the constructor sets it, and
// begin_frame falls back to it in the first frame.
constexpr Rect kDefaultScreen{{0.0f, 0.0f}, {800.0f, 600.0f}};

// The enumerator's value indexes the per-button arrays. Primary has to stay 0, secondary 1 and
// middle 2, because interact and the press and release code use those numbers directly.
int button_index(PointerButton b) {
  return static_cast<int>(b);
}

bool is_primary_button(const Event& e, bool pressed) {
  return e.kind == EventKind::pointer_button && e.button == PointerButton::primary &&
         e.pressed == pressed;
}

// Where this frame's events end: before a primary press that follows a primary release.
// Only one primary click fits a frame (a response names one click per button), so the
// next one starts the next frame instead of replacing the first.
std::size_t first_event_of_next_frame(const std::vector<Event>& events) {
  // For press, release, press, release the result is 2, so the second click waits. A release alone
  // also counts: if the button was held since an earlier frame, release, press gives 1. With
  // nothing to hold back the result is events.size().
  bool released = false;
  for (std::size_t i = 0; i < events.size(); ++i) {
    if (released && is_primary_button(events[i], true)) return i;
    if (is_primary_button(events[i], false)) released = true;
  }
  return events.size();
}

}  // namespace

// ---------------------------------------------------------------------------------------
// ContextImpl

LayerId ContextImpl::layer_at(Vec2 pos) const {
  // The topmost interactive layer whose previous-pass rectangles contain pos.
  LayerId best = LayerId::background();
  int best_order = -1;
  long best_stack = -1;
  for (const auto& [layer, rects] : prev_layer_rects) {
    if (!layer.allows_interaction()) continue;
    // Rectangles are recorded in the layer's own points, so they are moved onto the screen before
    // being compared with pos.
    const LayerTransform t = transform_of(layer);
    if (std::none_of(rects.begin(), rects.end(),
                     [&](const Rect& r) { return t.apply(r).contains(pos); }))
      continue;
    const int order = static_cast<int>(layer.order);
    const auto it = std::find(layer_stack.begin(), layer_stack.end(), layer);
    // A later place in layer_stack is nearer the top. A layer missing from it ranks -1, below the
    // listed layers of the same order.
    const long stack = it == layer_stack.end() ? -1 : static_cast<long>(it - layer_stack.begin());
    if (order > best_order || (order == best_order && stack > best_stack)) {
      best = layer;
      best_order = order;
      best_stack = stack;
    }
  }
  return best;
}

// Uses the same ranking as layer_at: order first, then place in layer_stack. It is a strict
// comparison, so a layer is not below itself, and two unlisted layers of one order are not below
// each other.
bool ContextImpl::layer_below(const LayerId& a, const LayerId& b) const {
  if (a.order != b.order) return a.order < b.order;
  auto position = [&](const LayerId& l) {
    const auto it = std::find(layer_stack.begin(), layer_stack.end(), l);
    return it == layer_stack.end() ? -1L : static_cast<long>(it - layer_stack.begin());
  };
  return position(a) < position(b);
}

// Only the topmost layer at pos is searched; if no widget there takes input, the result is empty
// and lower layers get nothing. The search runs backwards because a widget recorded later lies
// over an earlier one.
std::optional<Id> ContextImpl::hit_test(Vec2 pos) const {
  const LayerId layer = layer_at(pos);
  const Vec2 local = transform_of(layer).invert(pos);
  for (auto it = prev_widgets.rbegin(); it != prev_widgets.rend(); ++it) {
    if (it->layer == layer && it->visible && it->enabled && it->sense.interactive() &&
        it->interact_rect.contains(local))
      return it->id;
  }
  return std::nullopt;
}

// Looks in the records of the finished pass. The pointer goes stale when end_pass replaces
// prev_widgets, so it must not be kept; it is null for an id that pass did not record.
const WidgetRecord* ContextImpl::record_of(Id id) const {
  auto it = prev_index.find(id);
  return it == prev_index.end() ? nullptr : &prev_widgets[it->second];
}

// Records what was pressed, so that pointer_released can tell a click from a drag or a long touch.
// The caller has already checked that b is a valid index and that e.pos is finite.
void ContextImpl::pointer_pressed(const Event& e, int b) {
  PointerState& p = input.pointer;
  // Must be read before p.down[b] is set below, or no press would count as the first one.
  const bool gesture_start = std::none_of(p.down.begin(), p.down.end(), [](bool d) { return d; });
  const auto button = static_cast<PointerButton>(b);
  p.down[b] = true;
  p.any_pressed = true;
  p.pressed_now[b] = true;
  p.last_press_pos = e.pos;
  // Events are handled before the frame's first pass, so the target is found among the widgets of
  // the previous frame's last pass.
  press_id[b] = hit_test(e.pos);
  const Interaction& ia = style->interaction;
  // Each press is compared with the one just before it, not with the first of the series. Quick
  // presses on one spot count 1, 2, 3 and then 1 again, since a count of 3 cannot grow. Another
  // button, a long pause or too great a distance also restarts at 1.
  const bool again = last_press_button == button && p.press_count > 0 && p.press_count < 3 &&
                     input.time - last_press_time <= ia.double_click_time &&
                     (e.pos - last_press_at).length() <= ia.drag_threshold;
  p.press_count = again ? p.press_count + 1 : 1;
  // press_count is shared by all buttons. The copy keeps the count of a primary press intact when
  // another button goes down before its release.
  press_count_of[b] = p.press_count;
  last_press_button = button;
  last_press_time = input.time;
  last_press_at = e.pos;
  const WidgetRecord* rec = press_id[b] ? record_of(*press_id[b]) : nullptr;
  if (gesture_start) {
    // The first button down starts the gesture: its origin and whether it may drag.
    p.press_origin = e.pos;
    // A second button pressed during the gesture changes neither the origin nor the button that
    // drags.
    drag_button = button;
    drag_candidate = rec && rec->sense.drag;
  }
  if (b == 0) {
    press_started_id = press_id[0];
    long_touch_reported = false;
    press_is_touch = e.touch;
    press_travelled = false;
    // A press gives focus to a focusable widget and takes it from any other.
    if (rec && rec->sense.focusable) {
      focused = rec->id;
    } else {
      focused.reset();
    }
  }
}

// Settles a release in one of three ways, tested in this order: it ends a drag, ends a long touch,
// or may be a click. So the release that ends a drag never clicks the widget as well.
void ContextImpl::pointer_released(const Event& e, int b) {
  PointerState& p = input.pointer;
  const auto button = static_cast<PointerButton>(b);
  p.down[b] = false;
  p.any_released = true;
  p.released_now[b] = true;
  p.last_release_pos = e.pos;
  if (drag_id && button == drag_button) {
    drag_stopped_id = drag_id;
    drag_id.reset();
  } else if (b == 0 && long_touch_reported) {
    // The press was a long touch (it opened what a secondary click opens): lifting the
    // finger is no click, or it would close that again.
  } else {
    // Separates a press that began on nothing from one that began on a widget and slid off it. The
    // latter sets neither clicked_id nor click_pos, so sliding away cancels the click.
    bool on_widget = false;
    if (press_id[b]) {
      const WidgetRecord* rec = record_of(*press_id[b]);
      // The widget must still have a record, and the release position, turned into the layer's
      // points, must lie inside it.
      if (rec && rec->interact_rect.contains(transform_of(rec->layer).invert(e.pos))) {
        clicked_id[b] = press_id[b];
        on_widget = true;
        if (b == 0) primary_click_count = press_count_of[0];
      }
    }
    // A click on nothing still closes popups.
    if (b == 0 && (on_widget || !press_id[b])) click_pos = e.pos;
    if (b == 1) secondary_click_pos = e.pos;
  }
  press_id[b].reset();
  if (button == drag_button) drag_candidate = false;
}

// Folds the frame's events, in order, into the pointer state and the ids that interact compares.
// begin_frame must have set input.time and input.events and cleared the pass events first. Fields
// that describe this frame alone are zeroed here; held state such as p.down, p.pos and press_id
// carries over from frame to frame.
void ContextImpl::process_events() {
  PointerState& p = input.pointer;
  p.moved = false;
  p.delta = {};
  p.any_pressed = false;
  p.any_released = false;
  p.pressed_now = {};
  p.released_now = {};
  input.scroll_delta = {};
  // The origin of a gesture that ended in the previous frame is of no more use.
  if (std::none_of(p.down.begin(), p.down.end(), [](bool d) { return d; })) p.press_origin.reset();
  const float threshold = style->interaction.drag_threshold;
  // Starts a drag once the pointer is far enough from the origin. With a threshold of 6 and a
  // press at (10, 10), a move to (13, 14) is 5 away and does nothing, while (16, 18) is 10 away
  // and starts it. The dragged widget is the one that was pressed, whatever lies under the pointer
  // by then.
  auto check_drag = [&]() {
    if (drag_candidate && !drag_id && p.is_down(drag_button) && p.press_origin && p.pos &&
        (*p.pos - *p.press_origin).length() >= threshold) {
      drag_id = press_id[button_index(drag_button)];
      drag_started_id = drag_id;
    }
  };
  for (const Event& e : input.events) {
    switch (e.kind) {
      case EventKind::pointer_moved:
        if (!e.pos.is_finite()) break;
        // Must come before p.pos is overwritten. Moves within a frame add up, and the first move
        // after the pointer was gone adds nothing, so a return elsewhere causes no jump.
        if (p.pos) p.delta += e.pos - *p.pos;
        p.pos = e.pos;
        p.moved = true;
        // Stays set until the next primary press. A finger that wandered off and came back would
        // pass the distance test of the long touch below, but this still rules it out.
        if (p.press_origin && (e.pos - *p.press_origin).length() >= threshold)
          press_travelled = true;
        check_drag();
        break;
      case EventKind::pointer_button: {
        if (!e.pos.is_finite()) break;
        const int b = button_index(e.button);
        if (b < 0 || b >= kPointerButtonCount) break;
        if (p.pos && !(*p.pos == e.pos)) p.moved = true;
        p.pos = e.pos;
        if (e.pressed)
          pointer_pressed(e, b);
        else
          pointer_released(e, b);
        break;
      }
      case EventKind::pointer_gone:
        // Only the position goes. Buttons that are down and their press_id stay, so a later
        // release is still matched with its press.
        p.pos.reset();
        break;
      case EventKind::wheel:
        if (e.delta.is_finite()) {
          // Brings the wheel units to points. A page is the height of the screen, so a delta of 1
          // on a screen 600 high scrolls 600; point deltas were already adjusted for zoom in
          // begin_frame.
          float scale = 1.0f;
          if (e.wheel_unit == WheelUnit::line) scale = kLineScrollPoints;
          if (e.wheel_unit == WheelUnit::page) scale = input.screen_rect.height();
          input.scroll_delta += e.delta * scale;
        }
        break;
      case EventKind::zoom:
        input.add_zoom(e.zoom, e.pos);
        break;
      case EventKind::key:
        input.set_key_down(e.key, e.pressed);
        input.modifiers = e.modifiers;
        break;
      case EventKind::window_focused:
        input.focused = e.pressed;
        break;
      default:
        break;
    }
  }
  // A finger's primary press that rests (never a drag, never beyond the drag threshold)
  // becomes a long touch once; until then the frame asks to be run again when the time
  // is reached. A mouse button held still is only a slow click or the start of a drag.
  if (!long_touch_reported && press_is_touch && !press_travelled && press_id[0] &&
      p.is_down(PointerButton::primary) && !drag_id &&
      last_press_button == PointerButton::primary && p.press_origin && p.pos &&
      (*p.pos - *p.press_origin).length() < threshold) {
    // If 0.6 seconds are needed and 0.25 have passed, a repaint is asked for in 0.35, unless an
    // earlier one is already due. A resting finger sends no events, so without this the long touch
    // could go unnoticed.
    const double waited = input.time - last_press_time;
    const double needed = style->interaction.long_touch_time;
    if (waited >= needed) {
      long_touched_id = press_id[0];
      long_touch_reported = true;
    } else {
      platform.repaint_after = std::min(platform.repaint_after, needed - waited);
    }
  }
}

// Clears the one-time results of events but not held state such as press_id and drag_id.
// begin_frame calls it before process_events fills these fields; called afterwards it would wipe
// the frame's clicks.
void ContextImpl::clear_pass_events() {
  clicked_id = {};
  primary_click_count = 0;
  press_started_id.reset();
  long_touched_id.reset();
  drag_started_id.reset();
  drag_stopped_id.reset();
  click_pos.reset();
  secondary_click_pos.reset();
  input.reset_zoom();
}

// Checks and converts the host's input, then resolves its events. The order matters: the event
// list is cut before zoom is applied, and the platform output is reset before process_events may
// ask for a repaint. The event and file lists are moved out of raw.
void ContextImpl::begin_frame(RawInput& raw) {
  // A missing or non-finite time repeats the last one, giving a dt of 0. A clock that runs
  // backwards also gives 0, not a negative step.
  const double time = raw.time && std::isfinite(*raw.time) ? *raw.time : last_time;
  input.dt = first_frame ? 0.0f : static_cast<float>(std::max(0.0, time - last_time));
  input.time = time;
  last_time = time;
  const bool new_screen = raw.screen_rect && raw.screen_rect->is_finite() &&
                          raw.screen_rect->width() >= 0.0f && raw.screen_rect->height() >= 0.0f;
  if (new_screen)
    input.screen_rect = *raw.screen_rect;
  else if (first_frame)
    input.screen_rect = kDefaultScreen;
  // A host scale of 2 with a zoom of 1.5 gives 3 pixels per point. A scale that is zero, negative
  // or not finite counts as 1.
  input.pixels_per_point =
      (std::isfinite(raw.pixels_per_point) && raw.pixels_per_point > 0.0f ? raw.pixels_per_point
                                                                          : 1.0f) *
      zoom;
  // Events held back last frame come first, still in the window's points.
  if (!deferred_events.empty()) {
    deferred_events.insert(deferred_events.end(), std::make_move_iterator(raw.events.begin()),
                           std::make_move_iterator(raw.events.end()));
    raw.events = std::move(deferred_events);
    // A moved-from vector has no promised contents. It must be truly empty, because run reads a
    // non-empty list as a reason to repaint at once.
    deferred_events.clear();
  }
  // Held events are stored before the division by zoom, so they are converted exactly once, in the
  // frame that handles them.
  const std::size_t cut = first_event_of_next_frame(raw.events);
  if (cut < raw.events.size()) {
    deferred_events.assign(std::make_move_iterator(raw.events.begin() + static_cast<long>(cut)),
                           std::make_move_iterator(raw.events.end()));
    raw.events.erase(raw.events.begin() + static_cast<long>(cut), raw.events.end());
  }
  if (zoom != 1.0f) {
    // The window speaks in unzoomed points; the interface in zoomed ones.
    const float inv = 1.0f / zoom;
    // A rectangle kept from an earlier frame was already divided and must not shrink again. With a
    // zoom of 2, a new window of 800 by 600 becomes 400 by 300.
    if (new_screen || first_frame)
      input.screen_rect = Rect{input.screen_rect.min * inv, input.screen_rect.max * inv};
    for (Event& e : raw.events) {
      e.pos = e.pos * inv;
      // Line and page deltas are counts, not points; process_events scales them.
      if (e.kind == EventKind::wheel && e.wheel_unit == WheelUnit::point) e.delta = e.delta * inv;
    }
  }
  input.focused = raw.focused;
  input.modifiers = raw.modifiers;
  input.events = std::move(raw.events);
  input.dropped_files = std::move(raw.dropped_files);
  input.hovered_files = std::move(raw.hovered_files);
  pass_has_input = !input.events.empty() || !input.dropped_files.empty();
  platform = PlatformOutput{};
  discard_reasons.clear();
  clear_pass_events();
  process_events();
}

// Empties what a pass collects and works out what the pointer is over, before any widget is built.
// The prev_ fields are left alone, since the whole pass reads them.
void ContextImpl::begin_pass() {
  ++pass_nr;
  memory.set_pass(pass_nr);
  available_rect = input.screen_rect;
  // Focus asked for earlier, by a call or by the keyboard, takes effect here, so the widgets of
  // one pass see the change from its start.
  if (focus_request) {
    focused = *focus_request;
    focus_request.reset();
  }
  discard_requested = false;
  directional_move_cancelled = false;
  modal_floor.reset();
  clicked_submenu_row = false;
  scroll_target.reset();
  scroll_shift = {};
  widgets.clear();
  index.clear();
  layer_rects.clear();
  shapes.clear();
  access_nodes.clear();
  access_index.clear();
  platform.cursor_icon = CursorIcon::default_;
  // A drag holds the hover: the dragged widget keeps it even when the pointer is over something
  // else.
  hover_id = drag_id ? drag_id : (input.pointer.pos ? hit_test(*input.pointer.pos) : std::nullopt);
  if (accessibility_on) {
    AccessNode root;
    root.id = Id::from("root");
    root.role = Role::window;
    root.bounds = input.screen_rect;
    // access_index stores positions, not pointers, because access_nodes grows during the pass and
    // may move its elements. The root takes position 0.
    access_nodes.push_back(root);
    access_index[root.id] = 0;
  }
}

// Handles Tab, the arrows and Escape with the keys the widgets left in input.events. It runs when
// the pass is complete, as it needs all its widgets. Tab and the arrows only make a request for
// the next pass, while Escape drops the focus at once. Keys that are used are erased.
void ContextImpl::move_focus_by_keys() {
  std::vector<const WidgetRecord*> candidates;
  // Tab follows the order in which widgets were recorded. While a modal floor is set, widgets in
  // layers below it are left out; those in the floor layer itself stay. The pointers are good only
  // while widgets is unchanged.
  for (const auto& w : widgets)
    if (w.sense.focusable && w.enabled && w.visible &&
        !(modal_floor && layer_below(w.layer, *modal_floor)))
      candidates.push_back(&w);
  // The filter counts only while the widget it was set for has the focus. A true field means that
  // widget keeps those keys for itself.
  const EventFilter filter = focused && *focused == focus_filter_id ? focus_filter : EventFilter{};
  auto& events = input.events;
  // Tab may come with Shift, to go backwards. An arrow or Escape with a modifier does not match
  // and stays in the list.
  auto find_key = [&](Key key, bool allow_shift) {
    return std::find_if(events.begin(), events.end(), [&](const Event& e) {
      return e.kind == EventKind::key && e.pressed && e.key == key &&
             (e.modifiers.is_none() || (allow_shift && e.modifiers == Modifiers::shift_only()));
    });
  };
  auto position_of_focus = [&]() -> long {
    for (std::size_t i = 0; i < candidates.size(); ++i)
      if (focused && candidates[i]->id == *focused) return static_cast<long>(i);
    return -1;
  };

  if (!filter.tab) {
    auto it = find_key(Key::tab, true);
    if (it != events.end()) {
      const bool backwards = it->modifiers.shift;
      events.erase(it);
      if (!candidates.empty()) {
        const long n = static_cast<long>(candidates.size());
        const long k = position_of_focus();
        // Steps around the ring of candidates. With three of them, forwards from 2 gives 0, and
        // backwards from 0 gives (0 - 1 + 3) % 3 = 2; adding n avoids a negative remainder.
        // Without a focused candidate, Tab starts at the first and Shift+Tab at the last.
        long next;
        if (k < 0)
          next = backwards ? n - 1 : 0;
        else
          next = backwards ? (k - 1 + n) % n : (k + 1) % n;
        focus_request = candidates[static_cast<std::size_t>(next)]->id;
      }
    }
  }

  if (focused && !directional_move_cancelled) {
    const long k = position_of_focus();
    struct Dir {
      Key key;
      Vec2 dir;
      bool horizontal;
    };
    const Dir dirs[] = {{Key::arrow_left, {-1, 0}, true},
                        {Key::arrow_right, {1, 0}, true},
                        {Key::arrow_up, {0, -1}, false},
                        {Key::arrow_down, {0, 1}, false}};
    for (const Dir& d : dirs) {
      // With no focused candidate there is no place to start from, so the arrow keys are left in
      // the list.
      if (k < 0) break;
      if (d.horizontal ? filter.horizontal_arrows : filter.vertical_arrows) continue;
      auto it = find_key(d.key, false);
      if (it == events.end()) continue;
      events.erase(it);
      const Vec2 from = candidates[static_cast<std::size_t>(k)]->rect.center();
      const WidgetRecord* best = nullptr;
      float best_score = 0.0f;
      for (const WidgetRecord* c : candidates) {
        if (c->id == *focused) continue;
        const Vec2 delta = c->rect.center() - from;
        // Splits the distance between centres into the part along the arrow and the part across
        // it. Sideways offset costs double: for the right arrow, a widget offset by (100, 10)
        // scores 120 and beats one offset by (60, 50), which scores 160. Lower is better.
        const float along = delta.x * d.dir.x + delta.y * d.dir.y;
        const float across = std::abs(delta.x * d.dir.y - delta.y * d.dir.x);
        // Skips widgets behind the focused one and those practically level with it in this
        // direction.
        if (!(along > 0.5f)) continue;
        const float score = along + 2.0f * across;
        if (!best || score < best_score) {
          best = c;
          best_score = score;
        }
      }
      // If nothing lies that way the focus stays where it is, though the key has been used up. One
      // arrow is handled per pass.
      if (best) focus_request = best->id;
      break;
    }
  }

  if (focused && !filter.escape) {
    auto it = find_key(Key::escape, false);
    if (it != events.end()) {
      events.erase(it);
      focused.reset();
    }
  }
}

// Closes the pass: settles the focus, then turns this pass's records into the ones hit testing
// reads. The keyboard step must come first, because it walks widgets before they are moved away.
void ContextImpl::end_pass() {
  move_focus_by_keys();
  // Focus on a widget that was not drawn in this pass is dropped.
  if (focused && !focus_request && index.find(*focused) == index.end()) focused.reset();
  // interact compares against this in the next pass to report gained_focus and lost_focus, so it
  // is taken after the keys and the check for undrawn widgets.
  focused_at_prev_pass_end = focused;
  // prev_index holds positions in prev_widgets, so the two must be replaced together.
  prev_widgets = std::move(widgets);
  prev_index = std::move(index);
  widgets.clear();
  index.clear();
  prev_layer_rects = std::move(layer_rects);
  layer_rects.clear();
  prev_modal_layers = std::move(modal_layers);
  modal_layers.clear();
  memory.drop_idle(options.memory_max_idle_passes);
}

// Builds a widget's response from the ids resolved by process_events and from the hover, then
// records the widget so that the next pass can find it. The response to the pointer therefore
// rests on where widgets lay one pass earlier, while contains_pointer is tested against the
// rectangle given now.
Response ContextImpl::interact(Context& ctx, LayerId layer, Rect rect, Rect clip, Id id,
                               Sense sense, bool enabled, bool visible) {
  Response r;
  r.ctx = &ctx;
  r.id = id;
  r.layer = layer;
  r.sense = sense;
  // A rectangle that is not finite or has negative size gives a response with little more than its
  // id. No record is left, so the pointer cannot hit the widget, and end_pass drops its focus
  // unless a new request is pending.
  if (!rect.is_finite() || !(rect.width() >= 0.0f) || !(rect.height() >= 0.0f)) return r;
  r.rect = rect;
  r.interact_rect = rect.intersect(clip);
  r.enabled = enabled;

  if (focused == id && !enabled) focused.reset();
  r.has_focus = focused == id;
  // Both flags compare with the end of the pass before. A widget disabled while it has the focus
  // loses it just above and reports lost_focus in this same call.
  r.gained_focus = r.has_focus && focused_at_prev_pass_end != id;
  r.lost_focus = !r.has_focus && focused_at_prev_pass_end == id;

  if (visible && enabled) {
    const LayerTransform t = transform_of(layer);
    std::optional<Vec2> pos = input.pointer.pos;
    // layer_at expects a screen position, so it is asked before pos is turned into the layer's own
    // points.
    const bool over_layer = pos && layer_at(*pos) == layer;
    if (pos) pos = t.invert(*pos);  // the pointer in the layer's own points
    r.contains_pointer =
        pos && over_layer && r.interact_rect.is_positive() && r.interact_rect.contains(*pos);
    // During a drag the other widgets do not light up as the pointer crosses them.
    if (drag_id) {
      r.hovered = *drag_id == id;
    } else if (sense.interactive()) {
      // Where interactive widgets overlap, hover_id leaves just the top one hovered. When it is
      // empty, as for a widget that was not there in the pass before, its own rectangle decides.
      r.hovered = r.contains_pointer && (!hover_id || *hover_id == id);
    } else {
      // Widgets that take no input are not part of the hit test, so several of them can be hovered
      // at once.
      r.hovered = r.contains_pointer;
    }
    r.pressed = press_id[0] == id && input.pointer.is_down(PointerButton::primary);
    r.clicked_primary = clicked_id[0] == id;
    r.clicked_secondary = clicked_id[1] == id;
    r.clicked_middle = clicked_id[2] == id;
    r.click_count = r.clicked_primary ? primary_click_count : 0;
    r.press_started = press_started_id == id;
    r.long_touched = long_touched_id == id;
    r.drag_started = drag_started_id == id;
    r.dragged = drag_id == id;
    r.drag_stopped = drag_stopped_id == id;
    r.drag_button = drag_button;
    // The pointer moves in screen points and the widget lives in the layer's: in a layer scaled by
    // 2, a movement of 10 drags it by 5.
    if (r.dragged) r.drag_delta = input.pointer.delta * (1.0f / t.scale);
    if (r.hovered || r.pressed || r.dragged) r.interact_pointer_pos = pos;
    // Keyboard activation of the focused widget.
    if (r.has_focus && sense.click && !r.clicked_primary &&
        (input.consume_key(Modifiers::none(), Key::space) ||
         input.consume_key(Modifiers::none(), Key::enter))) {
      // Looks like a single primary click, so callers need no case of their own for keys;
      // key_activated tells the two apart.
      r.clicked_primary = true;
      r.key_activated = true;
      r.click_count = 1;
    }
    r.double_clicked = r.click_count == 2;
    r.triple_clicked = r.click_count == 3;
  }

  // Disabled and invisible widgets are recorded too, so that read_response finds them and focus
  // bookkeeping sees them as drawn. hit_test and the keyboard navigation skip them.
  const WidgetRecord rec{.id = id,
                         .layer = layer,
                         .rect = rect,
                         .interact_rect = r.interact_rect,
                         .sense = sense,
                         .enabled = enabled,
                         .visible = visible,
                         .hovered = r.hovered,
                         .pressed = r.pressed,
                         .has_focus = r.has_focus};
  // Set before the push, when size() is the position the record is about to take. If an id is used
  // twice in a pass both records stay, but the index leads to the later one.
  index[id] = widgets.size();
  widgets.push_back(rec);

  if (accessibility_on && visible) {
    AccessNode node;
    node.id = id;
    // Widgets of an area hang below the area's own node; everything else below the root.
    node.parent = layer == LayerId::background() || layer.id == id ? Id::from("root") : layer.id;
    // A widget whose id equals its layer's is the area itself. Its node hangs below the root and
    // becomes the parent of the area's other widgets.
    if (layer.id == id && layer != LayerId::background()) node.role = Role::window;
    node.bounds = rect;
    node.enabled = enabled;
    node.focused = r.has_focus;
    auto it = access_index.find(id);
    if (it != access_index.end()) {
      // A repeated id overwrites its node in place, so the tree holds one node per id.
      access_nodes[it->second] = node;
    } else {
      access_index[id] = access_nodes.size();
      access_nodes.push_back(node);
    }
  }
  return r;
}

// ---------------------------------------------------------------------------------------
// Context

Context::Context() : Context(ContextOptions{}) {}

Context::Context(ContextOptions options) : impl_(std::make_unique<ContextImpl>()) {
  // With one pass allowed, request_discard tests 0 + 1 < 1 and refuses, so no frame is built
  // twice.
  if (options.max_passes < 1) options.max_passes = 1;
  impl_->options = options;
  impl_->style = std::make_shared<const Style>();
  impl_->input.screen_rect = kDefaultScreen;
  // The default texture: texel (0, 0) white, so untextured shapes sample white.
  ColorImage white(1, 1, Color32::white());
  impl_->textures[kDefaultTexture.number] = {1, 1};
  // Waits in textures_delta until the first run hands it out with the frame's other texture
  // changes.
  impl_->textures_delta.set.push_back(
      {kDefaultTexture, ImageDelta{std::move(white),
                                   SampleOptions{TextureFilter::nearest, TextureFilter::nearest,
                                                 TextureWrap::clamp_to_edge, MipmapMode::none},
                                   std::nullopt}});
}

// The layouter and the repaint signal are shared and can outlive this context, so both are cut
// loose from it. set_waker takes the signal's lock and so waits for a waker that is running on
// another thread.
Context::~Context() {
  if (impl_->text_layouter) impl_->text_layouter->attach(nullptr);
  impl_->repaint_signal->set_waker({});
}

// Filled only when the keep_shapes option is on. The next run replaces the contents, so copy what
// has to last longer.
const std::vector<ClippedShape>& Context::last_shapes() const {
  return impl_->kept_shapes;
}

namespace {

// A pass run again sees no events: what they caused happened in the discarded pass.
void forget_pass_input(ContextImpl& m) {
  m.pass_has_input = false;
  m.input.events.clear();
  m.input.dropped_files.clear();
  m.input.pointer.moved = false;
  m.input.pointer.any_pressed = false;
  m.input.pointer.any_released = false;
  m.input.pointer.pressed_now = {};
  m.input.pointer.released_now = {};
  m.input.pointer.delta = {};
  m.input.scroll_delta = {};
  // Held ids and buttons stay, so a widget that is pressed or dragged still reports it in the
  // repeated pass; clicks and drag starts do not happen twice.
  m.clear_pass_events();
}

using LayerShapes = std::vector<std::pair<LayerId, std::vector<ClippedShape>*>>;

// Layers back to front: by order, then by stacking within the order.
LayerShapes layers_back_to_front(ContextImpl& m) {
  LayerShapes layers;
  // These pointers lead into m.shapes, so the result must be used up before run clears it.
  for (auto& [layer, list] : m.shapes) layers.push_back({layer, &list});
  // The same ranking as in layer_at. If the two differed, clicks would land on another layer than
  // the one seen on top.
  auto rank = [&](const LayerId& l) {
    const auto it = std::find(m.layer_stack.begin(), m.layer_stack.end(), l);
    return std::pair<int, long>(
        static_cast<int>(l.order),
        it == m.layer_stack.end() ? -1 : static_cast<long>(it - m.layer_stack.begin()));
  };
  std::sort(layers.begin(), layers.end(),
            [&](const auto& a, const auto& b) { return rank(a.first) < rank(b.first); });
  return layers;
}

// Layers are tessellated in order; a transformed layer's vertices and clip rectangles
// are moved onto the screen afterwards.
void tessellate_layers(ContextImpl& m, const LayerShapes& layers, FrameOutput& out) {
  // Gathers the shapes of neighbouring untransformed layers, so that they are tessellated in a
  // single call.
  std::vector<ClippedShape> run_of_layers;
  auto flush = [&] {
    if (run_of_layers.empty()) return;
    auto prims = tessellate_shapes(run_of_layers, m.input.pixels_per_point, m.options.tessellation);
    for (auto& p : prims) out.primitives.push_back(std::move(p));
    run_of_layers.clear();
  };
  for (auto& [layer, list] : layers) {
    const LayerTransform t = m.transform_of(layer);
    if (t.is_identity()) {
      for (auto& s : *list) run_of_layers.push_back(std::move(s));
      continue;
    }
    // What was gathered lies behind this layer and has to be put out first, or the back to front
    // order would break.
    flush();
    // Tessellated for the density it will have on screen: 2 pixels per point in a layer scaled by
    // 1.5 gives 3.
    auto prims =
        tessellate_shapes(*list, m.input.pixels_per_point * t.scale, m.options.tessellation);
    for (auto& p : prims) {
      p.clip_rect = t.apply(p.clip_rect);
      // The vertices are moved: no longer the retained ones.
      p.revision = 0;
      p.retained_vertices = p.retained_indices = 0;
      if (auto* mesh = std::get_if<Mesh>(&p.primitive))
        for (Vertex& v : mesh->vertices) v.pos = t.apply(v.pos);
      else if (auto* cb = std::get_if<PaintCallback>(&p.primitive))
        cb->rect = t.apply(cb->rect);
      out.primitives.push_back(std::move(p));
    }
  }
  flush();
}

// The frame's accessibility tree, when it is on; the nodes are cleared either way.
void hand_over_accessibility(ContextImpl& m, FrameOutput& out) {
  if (m.accessibility_on) {
    AccessTree tree;
    tree.root = Id::from("root");
    tree.focus = m.focused;
    // access_index stays filled while the nodes are moved out, because the parent check below
    // still looks ids up in it.
    tree.nodes = std::move(m.access_nodes);
    // A parent without a node of its own (a tooltip's area takes no input) is the root.
    for (auto& n : tree.nodes)
      if (!n.parent.is_null() && m.access_index.find(n.parent) == m.access_index.end())
        n.parent = tree.root;
    out.accessibility = std::move(tree);
  }
  m.access_nodes.clear();
  m.access_index.clear();
}

}  // namespace

// Runs one complete frame. Input is taken by value because begin_frame moves its lists out. An
// empty build function is allowed: the frame then still handles events and hands over texture
// changes.
FrameOutput Context::run(RawInput input, const std::function<void(Ui&)>& build) {
  ContextImpl& m = *impl_;
  (void)m.repaint_signal->take();  // this frame answers what was asked before it
  ++m.frame_nr;
  m.begin_frame(input);
  if (m.text_layouter) m.text_layouter->begin_frame(m.input.pixels_per_point);
  FrameOutput out;
  std::uint32_t passes = 0;
  // Ends because request_discard refuses in the last allowed pass. With max_passes at 2, pass 0
  // can be discarded, but in pass 1 the test 1 + 1 < 2 fails.
  for (m.pass_index = 0;; ++m.pass_index) {
    m.begin_pass();
    {
      const Rect screen = m.input.screen_rect;
      Ui root(*this, LayerId::background(), Id::from("root"), screen, screen, UiKind::root);
      if (build) build(root);
    }
    open_requested_context_menu(*this);
    // Read after the context menu call, so a discard requested there counts as well.
    const bool discard = m.discard_requested;
    m.end_pass();
    ++passes;
    if (!discard) break;
    forget_pass_input(m);
  }
  out.passes = passes;
  out.discard_reasons = std::move(m.discard_reasons);
  m.discard_reasons.clear();

  const LayerShapes layers = layers_back_to_front(m);
  // Has to come before tessellate_layers, which moves shapes out of these lists.
  m.kept_shapes.clear();
  if (m.options.keep_shapes)
    for (auto& [layer, list] : layers)
      m.kept_shapes.insert(m.kept_shapes.end(), list->begin(), list->end());
  tessellate_layers(m, layers, out);
  // Layers not drawn in the last pass leave the stacking; shown again, they come on top.
  std::erase_if(m.layer_stack, [&](const LayerId& l) {
    // end_pass has already moved the last pass's rectangles into prev_layer_rects, hence the look
    // there. A layer that painted nothing but recorded rectangles keeps its place. m.shapes must
    // not be cleared before this.
    return m.shapes.find(l) == m.shapes.end() &&
           m.prev_layer_rects.find(l) == m.prev_layer_rects.end();
  });
  m.shapes.clear();
  // An entry survives only if it was stamped with this frame's number, so what a frame did not use
  // is released at its end.
  std::erase_if(m.retained, [&](const auto& entry) { return entry.second.frame != m.frame_nr; });
  if (m.text_layouter) m.text_layouter->end_frame();
  out.textures = std::move(m.textures_delta);
  m.textures_delta = {};
  out.pixels_per_point = m.input.pixels_per_point;
  // Catches requests that arrived from other threads while the frame was being built. Held events
  // also need a frame right away, or the second click would wait for the next input.
  if (m.repaint_signal->take() || !m.deferred_events.empty()) m.platform.repaint_after = 0.0;
  out.platform = std::move(m.platform);
  m.platform = {};
  hand_over_accessibility(m, out);
  m.first_frame = false;
  return out;
}

std::uint64_t Context::cumulative_pass_nr() const {
  return impl_->pass_nr;
}
std::uint32_t Context::current_pass_index() const {
  return impl_->pass_index;
}
std::uint32_t Context::max_passes() const {
  return impl_->options.max_passes;
}

// Asks for the running pass to be thrown away and built again, and does nothing in the last
// allowed pass. Of several requests in one pass only the first reason is kept.
void Context::request_discard(std::string_view reason) {
  if (impl_->pass_index + 1 < impl_->options.max_passes) {
    if (!impl_->discard_requested) impl_->discard_reasons.emplace_back(reason);
    impl_->discard_requested = true;
  }
}
bool Context::will_discard() const {
  return impl_->discard_requested;
}
// False in a repeated pass even if the frame had input, because forget_pass_input clears it.
bool Context::pass_has_input() const {
  return impl_->pass_has_input;
}
// Writes plain state without a lock. Another thread asks through repaint_signal, which is made for
// that.
void Context::request_repaint() {
  impl_->platform.repaint_after = 0.0;
}
std::shared_ptr<RepaintSignal> Context::repaint_signal() const {
  return impl_->repaint_signal;
}

// The flag is set before the waker runs, so a loop woken by it finds the request. The waker is
// called with the mutex held and must not call request or set_waker on this signal, or it would
// deadlock.
void RepaintSignal::request() {
  pending_.store(true, std::memory_order_release);
  std::lock_guard<std::mutex> lock(mutex_);
  if (waker_) waker_();
}
// Reads and clears in one step, so a request from another thread cannot slip in between and be
// lost.
bool RepaintSignal::take() {
  return pending_.exchange(false, std::memory_order_acq_rel);
}
// Once this returns, the former waker is no longer running and will not be called again, so what
// it refers to may be destroyed.
void RepaintSignal::set_waker(std::function<void()> waker) {
  std::lock_guard<std::mutex> lock(mutex_);
  waker_ = std::move(waker);
}

void Context::request_repaint_after(double seconds) {
  // Written this way round so that NaN also becomes 0, along with negative values.
  if (!(seconds >= 0.0)) seconds = 0.0;
  impl_->platform.repaint_after = std::min(impl_->platform.repaint_after, seconds);
}

namespace {
// A movement kept in memory under the caller's id. A duration of 0 means the value is already at
// its target.
struct Animation {
  float from = 0.0f;
  float to = 0.0f;
  double start = 0.0;
  float seconds = 0.0f;
};
}  // namespace

float Context::animate_value(Id id, float target, float seconds) {
  // Not stored, since a NaN or an infinity would spoil the start value of later movements.
  if (!std::isfinite(target)) return target;
  const double now = impl_->input.time;
  auto& mem = impl_->memory;
  auto a = mem.read<Animation>(id);
  if (!a) {
    mem.write<Animation>(id, Animation{target, target, now, 0.0f});
    return target;
  }
  auto value_at = [now](const Animation& an) {
    if (!(an.seconds > 0.0f)) return an.to;
    const double t = std::clamp((now - an.start) / an.seconds, 0.0, 1.0);
    return static_cast<float>(an.from + (an.to - an.from) * t);
  };
  // A changed duration alone has no effect on a running movement; it is used when the target
  // changes.
  if (a->to != target) {
    a = Animation{value_at(*a), target, now,
                  std::isfinite(seconds) ? std::max(seconds, 0.0f) : 0.0f};
    mem.write<Animation>(id, *a);
  }
  const float v = value_at(*a);
  // Without this the movement would stand still until the next input brought a frame.
  if (v != a->to) request_repaint();
  return v;
}

float Context::animate_bool(Id id, bool on) {
  return animate_value(id, on ? 1.0f : 0.0f, impl_->style->animation_time);
}

Memory& Context::memory() {
  return impl_->memory;
}
const InputState& Context::input() const {
  return impl_->input;
}
InputState& Context::input_mut() {
  return impl_->input;
}
std::optional<Vec2> Context::pointer_hover_pos() const {
  return impl_->input.pointer.pos;
}
float Context::pixels_per_point() const {
  return impl_->input.pixels_per_point;
}
Rect Context::screen_rect() const {
  return impl_->input.screen_rect;
}

StylePtr Context::style() const {
  return impl_->style;
}
void Context::set_style(StylePtr style) {
  // Null is ignored because the style is dereferenced without a check elsewhere.
  if (style) impl_->style = std::move(style);
}
void Context::set_visuals(const Visuals& visuals) {
  // The style is shared and constant, so a changed copy replaces it. Whoever holds the earlier
  // pointer keeps seeing the earlier values.
  auto s = std::make_shared<Style>(*impl_->style);
  s->visuals = visuals;
  impl_->style = std::move(s);
}
SystemTheme Context::system_theme() const {
  return impl_->system_theme;
}
void Context::set_system_theme(SystemTheme theme) {
  impl_->system_theme = theme;
}

std::optional<Id> Context::focused() const {
  return impl_->focused;
}
void Context::mark_text_input(Id id) {
  impl_->text_input = id;
}
bool Context::text_input_focused() const {
  return impl_->focused.has_value() && impl_->focused == impl_->text_input;
}
bool Context::has_focus(Id id) const {
  return impl_->focused == id;
}
// Takes effect when the next pass begins. A later request in the same pass, including one made by
// the keyboard, replaces this one.
void Context::request_focus(Id id) {
  impl_->focus_request = id;
}
// The pending request is dropped too, or the next pass would give the focus straight back.
void Context::surrender_focus(Id id) {
  if (impl_->focused == id) impl_->focused.reset();
  if (impl_->focus_request == id) impl_->focus_request.reset();
}
void Context::clear_focus() {
  impl_->focused.reset();
  impl_->focus_request.reset();
}
// Ignored unless the widget has the focus at the time of the call, so a filter cannot be set up in
// advance.
void Context::set_focus_lock_filter(Id id, EventFilter filter) {
  if (impl_->focused == id) {
    impl_->focus_filter = filter;
    impl_->focus_filter_id = id;
  }
}
// Lasts for the current pass; begin_pass clears it.
void Context::cancel_directional_focus_move() {
  impl_->directional_move_cancelled = true;
}

std::optional<Id> Context::widget_under_pointer() const {
  return impl_->hover_id;
}

// During a pass this gives a copy of the widget's state in the pass before, and nothing if it was
// not recorded then.
std::optional<WidgetRecord> Context::read_response(Id id) const {
  auto it = impl_->prev_index.find(id);
  if (it == impl_->prev_index.end()) return std::nullopt;
  return impl_->prev_widgets[it->second];
}
// Corrects the record of a widget already added in this pass, for use by later hit tests. The
// response that interact returned keeps its old rectangles.
void Context::reposition_widget(Id id, Rect rect, Rect clip) {
  if (!rect.is_finite()) return;
  auto it = impl_->index.find(id);
  if (it == impl_->index.end()) return;
  WidgetRecord& w = impl_->widgets[it->second];
  w.rect = rect;
  w.interact_rect = rect.intersect(clip);
}

LayerId Context::layer_at(Vec2 pos) const {
  return impl_->layer_at(pos);
}
void Context::set_layer_transform(LayerId layer, LayerTransform transform) {
  // Positions are also mapped backwards through the transform, so a scale of zero, below zero or
  // NaN is refused and the former transform stays.
  if (!(transform.scale > 0.0f) || !std::isfinite(transform.scale) ||
      !transform.translation.is_finite())
    return;
  if (transform.is_identity())
    impl_->layer_transforms.erase(layer);
  else
    impl_->layer_transforms[layer] = transform;
}
LayerTransform Context::layer_transform(LayerId layer) const {
  return impl_->transform_of(layer);
}
void Context::set_zoom_factor(float zoom) {
  // Applied by the next begin_frame; the running frame keeps its scale.
  if (zoom > 0.0f && std::isfinite(zoom)) impl_->zoom = zoom;
}
float Context::zoom_factor() const {
  return impl_->zoom;
}

// Also enters a layer not listed yet. It rises only among layers of the same order, since the
// ranking compares order first.
void Context::move_to_top(LayerId layer) {
  auto& s = impl_->layer_stack;
  std::erase(s, layer);
  s.push_back(layer);
}

bool Context::is_popup_open(Id popup) {
  return impl_->popups().open == popup;
}
bool Context::any_popup_open() {
  return impl_->popups().open.has_value();
}
// One popup can be open at a time, so this replaces any other. The pass number is renewed only
// when the popup changes; opening the same one again leaves it alone.
void Context::open_popup(Id popup) {
  auto& p = impl_->popups();
  if (p.open != popup) p.last_shown_pass = impl_->pass_nr;
  p.open = popup;
}
void Context::close_popup() {
  impl_->popups().open.reset();
}
// Does nothing if another popup has taken its place, so a stale caller cannot close that one.
void Context::close_popup(Id popup) {
  auto& p = impl_->popups();
  if (p.open == popup) p.open.reset();
}
void Context::toggle_popup(Id popup) {
  if (is_popup_open(popup))
    close_popup(popup);
  else
    open_popup(popup);
}
std::optional<std::uint64_t> Context::popup_last_shown_pass() {
  auto& p = impl_->popups();
  if (!p.open) return std::nullopt;
  return p.last_shown_pass;
}

std::optional<TextureId> Context::load_texture(ColorImage image, SampleOptions options) {
  if (!image.is_well_formed()) return std::nullopt;
  // Numbers only count up, so the id of a freed texture is not handed out again.
  const TextureId id{TextureKind::managed, impl_->next_texture++};
  impl_->textures[id.number] = {image.width, image.height};
  impl_->textures_delta.set.push_back({id, ImageDelta{std::move(image), options, std::nullopt}});
  return id;
}

// Replaces a texture, or a part of it when delta.pos is set. A part has to fit the recorded size:
// 8 texels wide at x = 60 in a texture 64 wide ends at 68 and is refused. A full replacement may
// change the size, which later parts are then checked against.
bool Context::set_texture(TextureId id, ImageDelta delta) {
  if (id.kind != TextureKind::managed || !delta.image.is_well_formed()) return false;
  auto it = impl_->textures.find(id.number);
  if (it == impl_->textures.end()) return false;
  if (delta.pos) {
    const std::uint64_t x = delta.pos->first, y = delta.pos->second;
    if (x + delta.image.width > it->second.width || y + delta.image.height > it->second.height)
      return false;
  } else {
    it->second = {delta.image.width, delta.image.height};
  }
  impl_->textures_delta.set.push_back({id, std::move(delta)});
  return true;
}

void Context::free_texture(TextureId id) {
  if (id.kind != TextureKind::managed) return;
  // Freeing an id twice, or one that is unknown, stops here, so the host is told once.
  if (impl_->textures.erase(id.number) == 0) return;
  impl_->textures_delta.free.push_back(id);
}

void Context::set_text_layouter(std::shared_ptr<TextLayouter> layouter) {
  // Setting the same layouter again must not detach and attach it.
  if (impl_->text_layouter == layouter) return;
  if (impl_->text_layouter) impl_->text_layouter->attach(nullptr);
  impl_->text_layouter = std::move(layouter);
  if (impl_->text_layouter) impl_->text_layouter->attach(this);
}
const std::shared_ptr<TextLayouter>& Context::text_layouter() const {
  return impl_->text_layouter;
}
// Gives a usable galley even without a layouter or when it returns null: the text with zero width
// and the font size as height, or 0 if that size is not a positive finite number.
GalleyPtr Context::layout_text(std::string_view text, const FontId& font, Color32 color,
                               float wrap_width) {
  if (impl_->text_layouter) {
    if (auto g = impl_->text_layouter->layout(text, font, color, wrap_width)) return g;
  }
  auto g = std::make_shared<Galley>();
  g->text = std::string(text);
  g->size = {0.0f, std::isfinite(font.size) && font.size > 0.0f ? font.size : 0.0f};
  return g;
}
// Without a layouter, a job that allows no rows gets an empty text and is marked as elided.
ElidedText Context::layout_job(const LayoutJob& job) {
  if (impl_->text_layouter) return ui::layout_job(*impl_->text_layouter, job);
  return {layout_text(job.max_rows == 0 ? std::string_view{} : std::string_view(job.text), job.font,
                      job.color, job.wrap_width),
          job.max_rows == 0};
}
bool Context::has_font_family(std::string_view family) const {
  return impl_->text_layouter && impl_->text_layouter->has_family(family);
}
float Context::row_height(const FontId& font) {
  if (impl_->text_layouter) return impl_->text_layouter->row_height(font);
  return font.size;
}

void Context::enable_accessibility(bool on) {
  impl_->accessibility_on = on;
}
bool Context::accessibility_active() const {
  return impl_->accessibility_on;
}
// Null when accessibility is off or the id has no node yet in this pass. The pointer leads into a
// growing vector, so use it before the next widget is added.
AccessNode* Context::access_node(Id id) {
  auto it = impl_->access_index.find(id);
  return it == impl_->access_index.end() ? nullptr : &impl_->access_nodes[it->second];
}

// begin_pass restores the default icon, so a widget has to set its icon again in each pass.
void Context::set_cursor_icon(CursorIcon icon) {
  impl_->platform.cursor_icon = icon;
}
void Context::copy_text(std::string text) {
  impl_->platform.copied_text = std::move(text);
}
void Context::open_url(std::string url) {
  impl_->platform.open_urls.push_back(OpenUrl{std::move(url), false});
}
void Context::scroll_to_rect(Rect rect) {
  // One target per pass: a later call replaces it, whereas scroll_contents_by adds its shifts up.
  if (rect.is_finite()) impl_->scroll_target = rect;
}

void Context::scroll_contents_by(Vec2 delta) {
  if (std::isfinite(delta.x) && std::isfinite(delta.y)) impl_->scroll_shift += delta;
}
void Context::set_ime_rect(Rect rect) {
  impl_->platform.ime_rect = rect;
}
void Context::send_command(WindowCommand command) {
  impl_->platform.commands.push_back(command);
}

void Context::add_window_drag_area(Rect rect) {
  // The zones are not cleared between the passes of a frame, so an equal rectangle can already be
  // there.
  std::vector<Rect>& drag = impl_->platform.window_zones.drag;
  // Every pass of a frame records its row again.
  if (rect.is_positive() && std::ranges::find(drag, rect) == drag.end()) drag.push_back(rect);
}

void Context::set_window_resize_edges(float corner, float edge, std::optional<Rect> keep_out) {
  WindowZones& z = impl_->platform.window_zones;
  z.resize_edges = true;
  z.corner = corner;
  z.edge = edge;
  z.keep_out = keep_out;
}

}  // namespace ui
