/*
 * Divides a picture into square tiles after checking its sides against the limit.
 */
#include <fmt/format.h>

#include "raster/panic.h"
#include "raster/tile_grid.h"

namespace raster {

TileGrid TileGrid::for_picture(std::uint64_t width, std::uint64_t height) {
  if (width > kMaxPictureSide || height > kMaxPictureSide) {
    panic(fmt::format("assertion failed: picture {} x {} exceeds {} pixels per side", width, height,
                      kMaxPictureSide));
  }
  // Rounded up, so a partial last column or row gets a tile.
  return {width, height, (width + kTileSize - 1) / kTileSize, (height + kTileSize - 1) / kTileSize};
}

}  // namespace raster
