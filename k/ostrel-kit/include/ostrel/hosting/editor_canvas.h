#pragma once
// One editor frame drawn on the CPU: the toolkit runs the frame, and what it drew is
// rasterized over an opaque background into a reused buffer of 32-bit pixels (rows top
// to bottom, blue in the lowest byte). Every editor runner draws through it, the
// frame-surface loop as well as a child window's timer tick; the rasterizer uses no
// extra worker threads (the drawing thread paints alone).

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>

#include "ui/context.h"
#include "ui/input.h"
#include "ui/platform_output.h"

namespace ostrel {

class EditorCanvas {
 public:
  EditorCanvas();
  ~EditorCanvas();
  EditorCanvas(EditorCanvas&&) noexcept;
  EditorCanvas& operator=(EditorCanvas&&) noexcept;

  // Runs one toolkit frame with `raw` (whose pixels_per_point is the scale) and `update`,
  // then paints it into width x height pixels; sides are raised to at least 1. The
  // frame's output is answered for its platform requests (links, cursor, repaint).
  // [ui thread]
  ui::FrameOutput draw(ui::Context& ctx, ui::RawInput raw, std::uint32_t width,
                       std::uint32_t height, const std::function<void(ui::Ui&)>& update);
  // The last painted frame: width x height pixels of the last draw.
  std::span<const std::uint32_t> pixels() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// now + the toolkit's repaint delay in seconds; none for "no repaint" (infinite) and for
// delays the clock cannot add without overflowing. [any thread]
std::optional<std::chrono::steady_clock::time_point> repaint_deadline(
    std::chrono::steady_clock::time_point now, double seconds);

}  // namespace ostrel
