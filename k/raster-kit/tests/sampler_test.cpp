/*
 * Checks sample_texel and make_cpu_texture on tiny images whose bytes reveal which texels were
 * read. Nearest sampling is tested by the column it picks under each wrap mode, linear sampling by
 * exact blended bytes at centres, borders and the origin. The remaining tests cover extreme
 * coordinates and images that must be refused.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "raster/cpu_texture.h"
#include "raster/pixel.h"

namespace raster {
namespace {

using ui::TextureFilter;
using ui::TextureWrap;

// The same filter serves for shrinking and enlarging, and there are no mipmaps, so the result does
// not depend on which of the two applies.
ui::SampleOptions opts(TextureFilter filter, TextureWrap wrap) {
  return {filter, filter, wrap, ui::MipmapMode::none};
}

// Texel (x, y) has bytes (x, y, 0, 255) scaled so that blends are distinguishable.
CpuTexture grid(std::uint32_t w, std::uint32_t h, ui::SampleOptions o) {
  ui::ColorImage img(w, h);
  for (std::uint32_t y = 0; y < h; ++y)
    for (std::uint32_t x = 0; x < w; ++x)
      img.pixels[y * w + x] = {static_cast<std::uint8_t>(40 * x), static_cast<std::uint8_t>(40 * y),
                               0, 255};
  // The result is used without a check, which requires a non-empty image of exactly w x h pixels.
  return *make_cpu_texture(img, o, false);
}

// Undoes the scaling in grid: a red byte of 120 is column 3. It identifies a column only for
// unblended texels.
int column(std::uint32_t texel) {
  return unpack_pixel(texel)[0] / 40;
}

TEST(SampleTexel, NearestWrapModesPickTheExpectedColumn) {
  struct Case {
    TextureWrap wrap;
    float u;
    int column;
  } cases[] = {
      {TextureWrap::clamp_to_edge, 1.0f, 3},     {TextureWrap::clamp_to_edge, 7.5f, 3},
      {TextureWrap::clamp_to_edge, -0.2f, 0},    {TextureWrap::clamp_to_edge, 0.3f, 1},
      {TextureWrap::repeat, 1.25f, 1},           {TextureWrap::repeat, 0.25f, 1},
      {TextureWrap::repeat, -0.25f, 3},          {TextureWrap::repeat, 0.75f, 3},
      {TextureWrap::mirrored_repeat, 1.25f, 3},  {TextureWrap::mirrored_repeat, 0.75f, 3},
      {TextureWrap::mirrored_repeat, -0.25f, 1}, {TextureWrap::mirrored_repeat, 0.25f, 1},
  };
  for (const Case& c : cases) {
    const CpuTexture t = grid(4, 1, opts(TextureFilter::nearest, c.wrap));
    EXPECT_EQ(column(sample_texel(t, c.u, 0.5f)), c.column)
        << "wrap " << int(c.wrap) << " u " << c.u;
  }
}

TEST(SampleTexel, LinearAtATexelCentreReturnsItsBytes) {
  for (TextureWrap wrap :
       {TextureWrap::clamp_to_edge, TextureWrap::repeat, TextureWrap::mirrored_repeat}) {
    const CpuTexture t = grid(4, 3, opts(TextureFilter::linear, wrap));
    for (std::uint32_t y = 0; y < 3; ++y)
      for (std::uint32_t x = 0; x < 4; ++x)
        EXPECT_EQ(sample_texel(t, (x + 0.5f) / 4, (y + 0.5f) / 3), t.texels[y * 4 + x]);
  }
}

TEST(SampleTexel, LinearBlendsNeighboursWithBilinearWeights) {
  // A linear sample lies at u x width - 0.5 in texel units: u = 0.5 gives 1.5, between columns 1
  // and 2, and u = 1.75 / 4 gives 1.25.
  const CpuTexture t = grid(4, 1, opts(TextureFilter::linear, TextureWrap::clamp_to_edge));
  // Halfway between the centres of columns 1 and 2: (40 + 80) / 2.
  EXPECT_EQ(unpack_pixel(sample_texel(t, 0.5f, 0.5f))[0], 60);
  // A quarter of the way: 40 * 0.75 + 80 * 0.25 = 50.
  EXPECT_EQ(unpack_pixel(sample_texel(t, 1.75f / 4, 0.5f))[0], 50);
}

TEST(SampleTexel, LinearClampReproducesTheBorderExactly) {
  ui::ColorImage img(2, 1);
  for (int b = 0; b < 256; ++b) {
    const auto v = static_cast<std::uint8_t>(b);
    img.pixels = {{v, v, v, v}, {0, 0, 0, 0}};
    const CpuTexture t =
        *make_cpu_texture(img, opts(TextureFilter::linear, TextureWrap::clamp_to_edge), false);
    // At u = 0 the position is -0.5, so both columns clamp to 0 and equal bytes are mixed. Each of
    // the 256 values must survive that rounding, and the clear second texel would darken the
    // result if it leaked in.
    ASSERT_EQ(sample_texel(t, 0.0f, 0.25f), t.texels[0]) << b;
  }
}

TEST(SampleTexel, LinearRepeatAtTheOriginBlendsTheFourCorners) {
  ui::ColorImage img(3, 3, {0, 0, 0, 0});
  img.pixels[0] = {200, 0, 0, 200};
  img.pixels[2] = {0, 200, 0, 200};
  img.pixels[6] = {0, 0, 200, 200};
  img.pixels[8] = {200, 200, 200, 200};
  const CpuTexture t =
      *make_cpu_texture(img, opts(TextureFilter::linear, TextureWrap::repeat), false);
  // Both positions are -0.5, so columns 2 and 0 and rows 2 and 0 meet with a quarter weight each.
  // Red is 200 in two of the four corners, giving 400 / 4 = 100, and alpha is 200 in all of them.
  EXPECT_EQ(unpack_pixel(sample_texel(t, 0.0f, 0.0f)), (Pixel{100, 100, 100, 200}));
  // Negative zero must wrap like zero and not count as a coordinate below the range.
  EXPECT_EQ(unpack_pixel(sample_texel(t, -0.0f, 0.0f)), (Pixel{100, 100, 100, 200}));
  const CpuTexture clamp =
      *make_cpu_texture(img, opts(TextureFilter::linear, TextureWrap::clamp_to_edge), false);
  EXPECT_EQ(sample_texel(clamp, 0.0f, -0.0f), clamp.texels[0]);
}

TEST(SampleTexel, SingleTexelAndUnusableCoordinatesStayInside) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  ui::ColorImage one(1, 1, {1, 2, 3, 4});
  for (TextureFilter f : {TextureFilter::nearest, TextureFilter::linear}) {
    for (TextureWrap w :
         {TextureWrap::clamp_to_edge, TextureWrap::repeat, TextureWrap::mirrored_repeat}) {
      const CpuTexture t = *make_cpu_texture(one, opts(f, w), false);
      // The value 1e30 is far beyond any integer type the texel index could have, so it must be
      // wrapped or clamped before it is converted.
      for (float u : {0.0f, 0.4f, 1.0f, -3.3f, 17.0f, 1e30f})
        EXPECT_EQ(sample_texel(t, u, 0.7f), t.texels[0]) << int(f) << int(w) << " " << u;
      // Defined and in range; the value itself does not matter.
      const CpuTexture big = grid(4, 4, opts(f, w));
      for (float u : {nan, inf, -inf}) (void)sample_texel(big, u, u);
    }
  }
}

TEST(MakeCpuTexture, RefusesImagesThatAreNotWidthByHeight) {
  ui::ColorImage img(2, 2);
  img.pixels.push_back({});
  // Five pixels do not fit 2 x 2. The 0 x 1 image below does match its own pixel count and is
  // refused for being empty.
  EXPECT_FALSE(make_cpu_texture(img, {}, false));
  EXPECT_FALSE(make_cpu_texture(ui::ColorImage(0, 1), {}, false));
  EXPECT_FALSE(make_cpu_texture(ui::ColorImage(), {}, false));
}

}  // namespace
}  // namespace raster
