/*
 * Pins down the small value types that the rasteriser builds on, using hand-computed cases: row
 * views over a caller's pixel vector, packed pixel words, tile grids and the SIMD level choice.
 * Broken preconditions are expected to end the process, so those cases are death tests that match
 * the assertion text.
 */
#include <gtest/gtest.h>

#include <vector>

#include "raster/pixel.h"
#include "raster/simd_level.h"
#include "raster/surface_buffer.h"
#include "raster/tile_grid.h"

namespace raster {
namespace {

TEST(SurfaceBuffer, KeepsSizeAndBoundsAndWritesRowsInPlace) {
  std::vector<Pixel> pixels(12);
  SurfaceBuffer view(pixels, 4, 3);
  EXPECT_EQ(view.max_x, 3u);
  EXPECT_EQ(view.max_y, 2u);
  // Rows lie end to end: row 2, column 1 of a view 4 wide is pixel 2 x 4 + 1 = 9, and the write
  // reaches the caller's vector.
  view.row(2)[1] = {1, 2, 3, 4};
  view.row_range(1, 2, 4)[0] = {9, 9, 9, 9};
  EXPECT_EQ(pixels[9], (Pixel{1, 2, 3, 4}));
  EXPECT_EQ(pixels[6], (Pixel{9, 9, 9, 9}));
  // Equal start and end are valid and give an empty slice.
  EXPECT_EQ(view.row_range(0, 1, 1).size(), 0u);
}

TEST(SurfaceBufferDeathTest, ZeroSizesStopWithTheirAssertion) {
  std::vector<Pixel> pixels(4);
  // With both sizes zero, the width check has to report first.
  EXPECT_DEATH(SurfaceBuffer(pixels, 0, 0), "assertion failed: width > 0");
  EXPECT_DEATH(SurfaceBuffer(pixels, 2, 0), "assertion failed: height > 0");
}

TEST(SurfaceBufferDeathTest, RowAccessOutsideTheViewOrSliceStops) {
  std::vector<Pixel> pixels(7);  // shorter than 4 x 2
  SurfaceBuffer view(pixels, 4, 2);
  EXPECT_EQ(view.row(0).size(), 4u);
  // Row 1 needs pixels 4 to 7, but the last one here is 6.
  EXPECT_DEATH(view.row(1), "index out of range");
  EXPECT_DEATH(view.row(2), "index out of range");
  EXPECT_DEATH(view.row_range(0, 3, 5), "index out of range");
  // This row is 2^62; times the width 4 it wraps to 0 in 64 bits and would pass for row 0.
  EXPECT_DEATH(view.row(UINT64_MAX / 4 + 1), "index out of range");
}

TEST(Pixel, PackedWordIsLittleEndianWithAlphaOnTop) {
  EXPECT_EQ(pack_pixel({0x11, 0x22, 0x33, 0x44}), 0x44332211u);
  EXPECT_EQ(unpack_pixel(0x44332211u), (Pixel{0x11, 0x22, 0x33, 0x44}));
  const ui::Color32 c{10, 20, 30, 40};
  EXPECT_EQ(unpack_pixel(surface_color(c, false)), (Pixel{10, 20, 30, 40}));
  EXPECT_EQ(unpack_pixel(surface_color(c, true)), (Pixel{30, 20, 10, 40}));
}

TEST(TileGrid, CountsTilesAndClipsTheLastColumnAndRow) {
  // Counts round up: 100 pixels need two tiles of 64, while 64 need just one.
  struct Case {
    std::uint64_t w, h, tiles_x, tiles_y;
  } cases[] = {{100, 70, 2, 2}, {64, 64, 1, 1}, {65, 64, 2, 1}, {1, 1, 1, 1}, {128, 129, 2, 3}};
  for (const Case& c : cases) {
    const TileGrid grid = TileGrid::for_picture(c.w, c.h);
    EXPECT_EQ(grid.tiles_x, c.tiles_x) << c.w << "x" << c.h;
    EXPECT_EQ(grid.tiles_y, c.tiles_y) << c.w << "x" << c.h;
  }
  const TileGrid grid = TileGrid::for_picture(100, 70);
  // Indices run row by row: 1 x 2 + 1 = 3.
  EXPECT_EQ(grid.tile_index(1, 1), 3u);
  EXPECT_EQ(grid.tile_rect(1, 1), (PixelSpan{64, 64, 100, 70}));
  EXPECT_EQ(grid.band_rect(1), (PixelSpan{0, 64, 100, 70}));
  EXPECT_EQ(TileGrid::for_picture(65, 64).tile_rect(1, 0), (PixelSpan{64, 0, 65, 64}));
}

TEST(TileGridDeathTest, PictureWiderThanTileListsCanAddressStops) {
  EXPECT_EQ(TileGrid::for_picture(kMaxPictureSide, 1).tiles_x, kMaxTilesPerAxis);
  EXPECT_DEATH(TileGrid::for_picture(kMaxPictureSide + 1, 1), "assertion failed");
}

TEST(SimdLevel, NeedsSse41BeforeAvx2Counts) {
  struct Case {
    bool sse41, avx2;
    SimdLevel level;
  } cases[] = {{false, false, SimdLevel::baseline},
               {false, true, SimdLevel::baseline},
               {true, false, SimdLevel::sse41},
               {true, true, SimdLevel::avx2}};
  for (const Case& c : cases) {
    EXPECT_EQ(simd_level_for(c.sse41, c.avx2), c.level) << c.sse41 << c.avx2;
  }
  const auto detected = detect_simd_level();
  EXPECT_EQ(detected,
            simd_level_for(__builtin_cpu_supports("sse4.1"), __builtin_cpu_supports("avx2")));
}

}  // namespace
}  // namespace raster
