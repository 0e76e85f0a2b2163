#pragma once
// The toolkit's harness drawing with the kit's real fonts at a pixel scale, keeping every
// texture it sent, so that any of its frames can be rendered through a fresh rasterizer
// (which needs the white texel of the first frame and every glyph patch since).

#include <functional>
#include <utility>
#include <vector>

#include "support/frame_pixels.h"
#include "ui/harness.h"

namespace ostrel::testing {

class RenderedFrames {
 public:
  RenderedFrames(ui::Vec2 screen, float pixels_per_point, ui::ContextOptions options = {});

  ui::Harness& h() { return h_; }
  const ui::FrameOutput& step(const std::function<void(ui::Ui&)>& build);
  // `out` over an opaque `background`, `size` points at the harness's scale.
  FramePixels render(ui::FrameOutput out, ui::Vec2 size, ui::Color32 background) const;

 private:
  ui::Harness h_;
  float pixels_per_point_;
  std::vector<std::pair<ui::TextureId, ui::ImageDelta>> textures_;
};

}  // namespace ostrel::testing
