/*
 * Pins with tables of inputs how the host's scale and the paint size are limited.
 */
#include "raster/editor_surface.h"

#include <gtest/gtest.h>

#include <limits>

namespace raster {
namespace {

TEST(EditorSurface, HostScaleIsFiniteAndClamped) {
  const float inf = std::numeric_limits<float>::infinity();
  // Non-finite scales fall back to 1, infinities included; finite ones are held between 0.5 and 4.
  const struct {
    float in, out;
  } cases[] = {{std::numeric_limits<float>::quiet_NaN(), 1.0f},
               {inf, 1.0f},
               {-inf, 1.0f},
               {0.1f, 0.5f},
               {1.25f, 1.25f},
               {9.0f, 4.0f},
               {-2.0f, 0.5f}};
  for (const auto& c : cases) EXPECT_EQ(clamp_host_scale(c.in), c.out) << c.in;
}

TEST(EditorSurface, PaintSizeStaysWithinWhatCanBePresented) {
  // 8192 x 2048 and 4096 x 4096 are the same 16,777,216 pixels: where both sides are too large,
  // the height gives way.
  const struct {
    std::uint64_t w, h;
    PaintSize out;
  } cases[] = {{0, 0, {1, 1}},
               {800, 600, {800, 600}},
               {9000, 10, {8192, 10}},
               {8192, 8192, {8192, 2048}},
               {4096, 4096, {4096, 4096}},
               {~0ull, ~0ull, {8192, 2048}}};
  for (const auto& c : cases) {
    EXPECT_EQ(clamp_paint_size(c.w, c.h), c.out) << c.w << " x " << c.h;
    const PaintSize s = clamp_paint_size(c.w, c.h);
    // The product uses the clamped sides, so even the ~0ull case cannot wrap.
    EXPECT_LE(s.width * s.height, kMaxPaintPixels);
  }
}

}  // namespace
}  // namespace raster
