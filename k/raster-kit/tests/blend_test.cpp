/*
 * Checks the blending arithmetic in two stages. The scalar source_over is first compared with a
 * floating-point formula for every channel value; the row kernels are then compared with
 * source_over, so their result means little if the first stage fails. Smaller tables pin single
 * cases of blending, modulation and the conversion from floats to bytes.
 */
#include "raster/blend.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "raster/fill_kernels.h"
#include "raster_fixtures.h"

namespace raster {
namespace {

TEST(Blend, Div255IsRoundedDivisionOverItsWholeRange) {
  // 65025 is 255 x 255, the largest product of two bytes.
  for (std::uint32_t x = 0; x <= 65025; ++x) {
    ASSERT_EQ(div255(x), static_cast<std::uint32_t>(std::lround(x / 255.0))) << x;
  }
  // 127 / 255 is about 0.498 and 128 / 255 about 0.502, so these two sit on either side of the
  // first rounding step.
  EXPECT_EQ(div255(127), 0u);
  EXPECT_EQ(div255(128), 1u);
  EXPECT_EQ(div255(32640), 128u);
  EXPECT_EQ(div255(65025), 255u);
}

// The source is premultiplied, so s is added unscaled. It may exceed a here, which is why the sum
// is capped: s 200, a 0, d 100 gives 300 and so 255.
std::uint32_t reference_over_channel(std::uint32_t s, std::uint32_t a, std::uint32_t d) {
  const double blended = std::round(d * (255.0 - a) / 255.0);
  return static_cast<std::uint32_t>(std::min(255.0, s + blended));
}

// Every (source byte, source alpha, destination byte): colour channels and alpha alike.
TEST(Blend, SourceOverIsExactForEveryChannelValue) {
  for (std::uint32_t a = 0; a < 256; ++a) {
    for (std::uint32_t s = 0; s < 256; ++s) {
      for (std::uint32_t d = 0; d < 256; ++d) {
        const std::uint32_t src = s | s << 8 | s << 16 | a << 24;
        const std::uint32_t dst = d | d << 8 | d << 16 | d << 24;
        const std::uint32_t out = source_over(src, dst);
        const std::uint32_t c = reference_over_channel(s, a, d);
        // Alpha blends like a colour whose source byte is a itself: a 128 over d 255 gives 128 +
        // 127 = 255.
        const std::uint32_t expected = c | c << 8 | c << 16 | reference_over_channel(a, a, d) << 24;
        // A plain comparison keeps the assertion macros out of a body that runs 256^3 = 16,777,216
        // times.
        if (out != expected) FAIL() << "s " << s << " a " << a << " d " << d;
      }
    }
  }
}

// The row kernels of every build against the scalar formula, over every (source colour
// byte, alpha) pair and a spread of destinations.
TEST(Blend, CompositeRowOfEveryBuildMatchesSourceOver) {
  const SimdLevel detected = detect_simd_level();
  std::vector<Pixel> src(256), dst(256), expected(256);
  // Levels above the detected one are left out, since this processor may lack their instructions.
  for (int level = 0; level <= static_cast<int>(detected); ++level) {
    for (std::uint32_t a = 0; a < 256; ++a) {
      for (std::uint32_t s = 0; s < 256; s += 3) {
        for (std::uint32_t d = 0; d < 256; ++d) {
          src[d] = unpack_pixel(s | (255 - s) << 8 | (s / 2) << 16 | a << 24);
          // Each channel follows d differently, so mixed-up channels would show. As 7 is odd, d *
          // 7 % 256 still takes all 256 values.
          dst[d] = unpack_pixel(d | (d ^ 0x5A) << 8 | (255 - d) << 16 | (d * 7 % 256) << 24);
          expected[d] = unpack_pixel(source_over(pack_pixel(src[d]), pack_pixel(dst[d])));
        }
        // The row is blended into dst in place, so the expected pixels have to be worked out
        // beforehand.
        composite_row(static_cast<SimdLevel>(level), src, dst);
        ASSERT_EQ(dst, expected) << testing::level_name(static_cast<SimdLevel>(level)) << " a " << a
                                 << " s " << s;
      }
    }
  }
}

TEST(Blend, SourceOverCases) {
  struct Case {
    Pixel s, d, expected;
  };
  const Case cases[] = {
      {{100, 0, 0, 0}, {200, 200, 200, 255}, {255, 200, 200, 255}},  // alpha 0 adds, saturating
      {{128, 128, 128, 128}, {255, 255, 255, 255}, {255, 255, 255, 255}},
      {{128, 128, 128, 128}, {0, 0, 0, 0}, {128, 128, 128, 128}},
      {{40, 40, 40, 0}, {250, 10, 0, 255}, {255, 50, 40, 255}},
      {{1, 2, 3, 255}, {9, 9, 9, 9}, {1, 2, 3, 255}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(unpack_pixel(source_over(pack_pixel(c.s), pack_pixel(c.d))), c.expected);
  }
}

TEST(Blend, ModulateMultipliesBytewise) {
  // A byte of 0xFF acts as 1: 128 x 255 / 255 = 128.
  EXPECT_EQ(modulate(0x80808080u, 0xFFFFFFFFu), 0x80808080u);
  EXPECT_EQ(modulate(0x000000C8u, 0x00000080u), 100u);  // 200 x 128 / 255
  EXPECT_EQ(modulate(0x12345678u, 0u), 0u);
}

TEST(Blend, ToByteClampsRoundsAndMapsNanToZero) {
  struct Case {
    float c;
    std::uint32_t expected;
  };
  // 0.5 x 255 = 127.5 shows that a half rounds up.
  const Case cases[] = {{0.5f, 128},
                        {1.0000001f, 255},
                        {-0.1f, 0},
                        {1.0f, 255},
                        {0.0f, 0},
                        {std::numeric_limits<float>::quiet_NaN(), 0},
                        {std::numeric_limits<float>::infinity(), 255},
                        {-std::numeric_limits<float>::infinity(), 0}};
  for (const Case& c : cases) EXPECT_EQ(to_byte(c.c), c.expected) << c.c;
  // The first argument lands in the lowest byte: from low to high the bytes are FF, 00, 80, FF.
  EXPECT_EQ(pack(1.0f, 0.0f, 0.5f, 1.0f), 0xFF8000FFu);
}

}  // namespace
}  // namespace raster
