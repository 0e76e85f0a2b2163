#pragma once
// The division of a picture into 64 x 64-pixel tiles (the unit of redraw) and bands (one
// row of tiles, the unit of parallel work). A layer's tile list stores columns and rows in
// 16 bits, so a picture is at most 65,536 tiles (4,194,304 pixels) wide or high.

#include <algorithm>
#include <cstdint>

namespace raster {

inline constexpr std::uint64_t kTileSize = 64;
inline constexpr std::uint64_t kMaxTilesPerAxis = 65536;
inline constexpr std::uint64_t kMaxPictureSide = kTileSize * kMaxTilesPerAxis;

// A half-open pixel rectangle of the picture.
struct PixelSpan {
  std::uint64_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  constexpr bool operator==(const PixelSpan&) const = default;
};

struct TileGrid {
  std::uint64_t width = 0;  // picture pixels
  std::uint64_t height = 0;
  std::uint64_t tiles_x = 0;  // ceil(width / 64)
  std::uint64_t tiles_y = 0;  // ceil(height / 64)

  // Stops the program when a side exceeds kMaxPictureSide. [any thread]
  static TileGrid for_picture(std::uint64_t width, std::uint64_t height);

  constexpr std::uint64_t tile_count() const { return tiles_x * tiles_y; }
  // Index of tile (tx, ty) in a per-tile list.
  constexpr std::uint64_t tile_index(std::uint64_t tx, std::uint64_t ty) const {
    return ty * tiles_x + tx;
  }
  // The pixels of tile (tx, ty); the last column and row of tiles may be narrower.
  constexpr PixelSpan tile_rect(std::uint64_t tx, std::uint64_t ty) const {
    return {kTileSize * tx, kTileSize * ty, std::min(kTileSize * tx + kTileSize, width),
            std::min(kTileSize * ty + kTileSize, height)};
  }
  // Band ty: all columns, rows 64 ty up to min(64 ty + 64, height).
  constexpr PixelSpan band_rect(std::uint64_t ty) const {
    return {0, kTileSize * ty, width, std::min(kTileSize * ty + kTileSize, height)};
  }
};

}  // namespace raster
