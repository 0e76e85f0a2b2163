// Every instruction-set build must write the same bytes as the baseline build.

#include <gtest/gtest.h>

#include <limits>
#include <random>
#include <string>
#include <vector>

#include "raster/blend.h"
#include "raster/fill_kernels.h"
#include "raster_fixtures.h"

namespace raster {
namespace {

using testing::Canvas;

constexpr TriangleKind kKinds[] = {
    TriangleKind::solid_opaque,    TriangleKind::solid_blend,
    TriangleKind::gradient_opaque, TriangleKind::gradient_blend,
    TriangleKind::textured_blend,  TriangleKind::textured_gradient_blend,
};
constexpr SubpixelPrecision kPrecisions[] = {SubpixelPrecision::fine, SubpixelPrecision::coarse};

// Scales the channels by an alpha drawn first, so no channel exceeds its alpha. With `opaque` the
// alpha is exactly 1 and the channels use the full range.
std::array<float, 4> premultiplied(std::mt19937& rng, bool opaque) {
  const float a = opaque ? 1.0f : static_cast<float>(rng() % 256) / 255.0f;
  auto c = [&] { return static_cast<float>(rng() % 256) / 255.0f * a; };
  return {c(), c(), c(), a};
}

std::uint32_t packed(const std::array<float, 4>& c) {
  return pack(c[0], c[1], c[2], c[3]);
}

// A job meeting the precondition of `kind`, with colours and coordinates from `rng`.
FillJob job_for(TriangleKind kind, std::array<ui::Vec2, 3> positions, PixelClip clip,
                std::mt19937& rng, int variant) {
  FillJob job;
  job.clip = clip;
  job.positions = positions;
  // These `<=` tests lean on the order of the enumerators: solid kinds first, then gradient, then
  // textured. Reordering TriangleKind would hand kernels jobs that break their precondition, with
  // no compile error.
  const bool uniform_uv = kind <= TriangleKind::gradient_blend;
  const bool uniform_colour =
      kind <= TriangleKind::solid_blend || kind == TriangleKind::textured_blend;
  const bool opaque = kind == TriangleKind::solid_opaque || kind == TriangleKind::gradient_opaque;
  for (int v = 0; v < 3; ++v) {
    // Random coordinates run from -0.5 to just under 2.0, so textured kinds also sample beyond
    // both ends of the 0..1 range.
    job.uvs[v] = uniform_uv
                     ? std::array<float, 2>{0.3f, 0.6f}
                     : std::array<float, 2>{static_cast<float>(rng() % 1000) / 400.0f - 0.5f,
                                            static_cast<float>(rng() % 1000) / 400.0f - 0.5f};
    job.colours[v] = premultiplied(rng, opaque);
  }
  // The loop gave each corner its own colour; kinds that take a single colour need all three to
  // agree.
  if (uniform_colour) job.colours[1] = job.colours[2] = job.colours[0];
  job.vertex_colour = packed(job.colours[0]);
  // The top byte is alpha. Opaque kinds get 255 there, and the others get at least 0x30, so a
  // blended texel is never wholly transparent.
  job.texel =
      opaque ? 0xFF000000u | (rng() & 0xFFFFFFu) : static_cast<std::uint32_t>(rng()) | 0x30000000u;
  if (!opaque && variant % 3 == 1) job.texel = 0xFFFFFFFFu;
  // Must follow the final choice of texel, because the solid colour is the product of that texel
  // and the first corner's colour.
  job.solid_colour = modulate(job.vertex_colour, job.texel);
  if (kind == TriangleKind::solid_opaque) job.solid_colour |= 0xFF000000u;
  // The two shortcuts of a known alpha must agree with the general blend too.
  if (kind == TriangleKind::solid_blend && variant % 3 == 1) job.solid_colour &= 0x00FFFFFFu;
  // With variant % 3 == 0 the alpha is left as modulated, so the three remainders cover an
  // untouched alpha, alpha 0 and alpha 255.
  if (kind == TriangleKind::solid_blend && variant % 3 == 2) job.solid_colour |= 0xFF000000u;
  return job;
}

// The test parameter is the build under test, and SimdLevel::baseline is the reference. GoogleTest
// constructs a new fixture for each test, so drew_ counts the cases of one test only.
class KernelLevels : public ::testing::TestWithParam<SimdLevel> {
 protected:
  void SetUp() override {
    // Comparing the levels as integers requires the enumerators to run from least to most capable.
    // A skip here also keeps the test body from running, so no kernel is called that the processor
    // cannot execute.
    if (static_cast<int>(GetParam()) > static_cast<int>(detect_simd_level())) {
      GTEST_SKIP() << "this processor lacks the " << testing::level_name(GetParam()) << " build";
    }
    texture_ = *make_cpu_texture(testing::random_image(8, 8, 3), {}, false);
  }

  // Runs the triangle in the baseline and the tested build on the same background.
  void expect_same(TriangleKind kind, SubpixelPrecision precision, const FillJob& job,
                   std::uint32_t seed, const std::string& what) {
    // Equal seeds give both canvases the same background. Blending reads the destination, so
    // different backgrounds would show up as false differences between the builds.
    Canvas base(48, 48), tested(48, 48);
    base.randomise(seed);
    tested.randomise(seed);
    const Canvas before = base;
    fill_triangle(SimdLevel::baseline, kind, precision, base.view(), job, &texture_);
    fill_triangle(GetParam(), kind, precision, tested.view(), job, &texture_);
    // A failed assertion returns from this helper only. The caller's loops go on, and drew_ stays
    // unraised for that case.
    ASSERT_EQ(base.pixels, tested.pixels) << what;
    // The comparison adds 0 or 1, so drew_ ends as the number of cases in which at least one pixel
    // changed.
    drew_ += base.pixels != before.pixels;
    for (std::uint64_t y = 0; y < 48; ++y) {
      for (std::uint64_t x = 0; x < 48; ++x) {
        // The clip is half-open: with x0 = 5 and x1 = 29, columns 5 to 28 may change and column 29
        // may not. The casts keep the comparison signed, as clip coordinates are. Checking `base`
        // is enough, since the two canvases were just found equal.
        const bool inside = static_cast<std::int64_t>(x) >= job.clip.x0 &&
                            static_cast<std::int64_t>(x) < job.clip.x1 &&
                            static_cast<std::int64_t>(y) >= job.clip.y0 &&
                            static_cast<std::int64_t>(y) < job.clip.y1;
        if (!inside) {
          ASSERT_EQ(base.at(x, y), before.at(x, y)) << what << " wrote outside the clip";
        }
      }
    }
  }

  CpuTexture texture_;
  int drew_ = 0;
};

// A right triangle 40 pixels on a side gives spans of every length 1..40; it is drawn at
// four horizontal offsets, whole and with a clip whose edges fall inside vector blocks.
TEST_P(KernelLevels, TrianglesOfEveryKindAndSpanLength) {
  std::mt19937 rng(11);
  int variant = 0;
  for (TriangleKind kind : kKinds) {
    for (SubpixelPrecision precision : kPrecisions) {
      // The offsets move the left edge by whole pixels 0 to 3 and by fractions 0, 0.25, 0.5 and
      // 0.75 at once, so both the starting column and the subpixel position vary.
      for (float dx : {0.0f, 1.25f, 2.5f, 3.75f}) {
        const std::array<ui::Vec2, 3> tri{{{2 + dx, 1}, {42 + dx, 1}, {2 + dx, 41}}};
        for (PixelClip clip : {PixelClip{0, 0, 48, 48}, PixelClip{5, 3, 29, 45}}) {
          // job_for sees the old count and expect_same the raised one: the first case uses variant
          // 0 and background seed 1. After the loops `variant` equals the number of cases, which
          // the closing check depends on.
          const FillJob job = job_for(kind, tri, clip, rng, variant++);
          expect_same(
              kind, precision, job, variant,
              "kind " + std::to_string(static_cast<int>(kind)) + " dx " + std::to_string(dx));
        }
      }
    }
  }
  EXPECT_EQ(drew_, variant);  // every case wrote pixels, so equality was not vacuous
}

TEST_P(KernelLevels, SeededTrianglesOnSeededBackgrounds) {
  std::mt19937 rng(23);
  // Corners may lie up to four pixels outside the 48-pixel canvas. A triangle can therefore miss
  // the clip altogether, which is why this test makes no demand on drew_.
  std::uniform_real_distribution<float> coordinate(-4.0f, 52.0f);
  int variant = 0;
  for (int n = 0; n < 60; ++n) {
    std::array<ui::Vec2, 3> tri{};
    for (auto& p : tri) p = {coordinate(rng), coordinate(rng)};
    // Twice the signed area, with y pointing down. Corners (0,0), (0,10), (10,0) give 0 * 0 - 10 *
    // 10 = -100, and swapping the last two turns that into +100, the winding the other triangles
    // already have.
    const float cross = (tri[1].x - tri[0].x) * (tri[2].y - tri[0].y) -
                        (tri[1].y - tri[0].y) * (tri[2].x - tri[0].x);
    if (cross < 0) std::swap(tri[1], tri[2]);
    // The left and top edges fall at 0 to 6 and the right edge at 42 to 48, so the clip is never
    // empty.
    const PixelClip clip{static_cast<std::int64_t>(rng() % 7), static_cast<std::int64_t>(rng() % 7),
                         48 - static_cast<std::int64_t>(rng() % 7), 48};
    for (TriangleKind kind : kKinds) {
      for (SubpixelPrecision precision : kPrecisions) {
        const FillJob job = job_for(kind, tri, clip, rng, variant++);
        expect_same(kind, precision, job, static_cast<std::uint32_t>(n),
                    "seeded " + std::to_string(n));
      }
    }
  }
}

TEST_P(KernelLevels, NanColoursGiveZeroInEveryBuild) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  FillJob job;
  job.clip = {0, 0, 48, 48};
  job.positions = {{{1, 1}, {40, 3}, {5, 44}}};
  // Lanes 0 and 2 are NaN at all three corners. Green and alpha each have one ordinary value, at
  // different corners.
  job.colours = {{{nan, nan, nan, nan}, {nan, 0.5f, nan, nan}, {nan, nan, nan, 1.0f}}};
  job.texel = 0xFFFFFFFFu;
  Canvas canvas(48, 48);
  canvas.randomise(5);
  const Canvas before = canvas;
  fill_triangle(GetParam(), TriangleKind::gradient_blend, SubpixelPrecision::fine, canvas.view(),
                job, nullptr);
  // Lanes that stay NaN pack to 0; only the green and alpha lanes can show anything.
  for (std::size_t i = 0; i < canvas.pixels.size(); ++i) {
    const std::uint32_t was = pack_pixel(before.pixels[i]);
    const std::uint32_t now = pack_pixel(canvas.pixels[i]);
    // The mask keeps lanes 0 and 2, which must hold the background value over the whole canvas,
    // inside the triangle as well as outside.
    ASSERT_EQ(now & 0x00FF00FFu, was & 0x00FF00FFu) << i;
  }
}

TEST_P(KernelLevels, RowKernelsOfEveryLength) {
  std::mt19937 rng(31);
  // Lengths 1 to 40 cover rows shorter than a vector block, whole blocks, and blocks followed by a
  // remainder.
  for (std::size_t n = 1; n <= 40; ++n) {
    std::vector<Pixel> src(n), a(n);
    std::vector<std::uint32_t> texels(n);
    for (std::size_t i = 0; i < n; ++i) {
      // Channels are random words and may exceed their alpha, so the builds must also agree on
      // sums that pass 255.
      src[i] = unpack_pixel(static_cast<std::uint32_t>(rng()));
      a[i] = unpack_pixel(static_cast<std::uint32_t>(rng()));
      texels[i] = static_cast<std::uint32_t>(rng());
    }
    // Plants a fully transparent pixel at the start or an opaque one at the end, depending on the
    // length; every third length keeps its random alphas.
    if (n % 3 == 0) src[0][3] = 0;
    if (n % 3 == 1) src[n - 1][3] = 255;
    // From here `a` belongs to the baseline and `b` to the tested build. Each kernel writes onto
    // the result of the one before, and the assertion after each step ensures that the next starts
    // from equal rows.
    auto b = a;
    composite_row(SimdLevel::baseline, src, a);
    composite_row(GetParam(), src, b);
    ASSERT_EQ(a, b) << "composite_row " << n;

    const auto colour = static_cast<std::uint32_t>(rng());
    modulate_composite_row(SimdLevel::baseline, texels, colour, a);
    modulate_composite_row(GetParam(), texels, colour, b);
    ASSERT_EQ(a, b) << "modulate_composite_row " << n;

    // Over a long row the first lane falls from 0.9 below zero and the second climbs from -0.1
    // past one (-0.1 + 39 * 0.029 = 1.031), so clamping at both ends is compared.
    GradientState sa{{0.9f, -0.1f, 0.5f, 0.75f}, {-0.031f, 0.029f, 0.0071f, 0.0063f}};
    GradientState sb = sa;
    const auto texel = static_cast<std::uint32_t>(rng());
    blend_gradient_span(SimdLevel::baseline, sa, texel, a);
    blend_gradient_span(GetParam(), sb, texel, b);
    ASSERT_EQ(a, b) << "blend_gradient_span " << n;
    // The kernel also moves the gradient state forward. The floats must match exactly, not just
    // the pixels they round to.
    ASSERT_EQ(sa.colour, sb.colour) << "advanced colour " << n;
  }
}

TEST_P(KernelLevels, RectanglesOfEveryKind) {
  std::mt19937 rng(41);
  std::uniform_real_distribution<float> coordinate(-3.0f, 50.0f);
  CpuTexture natural = *make_cpu_texture(testing::random_image(48, 48, 9), {}, false);
  for (int n = 0; n < 80; ++n) {
    FillJob job;
    job.clip = {static_cast<std::int64_t>(rng() % 5), 1, 45, 47};
    float x0 = coordinate(rng), x1 = coordinate(rng), y0 = coordinate(rng), y1 = coordinate(rng);
    if (x1 < x0) std::swap(x0, x1);
    if (y1 < y0) std::swap(y0, y1);
    // On the 48 x 48 texture, 20/48 by 9/48 spans 20 x 9 texels, the same as the rectangle's size
    // in pixels.
    if (n % 4 == 0) {  // natural size: the blit path
      x1 = x0 + 20;
      y1 = y0 + 9;
      job.uvs = {{{0.0f, 0.0f}, {20.0f / 48, 0.0f}, {20.0f / 48, 9.0f / 48}}};
    } else {
      job.uvs = {{{0.1f, 0.2f}, {0.9f, 0.2f}, {0.9f, 0.7f}}};
    }
    job.bounds_min = {x0, y0};
    job.bounds_max = {x1, y1};
    job.solid_colour = static_cast<std::uint32_t>(rng());
    if (n % 3 == 0) job.solid_colour |= 0xFF000000u;
    job.vertex_colour = static_cast<std::uint32_t>(rng()) | 0x80000000u;
    for (RectKind kind : {RectKind::opaque, RectKind::blend, RectKind::textured}) {
      // Fresh canvases for each kind keep one kind's output from becoming the background of the
      // next.
      Canvas base(48, 48), tested(48, 48);
      base.randomise(n);
      tested.randomise(n);
      const bool blit_a = fill_rect(SimdLevel::baseline, kind, base.view(), job, &natural);
      const bool blit_b = fill_rect(GetParam(), kind, tested.view(), job, &natural);
      // fill_rect reports a path choice as well as drawing; the builds must make the same choice,
      // even where the pixels would agree.
      ASSERT_EQ(blit_a, blit_b);
      ASSERT_EQ(base.pixels, tested.pixels) << "rect " << n << " kind " << static_cast<int>(kind);
    }
  }
}

// The baseline is left out because it would only be compared with itself. The lambda names the
// instances, and GoogleTest accepts only letters, digits and underscores there.
INSTANTIATE_TEST_SUITE_P(Builds, KernelLevels, ::testing::Values(SimdLevel::sse41, SimdLevel::avx2),
                         [](const auto& info) {
                           return std::string(testing::level_name(info.param));
                         });

}  // namespace
}  // namespace raster
