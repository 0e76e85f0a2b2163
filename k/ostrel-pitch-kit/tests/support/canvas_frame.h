#pragma once
// The canvas tests' frame runner: the toolkit's headless harness under the kit theme
// (dark or light), with DejaVu Sans Mono under every font family so text widths are
// exact, the painter's shapes kept before tessellation, and `probe` rendering the frame
// through the rasterizer for the few pixel checks.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ostrel/theme/theme.h"
#include "support/frame_pixels.h"
#include "ui/harness.h"
#include "ui/shapes.h"
#include "ui/ui.h"

namespace ostrel::pitch::testing {

class CanvasFrame {
 public:
  explicit CanvasFrame(ui::Vec2 screen = {800.0f, 500.0f}, bool dark = true);

  void set_dark(bool dark);
  Theme theme();
  const ui::FrameOutput& step(const std::function<void(ui::Ui&)>& build);

  const std::vector<ui::ClippedShape>& shapes() { return h.ctx().last_shapes(); }
  template <class S>
  std::vector<S> shapes_of() {
    std::vector<S> out;
    for (const auto& c : shapes())
      if (const auto* s = std::get_if<S>(&c.shape)) out.push_back(*s);
    return out;
  }
  // The texts painted, in painting order.
  std::vector<std::string> strings();
  ui::CursorIcon cursor() const { return h.output().platform.cursor_icon; }

  ostrel::testing::FramePixels probe();
  // Writes the last frame into the build tree's picture folder.
  void save(const std::string& name);

  ui::Harness h;

 private:
  ThemeSettings settings_;
  ui::Vec2 screen_;
  // Every texture upload so far: a frame after the first carries only patches, and the
  // rasterizer starts from nothing each time it is asked.
  ui::TexturesDelta uploads_;
};

}  // namespace ostrel::pitch::testing
