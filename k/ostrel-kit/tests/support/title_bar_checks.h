#pragma once
// Checks of a window title bar drawn with the kit's show_window_title_bar, for the kit's
// own tests and for the product editors that use the bar: its band in a rendered frame,
// and what its row and window buttons do under a scripted pointer.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "ostrel/shell/title_bar.h"
#include "ostrel/shell/window_controls.h"
#include "support/frame_pixels.h"
#include "ui/frame_output.h"
#include "ui/harness.h"

namespace ostrel::testing {

// A window owner that counts the moves and resizes a bar asks of it.
struct CountingWindowHost final : WindowHost {
  int drags = 0;
  std::vector<ResizeDirection> resizes;
  void begin_drag() override { ++drags; }
  void begin_resize(ResizeDirection direction) override { resizes.push_back(direction); }
};

// How many pixels of `rect` (in pixels) differ from `ground` by more than `threshold`,
// summed over red, green and blue: ink of text or shapes over a plain fill.
inline std::size_t inked_pixels(const FramePixels& px, ui::Rect rect, ui::Color32 ground,
                                int threshold = 60) {
  std::size_t n = 0;
  // Clamped as floats first: a cast of a value beyond the integer's range is undefined.
  const auto clamp = [](float v, std::uint32_t end) {
    return static_cast<std::uint32_t>(std::clamp(v, 0.0f, static_cast<float>(end)));
  };
  const std::uint32_t x0 = clamp(rect.min.x, px.width), x1 = clamp(rect.max.x, px.width);
  const std::uint32_t y0 = clamp(rect.min.y, px.height), y1 = clamp(rect.max.y, px.height);
  for (std::uint32_t y = y0; y < y1; ++y)
    for (std::uint32_t x = x0; x < x1; ++x) {
      const auto p = px.at(x, y);
      const int d = std::abs(int(p[0]) - int(ground.r)) + std::abs(int(p[1]) - int(ground.g)) +
                    std::abs(int(p[2]) - int(ground.b));
      n += d > threshold;
    }
  return n;
}

// The kit bar's band in column `x` (in points, a column the bar's content leaves free)
// of a frame rendered at `pixels_per_point` with the bar's top at `top`: `surface` from
// the bar's top to above its last row (the faint highlight at its top allowed), and
// that last row, kTitleBarHeight points down, the `border` line.
inline ::testing::AssertionResult kit_title_bar_band(const FramePixels& px, float x,
                                                     ui::Color32 surface, ui::Color32 border,
                                                     float top = 0.0f,
                                                     float pixels_per_point = 1.0f) {
  const auto near = [](std::array<std::uint8_t, 4> p, ui::Color32 c, int tolerance) {
    return std::abs(int(p[0]) - int(c.r)) <= tolerance &&
           std::abs(int(p[1]) - int(c.g)) <= tolerance &&
           std::abs(int(p[2]) - int(c.b)) <= tolerance;
  };
  const auto column = static_cast<std::uint32_t>(x * pixels_per_point);
  const auto first = static_cast<std::uint32_t>(top * pixels_per_point);
  const auto line = static_cast<std::uint32_t>((top + kTitleBarHeight) * pixels_per_point) - 1;
  if (column >= px.width || line >= px.height)
    return ::testing::AssertionFailure() << "the frame is too small for the bar";
  const auto show = [&](std::uint32_t y) {
    const auto p = px.at(column, y);
    return ::testing::Message() << " at (" << column << ", " << y << "): " << int(p[0]) << ","
                                << int(p[1]) << "," << int(p[2]);
  };
  // The highlight is a 1-point line centred one point down, over the bar's first two
  // points.
  const auto highlight_end = static_cast<std::uint32_t>((top + 2.0f) * pixels_per_point);
  for (std::uint32_t y = first; y < line; ++y)
    if (!near(px.at(column, y), surface, y < highlight_end ? 12 : 2))
      return ::testing::AssertionFailure() << "not the bar's surface" << show(y);
  if (!near(px.at(column, line), border, 2))
    return ::testing::AssertionFailure() << "no border line at the bar's bottom" << show(line);
  return ::testing::AssertionSuccess();
}

// What a bar's row did under the pointer.
struct TitleRowGestures {
  std::vector<ui::WindowCommand> double_click;  // the window commands of a double click
  int drags = 0;                                // moves begun through the host by a drag
};

// Double-clicks at `free` (a point of the bar's row that no widget of the content
// covers), then drags 30 points right from it with the primary button, running `frame`
// after every step. The host is the one the bar was given.
inline TitleRowGestures drive_title_row(ui::Harness& h, ui::Vec2 free,
                                        const CountingWindowHost& host,
                                        const std::function<const ui::FrameOutput&()>& frame) {
  TitleRowGestures g;
  h.click_at(free);
  frame();
  h.click_at(free);
  g.double_click = frame().platform.commands;
  const int before = host.drags;
  h.move_to(free);
  h.press();
  frame();
  h.move_to({free.x + 30.0f, free.y});
  frame();
  h.release();
  frame();
  g.drags = host.drags - before;
  return g;
}

// Clicks the centre of the window button labelled `label` in the last frame's
// accessibility tree and runs `frame`: that frame's window commands, or nothing when
// there is no such button.
inline std::optional<std::vector<ui::WindowCommand>> click_window_button(
    ui::Harness& h, std::string_view label, const std::function<const ui::FrameOutput&()>& frame) {
  const ui::AccessNode* button = h.access_node_by_label(label);
  if (button == nullptr) return std::nullopt;
  h.click_at(button->bounds.center());
  return frame().platform.commands;
}

}  // namespace ostrel::testing
