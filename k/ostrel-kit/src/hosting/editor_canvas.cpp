/*
 * Runs one UI frame and rasterizes it on the CPU into a pixel buffer kept between frames. The draw
 * call lets the toolkit run the update callback first, then renders the resulting primitives
 * inside a task arena, and the buffer can be read until the next draw. A separate helper turns the
 * frame's relative repaint delay into a point in time.
 */
#include "ostrel/hosting/editor_canvas.h"

#include <tbb/task_arena.h>

#include <algorithm>
#include <vector>

#include "raster/pipeline.h"

namespace ostrel {

struct EditorCanvas::Impl {
  raster::Pipeline pipeline{/*bgra=*/true};
  std::vector<std::uint32_t> pixels;
  tbb::task_arena arena{1};
};

EditorCanvas::EditorCanvas() : impl_(std::make_unique<Impl>()) {}
EditorCanvas::~EditorCanvas() = default;
EditorCanvas::EditorCanvas(EditorCanvas&&) noexcept = default;
EditorCanvas& EditorCanvas::operator=(EditorCanvas&&) noexcept = default;

ui::FrameOutput EditorCanvas::draw(ui::Context& ctx, ui::RawInput raw, std::uint32_t width,
                                   std::uint32_t height,
                                   const std::function<void(ui::Ui&)>& update) {
  width = std::max<std::uint32_t>(width, 1);
  height = std::max<std::uint32_t>(height, 1);
  // Read before `raw` is moved into the run; it is the fallback when the output carries no
  // positive scale.
  const float scale = raw.pixels_per_point;
  ui::FrameOutput out = ctx.run(std::move(raw), update);
  // The rasterizer composites onto the buffer: every frame starts from an opaque
  // background, so no earlier frame shows through.
  const float ppp = out.pixels_per_point > 0.0f ? out.pixels_per_point : scale;
  // At the front of the list, so it is painted beneath everything else.
  out.primitives.insert(
      out.primitives.begin(),
      raster::background_primitive(ctx.screen_rect(), ctx.style()->visuals.panel_fill));
  impl_->pixels.resize(std::size_t{width} * height, 0);
  const raster::SurfaceBuffer surface(
      std::span<raster::Pixel>(reinterpret_cast<raster::Pixel*>(impl_->pixels.data()),
                               impl_->pixels.size()),
      width, height);
  impl_->arena.execute(
      [&] { raster::render_frame(impl_->pipeline, surface, out.primitives, out.textures, ppp); });
  return out;
}

// The span is empty before the first draw, and a later draw that resizes the buffer can leave it
// dangling.
std::span<const std::uint32_t> EditorCanvas::pixels() const {
  return impl_->pixels;
}

std::optional<std::chrono::steady_clock::time_point> repaint_deadline(
    std::chrono::steady_clock::time_point now, double seconds) {
  using Clock = std::chrono::steady_clock;
  // Written as a negation so that NaN, like infinity, means no deadline. Below 1e9 seconds the
  // delay is under 1e18 ns, which fits 64 bits.
  if (!(seconds < 1e9)) return std::nullopt;
  const auto delay =
      std::chrono::nanoseconds(static_cast<std::int64_t>(std::max(seconds, 0.0) * 1e9));
  // The delay is subtracted from the maximum instead of added to `now`, because the sum itself
  // could overflow.
  if (now.time_since_epoch().count() >
      Clock::time_point::max().time_since_epoch().count() - delay.count())
    return std::nullopt;
  return now + delay;
}

}  // namespace ostrel
