#pragma once
// What a frame asks of the window layer besides drawing.

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "ui/accessibility.h"
#include "ui/frame_output.h"
#include "ui/geometry.h"
#include "ui/window_zones.h"

namespace ui {

enum class CursorIcon : std::uint8_t {
  default_,
  none,
  pointing_hand,
  text,
  crosshair,
  move,
  grab,
  grabbing,
  not_allowed,
  wait,
  resize_horizontal,
  resize_vertical,
  resize_nw_se,
  resize_ne_sw,
  zoom_in,
  zoom_out,
};
inline constexpr int kCursorIconCount = static_cast<int>(CursorIcon::zoom_out) + 1;

enum class WindowCommand : std::uint8_t { close, minimize, maximize, restore, start_drag, focus };

struct OpenUrl {
  std::string url;
  bool new_tab = false;
};

struct PlatformOutput {
  CursorIcon cursor_icon = CursorIcon::default_;
  std::optional<std::string> copied_text;
  // Every link the frame asked to open, in the order asked.
  std::vector<OpenUrl> open_urls;
  std::vector<WindowCommand> commands;
  // Where the input method should show its candidates (points), while a text
  // field has focus.
  std::optional<Rect> ime_rect;
  // The drag and resize zones of a window without system decoration.
  WindowZones window_zones;
  // Seconds until the window should run the next frame even without input:
  // 0 = as soon as possible, infinity = only on input.
  double repaint_after = std::numeric_limits<double>::infinity();
};

struct FrameOutput {
  std::vector<ClippedPrimitive> primitives;
  TexturesDelta textures;
  float pixels_per_point = 1.0f;
  PlatformOutput platform;
  std::optional<AccessTree> accessibility;   // present when switched on
  std::uint32_t passes = 0;                  // passes run for this frame
  std::vector<std::string> discard_reasons;  // why passes were run again
};

}  // namespace ui
