#pragma once
// Containers: a frame (fill, stroke, shadow and margin around contents) and a scroll
// area (a clipped view of contents larger than it, scrolled by the wheel or its bar).
//
// [ui thread]

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "ui/ui.h"

namespace ui {

struct Frame {
  Margin inner_margin;
  Color32 fill;
  Stroke stroke;
  CornerRadius corner_radius;
  Shadow shadow;

  static Frame none() { return {}; }
  static Frame popup(const Style& style);  // menus, popups and tooltips
  static Frame window(const Style& style);
  static Frame group(const Style& style);  // a subtle outline

  // Lays `add` out inside the margin, then draws the frame beneath it at the size the
  // contents took. The response covers the whole frame.
  Response show(Ui& ui, const std::function<void(Ui&)>& add) const;
};

enum class PanelSide : std::uint8_t { left, right, top, bottom };

// A panel along one edge of what earlier panels left of the screen, on the background
// layer. Its thickness is the larger of `default_size` and what its contents take,
// or exactly `exact_size` when one is set (contents that need more spill over).
class Panel {
 public:
  Panel(PanelSide side, Id id) : side_(side), id_(id) {}
  Panel& default_size(float s) {
    default_size_ = s;
    return *this;
  }
  Panel& exact_size(float s) {
    exact_size_ = s;
    return *this;
  }
  Panel& frame(Frame f) {
    frame_ = f;
    return *this;
  }
  Response show(Context& ctx, const std::function<void(Ui&)>& add) const;

 private:
  PanelSide side_;
  Id id_;
  float default_size_ = 0.0f;
  std::optional<float> exact_size_;
  std::optional<Frame> frame_;
};

// The rest of the screen after this pass's panels so far.
Rect available_rect(const Context& ctx);
// Fills what the panels left.
Response central_panel(Context& ctx, const std::function<void(Ui&)>& add,
                       std::optional<Frame> frame = std::nullopt);

// What a scroll area remembers between passes.
struct ScrollState {
  Vec2 offset;        // points scrolled from the top-left of the contents
  Vec2 content_size;  // measured in the previous pass
};

struct ScrollAreaOutput {
  Id id;
  Rect inner_rect;  // the visible viewport
  Vec2 content_size;
  Vec2 offset;
};

class ScrollArea {
 public:
  static ScrollArea vertical() { return ScrollArea(false, true); }
  static ScrollArea horizontal() { return ScrollArea(true, false); }
  static ScrollArea both() { return ScrollArea(true, true); }
  ScrollArea& id_salt(std::string_view salt) {
    salt_ = salt;
    return *this;
  }
  ScrollArea& max_height(float h) {
    max_height_ = h;
    return *this;
  }
  ScrollArea& max_width(float w) {
    max_width_ = w;
    return *this;
  }
  // Shows this offset in this frame (clamped to the contents); the wheel then leaves the
  // area alone, for views that follow something themselves (a playhead). Its bars still
  // move it in frames without an offset.
  ScrollArea& scroll_offset(Vec2 o) {
    offset_ = o;
    return *this;
  }
  // Off: the wheel never scrolls the area (it goes to the areas around it).
  ScrollArea& wheel_scrolling(bool on) {
    wheel_ = on;
    return *this;
  }
  // While Shift is held, the wheel's vertical movement scrolls a horizontal area
  // sideways (without Shift it stays for the areas around it, as in any horizontal area).
  ScrollArea& shift_wheel_horizontal(bool on) {
    shift_wheel_ = on;
    return *this;
  }
  // Off: the area takes all the room it may instead of shrinking to its contents.
  ScrollArea& auto_shrink(bool on) {
    auto_shrink_ = on;
    return *this;
  }

  ScrollAreaOutput show(Ui& ui, const std::function<void(Ui&)>& add) const;

 private:
  ScrollArea(bool h, bool v) : horizontal_(h), vertical_(v) {}
  bool horizontal_;
  bool vertical_;
  std::string_view salt_ = "scroll_area";
  float max_height_ = 1e30f;
  float max_width_ = 1e30f;
  std::optional<Vec2> offset_;
  bool wheel_ = true;
  bool shift_wheel_ = false;
  bool auto_shrink_ = true;
};

}  // namespace ui
