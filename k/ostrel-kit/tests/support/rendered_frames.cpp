/*
 * Collects the texture changes of every step, in order, and hands the whole list to the rasterizer
 * whenever a frame is rendered. Frames must therefore be run through `step`; one stepped directly
 * on the harness would leave its textures out.
 */
#include "support/rendered_frames.h"

#include <memory>

#include "ostrel/fonts/fonts.h"
#include "ui/text_engine.h"

namespace ostrel::testing {

RenderedFrames::RenderedFrames(ui::Vec2 screen, float pixels_per_point, ui::ContextOptions options)
    : h_(screen, options), pixels_per_point_(pixels_per_point) {
  h_.ctx().set_text_layouter(std::make_shared<ui::TextEngine>());
  register_fonts(h_.ctx());
  h_.set_pixels_per_point(pixels_per_point);
}

const ui::FrameOutput& RenderedFrames::step(const std::function<void(ui::Ui&)>& build) {
  const ui::FrameOutput& out = h_.step(build);
  textures_.insert(textures_.end(), out.textures.set.begin(), out.textures.set.end());
  return out;
}

FramePixels RenderedFrames::render(ui::FrameOutput out, ui::Vec2 size,
                                   ui::Color32 background) const {
  // `out` is taken by value, so replacing its list leaves the caller's frame unchanged.
  out.textures.set = textures_;
  return render_frame_pixels(out, static_cast<std::uint32_t>(size.x * pixels_per_point_),
                             static_cast<std::uint32_t>(size.y * pixels_per_point_), background);
}

}  // namespace ostrel::testing
