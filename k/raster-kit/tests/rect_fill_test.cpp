/*
 * Calls fill_rect and fill_triangle directly with hand-made jobs, below the mesh and pipeline
 * code. rect_job describes a rectangle by its bounds and the first of its two triangles, and
 * written lists the pixels a fill left non-zero. The rectangle tests compare coverage with the
 * triangle fills and check when a texture is copied straight instead of sampled. The last test
 * compares textured with solid blending on equal random surfaces.
 */
#include <gtest/gtest.h>

#include <limits>

#include "raster/blend.h"
#include "raster/fill_kernels.h"
#include "raster_fixtures.h"

namespace raster {
namespace {

using testing::Canvas;

// The positions are upper left, upper right and lower right, with matching texture corners, which
// is enough to fix the mapping of the whole rectangle. The white vertex colour leaves texels
// unchanged, and the clip equals the 64 x 64 canvases used with it.
FillJob rect_job(ui::Vec2 lo, ui::Vec2 hi, std::uint32_t solid = 0xFF112233u) {
  FillJob job;
  job.clip = {0, 0, 64, 64};
  job.bounds_min = lo;
  job.bounds_max = hi;
  job.positions = {{lo, {hi.x, lo.y}, hi}};
  job.uvs = {{{0, 0}, {1, 0}, {1, 1}}};
  job.solid_colour = solid;
  job.vertex_colour = 0xFFFFFFFFu;
  return job;
}

// Goes row by row, so the first entry is the top left pixel of a filled block and the last its
// bottom right.
std::vector<std::pair<std::uint64_t, std::uint64_t>> written(const Canvas& c) {
  std::vector<std::pair<std::uint64_t, std::uint64_t>> out;
  for (std::uint64_t y = 0; y < c.height; ++y) {
    for (std::uint64_t x = 0; x < c.width; ++x) {
      if (pack_pixel(c.at(x, y)) != 0) out.push_back({x, y});
    }
  }
  return out;
}

TEST(RectFill, CoversTheSamePixelsAsItsTwoTriangles) {
  const SimdLevel level = detect_simd_level();
  const FillJob job = rect_job({2.5f, 3.5f}, {7.5f, 9.5f});
  Canvas rect(64, 64), tris(64, 64);
  fill_rect(level, RectKind::opaque, rect.view(), job, nullptr);
  FillJob t = job;
  fill_triangle(level, TriangleKind::solid_opaque, SubpixelPrecision::fine, tris.view(), t,
                nullptr);
  // The second triangle takes over the other side of the diagonal, and both land on the same
  // canvas.
  t.positions = {{job.bounds_min, job.bounds_max, {job.bounds_min.x, job.bounds_max.y}}};
  fill_triangle(level, TriangleKind::solid_opaque, SubpixelPrecision::fine, tris.view(), t,
                nullptr);
  const auto pixels = written(rect);
  // Pixel centres lie at .5, so these bounds run exactly through centres. Those on the left and
  // top edges are left out and those on the right and bottom are drawn: columns 3 to 7 and rows 4
  // to 9, 5 x 6 = 30 pixels.
  ASSERT_EQ(pixels.size(), 30u);
  EXPECT_EQ(pixels.front(), (std::pair<std::uint64_t, std::uint64_t>{3, 4}));
  EXPECT_EQ(pixels.back(), (std::pair<std::uint64_t, std::uint64_t>{7, 9}));
  EXPECT_EQ(rect.pixels, tris.pixels);
}

TEST(RectFill, TextureAtNaturalSizeIsBlittedWithoutSampling) {
  const ui::ColorImage image = testing::random_image(16, 16, 4);
  const CpuTexture texture = *make_cpu_texture(image, {}, false);
  // The rectangle is 16 wide like the image, and its left edge 10.3 snaps to column 10. A shift by
  // a fraction of a pixel must not force sampling.
  const FillJob job = rect_job({10.3f, 20.0f}, {26.3f, 36.0f});
  for (int level = 0; level <= static_cast<int>(detect_simd_level()); ++level) {
    Canvas c(64, 64);
    // fill_rect returns true when it copied the texels and false when it sampled them.
    EXPECT_TRUE(
        fill_rect(static_cast<SimdLevel>(level), RectKind::textured, c.view(), job, &texture));
    for (std::uint64_t y = 20; y < 36; ++y) {
      for (std::uint64_t x = 10; x < 26; ++x) {
        // Pixel (12, 21), for example, must be texel 1 x 16 + 2 = 18. The canvas was clear, so
        // blending does not alter the texel.
        ASSERT_EQ(pack_pixel(c.at(x, y)), texture.texels[(y - 20) * 16 + (x - 10)])
            << x << "," << y;
      }
    }
    for (const auto& [x, y] : written(c)) {
      EXPECT_TRUE(x >= 10 && x < 26 && y >= 20 && y < 36)
          << "wrote outside the block: " << x << "," << y;
    }
  }
}

TEST(RectFill, FallsBackToSamplingWhenNotOneToOne) {
  const CpuTexture texture = *make_cpu_texture(testing::random_image(16, 16, 4), {}, false);
  const SimdLevel level = detect_simd_level();
  struct Case {
    const char* name;
    ui::Vec2 lo, hi;
    std::array<std::array<float, 2>, 3> uvs;
  };
  // The second case keeps one texel per pixel, but u from 0.5 to 1.5 means columns 8 to 24 of a 16
  // wide image, so a straight copy would read past the row. Both cases must still draw something.
  const Case cases[] = {
      {"twice the size", {10, 20}, {42, 52}, {{{0, 0}, {1, 0}, {1, 1}}}},
      {"texel block past the right edge", {10, 20}, {26, 36}, {{{0.5f, 0}, {1.5f, 0}, {1.5f, 1}}}},
  };
  for (const Case& c : cases) {
    FillJob job = rect_job(c.lo, c.hi);
    job.uvs = c.uvs;
    Canvas canvas(64, 64);
    EXPECT_FALSE(fill_rect(level, RectKind::textured, canvas.view(), job, &texture)) << c.name;
    EXPECT_FALSE(written(canvas).empty()) << c.name;
  }
}

TEST(RectFill, NanBoundsDrawNothingAndAlphaZeroAdds) {
  const SimdLevel level = detect_simd_level();
  Canvas c(64, 64, {200, 200, 200, 255});
  const Canvas before = c;
  FillJob job = rect_job({std::numeric_limits<float>::quiet_NaN(), 0}, {8, 8});
  fill_rect(level, RectKind::blend, c.view(), job, nullptr);
  EXPECT_EQ(c.pixels, before.pixels);
  // A premultiplied colour with alpha 0 hides nothing of the surface and only adds: red becomes
  // 200 + 100, held at 255, while the other channels stay 200.
  job = rect_job({0, 0}, {8, 8}, pack_pixel({100, 0, 0, 0}));
  fill_rect(level, RectKind::blend, c.view(), job, nullptr);
  EXPECT_EQ(c.at(3, 3), (Pixel{255, 200, 200, 255}));
  EXPECT_EQ(c.at(9, 3), (Pixel{200, 200, 200, 255}));
}

TEST(TriangleFill, TexturedBlendAgreesWithSolidForWhiteAndKeepsSurfaceForClear) {
  const SimdLevel level = detect_simd_level();
  const CpuTexture white = *make_cpu_texture(ui::ColorImage(4, 4, ui::Color32::white()), {}, false);
  const CpuTexture clear = *make_cpu_texture(ui::ColorImage(4, 4), {}, false);
  FillJob job;
  job.clip = {0, 0, 32, 32};
  job.positions = {{{1, 1}, {30, 4}, {6, 29}}};
  job.uvs = {{{0, 0}, {1, 0}, {0, 1}}};
  // White texels times the vertex colour give the vertex colour, so with both colours equal the
  // textured and solid fills must agree to the byte.
  job.vertex_colour = job.solid_colour = 0x80402010u;
  Canvas textured(32, 32), solid(32, 32), untouched(32, 32);
  // One seed gives all three canvases the same background, so the results depend on real blending
  // and can be compared.
  for (Canvas* c : {&textured, &solid, &untouched}) c->randomise(9);
  const Canvas before = untouched;
  fill_triangle(level, TriangleKind::textured_blend, SubpixelPrecision::fine, textured.view(), job,
                &white);
  fill_triangle(level, TriangleKind::solid_blend, SubpixelPrecision::fine, solid.view(), job,
                nullptr);
  fill_triangle(level, TriangleKind::textured_blend, SubpixelPrecision::fine, untouched.view(), job,
                &clear);
  EXPECT_EQ(textured.pixels, solid.pixels);
  EXPECT_NE(solid.pixels, before.pixels);
  EXPECT_EQ(untouched.pixels, before.pixels);
  // A counter-clockwise (rejected) triangle writes nothing.
  std::swap(job.positions[1], job.positions[2]);
  fill_triangle(level, TriangleKind::solid_blend, SubpixelPrecision::fine, untouched.view(), job,
                nullptr);
  EXPECT_EQ(untouched.pixels, before.pixels);
}

}  // namespace
}  // namespace raster
