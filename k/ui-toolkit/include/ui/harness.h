#pragma once
// A headless driver for tests: scripted input frames with an injected clock, and
// inspection of what the frames produced (widget records, memory, focus, the
// accessibility tree and the tessellated primitives).
//
// [ui thread] (the test's thread)
//
//   ui::Harness h;
//   h.click_at({20, 10});
//   h.step([&](ui::Ui& ui) { clicked = ui::button(ui, "OK").clicked(); });
//
// Events queued between steps go into the next frame. The clock only moves by
// `advance` and by the per-frame step (default 1/60 s, added before each frame).

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/context.h"
#include "ui/ui.h"

namespace ui {

class Harness {
 public:
  explicit Harness(Vec2 screen_size = {800.0f, 600.0f}, ContextOptions options = {});

  Context& ctx() { return ctx_; }
  double time() const { return time_; }
  void advance(double seconds) { time_ += seconds; }
  void set_frame_step(double seconds) { frame_step_ = seconds; }
  void set_pixels_per_point(float ppp) { ppp_ = ppp; }
  void set_screen_size(Vec2 size) { screen_ = size; }
  void set_modifiers(Modifiers m) { modifiers_ = m; }

  // ---- input for the next frame ----
  void push(Event e) { events_.push_back(std::move(e)); }
  void move_to(Vec2 pos);
  void press(PointerButton b = PointerButton::primary);
  void release(PointerButton b = PointerButton::primary);
  void touch_down();  // a finger on the screen where the pointer is: a primary press
  void touch_up();
  void click_at(Vec2 pos, PointerButton b = PointerButton::primary);
  void pointer_gone();
  void key_down(Key k, Modifiers m = {});
  void key_up(Key k, Modifiers m = {});
  void key_press(Key k, Modifiers m = {});  // down and up
  void type_text(std::string text);
  void wheel(Vec2 delta, WheelUnit unit = WheelUnit::line);
  void zoom(float factor, Vec2 centre);  // a pinch gesture step
  // Files being dragged over the window, reported with every frame until changed (empty:
  // none), as a window layer reports a drag in progress.
  void set_hovered_files(std::vector<std::string> paths) { hovered_files_ = std::move(paths); }
  // Files dropped on the window in the next frame only.
  void drop_files(std::vector<std::string> paths) { dropped_files_ = std::move(paths); }
  std::optional<Vec2> pointer() const { return pointer_; }

  // ---- frames ----
  const FrameOutput& step(const std::function<void(Ui&)>& build);
  const FrameOutput& run_frames(int count, const std::function<void(Ui&)>& build);
  const FrameOutput& output() const { return output_; }
  std::uint64_t frames() const { return frames_; }

  // ---- inspection (of the last pass) ----
  std::optional<WidgetRecord> widget(Id id) const { return ctx_.read_response(id); }
  std::optional<Id> focused() const { return ctx_.focused(); }
  const AccessNode* access_node(Id id) const;
  const AccessNode* access_node_by_label(std::string_view label) const;  // the first one
  std::vector<const Mesh*> meshes() const;
  std::size_t vertex_count() const;
  std::size_t triangle_count() const;

 private:
  Context ctx_;
  double time_ = 0.0;
  double frame_step_ = 1.0 / 60.0;
  float ppp_ = 1.0f;
  Vec2 screen_;
  Modifiers modifiers_;
  std::optional<Vec2> pointer_;
  std::vector<Event> events_;
  std::vector<std::string> hovered_files_;
  std::vector<std::string> dropped_files_;
  FrameOutput output_;
  std::uint64_t frames_ = 0;
};

}  // namespace ui
