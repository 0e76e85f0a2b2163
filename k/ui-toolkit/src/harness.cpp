/*
 * Drives a Context with scripted input, frame by frame. The input calls only queue events; step()
 * hands the queue to one frame, moves the clock on and keeps the output, which the query methods
 * then read. Pointers they return lead into output_, so they must not be kept across the next
 * step().
 */
#include "ui/harness.h"

namespace ui {

Harness::Harness(Vec2 screen_size, ContextOptions options) : ctx_(options), screen_(screen_size) {}

void Harness::move_to(Vec2 pos) {
  pointer_ = pos;
  events_.push_back(Event::pointer_moved(pos));
}
// Happens where move_to() last put the pointer; before any move, or after pointer_gone(), a
// default Vec2 stands in.
void Harness::press(PointerButton b) {
  events_.push_back(Event::pointer_button(pointer_.value_or(Vec2{}), b, true, modifiers_));
}
void Harness::release(PointerButton b) {
  events_.push_back(Event::pointer_button(pointer_.value_or(Vec2{}), b, false, modifiers_));
}
void Harness::touch_down() {
  Event e =
      Event::pointer_button(pointer_.value_or(Vec2{}), PointerButton::primary, true, modifiers_);
  e.touch = true;
  events_.push_back(std::move(e));
}
void Harness::touch_up() {
  Event e =
      Event::pointer_button(pointer_.value_or(Vec2{}), PointerButton::primary, false, modifiers_);
  e.touch = true;
  events_.push_back(std::move(e));
}
// All three events are queued for the same step().
void Harness::click_at(Vec2 pos, PointerButton b) {
  move_to(pos);
  press(b);
  release(b);
}
void Harness::pointer_gone() {
  pointer_.reset();
  events_.push_back(Event::of(EventKind::pointer_gone));
}
// Carries the modifiers passed in, not modifiers_ as the button and wheel events do.
void Harness::key_down(Key k, Modifiers m) {
  events_.push_back(Event::key_event(k, true, m));
}
void Harness::key_up(Key k, Modifiers m) {
  events_.push_back(Event::key_event(k, false, m));
}
void Harness::key_press(Key k, Modifiers m) {
  key_down(k, m);
  key_up(k, m);
}
void Harness::type_text(std::string text) {
  events_.push_back(Event::text_event(std::move(text)));
}
void Harness::wheel(Vec2 delta, WheelUnit unit) {
  Event e = Event::of(EventKind::wheel);
  e.delta = delta;
  e.wheel_unit = unit;
  e.modifiers = modifiers_;
  events_.push_back(std::move(e));
}

void Harness::zoom(float factor, Vec2 centre) {
  events_.push_back(Event::zoom_event(factor, centre));
}

const FrameOutput& Harness::step(const std::function<void(Ui&)>& build) {
  // The first frame runs at the starting time, and each later one frame_step_ after the one
  // before.
  if (frames_ > 0) time_ += frame_step_;
  RawInput in;
  in.time = time_;
  in.screen_rect = Rect{{0.0f, 0.0f}, screen_};
  in.pixels_per_point = ppp_;
  in.modifiers = modifiers_;
  in.events = std::move(events_);
  // A moved-from vector has unspecified contents, so it is emptied before new events are queued.
  events_.clear();
  // Hovered files are copied and stay for later frames, whereas dropped files are handed over
  // once.
  in.hovered_files = hovered_files_;
  in.dropped_files = std::move(dropped_files_);
  dropped_files_.clear();
  output_ = ctx_.run(std::move(in), build);
  ++frames_;
  return output_;
}

// Events already queued all go to the first of these frames; a count of zero runs none and returns
// the previous output.
const FrameOutput& Harness::run_frames(int count, const std::function<void(Ui&)>& build) {
  for (int i = 0; i < count; ++i) step(build);
  return output_;
}

const AccessNode* Harness::access_node(Id id) const {
  return output_.accessibility ? output_.accessibility->find(id) : nullptr;
}

// When several nodes share the label, the first in node order wins.
const AccessNode* Harness::access_node_by_label(std::string_view label) const {
  if (!output_.accessibility) return nullptr;
  for (const auto& n : output_.accessibility->nodes)
    if (n.label && *n.label == label) return &n;
  return nullptr;
}

// Primitives that hold something other than a Mesh are skipped, so the two counts below leave them
// out too.
std::vector<const Mesh*> Harness::meshes() const {
  std::vector<const Mesh*> out;
  for (const auto& p : output_.primitives)
    if (auto* m = std::get_if<Mesh>(&p.primitive)) out.push_back(m);
  return out;
}

std::size_t Harness::vertex_count() const {
  std::size_t n = 0;
  for (const Mesh* m : meshes()) n += m->vertices.size();
  return n;
}

std::size_t Harness::triangle_count() const {
  std::size_t n = 0;
  for (const Mesh* m : meshes()) n += m->indices.size() / 3;
  return n;
}

}  // namespace ui
