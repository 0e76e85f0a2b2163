/*
 * Builds image tiles out of layers and then composites the finished image onto a target surface.
 * composite_tile clears one tile and lays the layers over it in the order given, and copy_out
 * later goes over the image one row of tiles at a time. Both skip tiles marked as having nothing
 * to show. The parallel bands of copy_out cover disjoint target rows, so they need no locking
 * among themselves.
 */
#include "raster/canvas.h"

#include <fmt/format.h>

#include <algorithm>

#include "raster/fill_kernels.h"
#include "raster/panic.h"
#include "raster/pipeline.h"
#include "raster/tile_grid.h"
#include "renderer/parallel.h"

namespace raster {

// The band is a horizontal slice whose row 0 is image row band_first_row. The tile's first row
// must not lie above it, or the unsigned subtraction below would wrap.
void composite_tile(SimdLevel level, std::span<const Layer* const> layers,
                    const SurfaceBuffer& band, std::uint64_t tx, std::uint64_t ty,
                    std::uint64_t image_height, std::uint64_t band_first_row) {
  const std::uint64_t x0 = tx * kTileSize;
  const std::uint64_t x1 = std::min(band.width, x0 + kTileSize);
  const std::uint64_t y0 = ty * kTileSize;
  const std::uint64_t y1 = std::min({image_height, y0 + kTileSize, band_first_row + band.height});
  if (x0 >= x1 || y0 >= y1) return;
  for (std::uint64_t y = y0; y < y1; ++y) {
    auto row = band.row_range(y - band_first_row, x0, x1);
    // Compositing builds on what is already there, so pixels left from earlier use must go first.
    std::fill(row.begin(), row.end(), Pixel{0, 0, 0, 0});
  }
  // The column sits in the low 16 bits and the row above them, as collect_tiles packs it: tx = 3,
  // ty = 2 gives 0x00020003. Both must stay below 65536 for the words to be unique.
  const std::uint32_t word = static_cast<std::uint32_t>(tx | ty << 16);
  for (const Layer* layer : layers) {
    // A tile missing from the list held only zero pixels when collect_tiles scanned the layer.
    if (std::find(layer->tiles.begin(), layer->tiles.end(), word) == layer->tiles.end()) continue;
    const std::uint64_t start = std::max(layer->x0, x0);
    const std::uint64_t end = std::min(x1, layer->x0 + layer->width);
    const std::uint64_t top = std::max(layer->y0, y0);
    const std::uint64_t bottom = std::min(y1, layer->y0 + layer->height);
    if (start >= end || top >= bottom) continue;
    const SurfaceBuffer source(std::span<Pixel>(const_cast<Layer*>(layer)->pixels), layer->width,
                               layer->height);
    for (std::uint64_t y = top; y < bottom; ++y) {
      // Source columns and rows count from the layer's origin, target rows from the band's first
      // row, and target columns from the image's left edge.
      composite_row(level, source.row_range(y - layer->y0, start - layer->x0, end - layer->x0),
                    band.row_range(y - band_first_row, start, end));
    }
  }
}

// An empty image leaves the target untouched. Sizes are checked before the views are made, because
// the row ranges below rely on both surfaces having the same width and pixel count.
void copy_out(const Pipeline& p, const SurfaceBuffer& target) {
  if (p.image.empty()) return;
  if (p.image.size() != p.width * p.height) {
    panic(fmt::format("assertion failed: `(left == right)` image holds {} pixels, not {} x {}",
                      p.image.size(), p.width, p.height));
  }
  if (target.pixels.size() != p.image.size() || target.width != p.width) {
    panic(fmt::format("assertion failed: `(left == right)` target holds {} pixels, image {}",
                      target.pixels.size(), p.image.size()));
  }
  const SurfaceBuffer image(std::span<Pixel>(const_cast<Pixel*>(p.image.data()), p.image.size()),
                            p.width, p.height);
  // Rounds up so that a partial last band is counted; the row count below is then cut to what
  // remains of the image.
  const std::uint64_t bands = (p.height + kTileSize - 1) / kTileSize;
  parallel_indices(bands, [&](std::uint64_t b) {
    const std::uint64_t first = b * kTileSize;
    const std::uint64_t rows = std::min(kTileSize, p.height - first);
    for (std::uint64_t tx = 0; tx < p.tiles_x; ++tx) {
      if ((p.tile_flags[b * p.tiles_x + tx] & kTileCovered) == 0) continue;
      const std::uint64_t c0 = tx * kTileSize;
      const std::uint64_t c1 = std::min(p.width, c0 + kTileSize);
      for (std::uint64_t r = 0; r < rows; ++r) {
        composite_row(p.simd_level, image.row_range(first + r, c0, c1),
                      target.row_range(first + r, c0, c1));
      }
    }
  });
}

}  // namespace raster
