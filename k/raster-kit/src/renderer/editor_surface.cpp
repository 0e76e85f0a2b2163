/*
 * Forces a scale factor and a paint size into fixed limits.
 */
#include "raster/editor_surface.h"

#include <algorithm>
#include <cmath>

namespace raster {

float clamp_host_scale(float scale) {
  // This must precede the clamp, which would let NaN through; infinity also becomes 1 here, not
  // the maximum.
  if (!std::isfinite(scale)) scale = 1.0f;
  return std::clamp(scale, kMinHostScale, kMaxHostScale);
}

PaintSize clamp_paint_size(std::uint64_t width, std::uint64_t height) {
  PaintSize size{std::clamp<std::uint64_t>(width, 1, kMaxPaintSide),
                 std::clamp<std::uint64_t>(height, 1, kMaxPaintSide)};
  // Width wins and height gives way; the division rounds down, so width times height stays within
  // the pixel cap.
  size.height = std::min(size.height, kMaxPaintPixels / size.width);
  return size;
}

}  // namespace raster
