/*
 * Paints parameter glyphs into a recorder and checks the shapes that come out, without rasterizing
 * anything. Small builders make the glyph data, record_glyph() paints it into one fixed box, and
 * the tests read the recorded paths, lines, circles and meshes by index. Those indices follow the
 * paint order, so a change in the order of drawing breaks tests even when the picture looks the
 * same. Positions are turned back into fractions of the box before they are compared. The
 * remaining tests call the colour, box, compressor curve and point functions directly and compare
 * them with numbers worked out by hand.
 */
#include "nattle/views/glyphs.h"

#include <gtest/gtest.h>

#include <cmath>

#include "fx/mixbus/param_table.h"
#include "fx/mixbus/stereo_stages.h"
#include "recorded_glyph.h"

namespace nattle::views {
namespace {

using testing::record;
using testing::record_glyph;

// The box starts away from the origin and is not square, so a glyph that forgets the offset or
// swaps width and height gives wrong fractions.
const ui::Rect kBox{{100, 40}, {200, 100}};  // 100 x 60

// Box fraction from the left edge: x = 150 gives (150 - 100) / 100 = 0.5.
float u_of(ui::Vec2 p) {
  return (p.x - kBox.min.x) / kBox.width();
}
// Box fraction from the top edge, growing downwards: y = 70 gives (70 - 40) / 60 = 0.5. A smaller
// v is therefore higher on screen.
float v_of(ui::Vec2 p) {
  return (p.y - kBox.min.y) / kBox.height();
}

// A band glyph: a bump at the centre, its range curves above and below, the marker at M.
ParameterGlyph band_glyph(float marker = 0.5f) {
  ParameterGlyph g;
  g.kind = GlyphKind::BandResponse;
  for (int i = 0; i < 49; ++i) {
    // A bell over 49 samples that is 1 at i = 24 and nearly 0 at both ends, about 0.00001 at i =
    // 0.
    const float bump = std::exp(-std::pow((i / 48.0f - 0.5f) / 0.15f, 2.0f));
    // The small slope matters to the marker test: near the left end the bell is flat, and without
    // the slope a[1] and a[2] would differ by too little to show which one was picked.
    g.a.push_back(0.6f - 0.3f * bump + 0.001f * i);  // distinct at every index
    g.b.push_back(0.6f - 0.5f * bump);
    g.c.push_back(0.6f + 0.3f * bump);
  }
  g.marker = marker;
  return g;
}

// A flag of 0 gives a hero curve that climbs on screen from v = 0.89, any other flag one that
// drops from v = 0.11.
ParameterGlyph time_glyph(float time, float reference, std::uint8_t flag) {
  ParameterGlyph g;
  g.kind = GlyphKind::TimeConstant;
  g.time = time;
  g.reference_time = reference;
  g.flag = flag;
  return g;
}

// One sine period and its tanh-shaped copy. Sample 16 is the quarter period, so scale 0.8 gives a
// = 0.8 and b = tanh(1.2), about 0.83, there; scale 0 gives silence in both curves.
ParameterGlyph saturation_glyph(float scale) {
  ParameterGlyph g;
  g.kind = GlyphKind::Saturation;
  for (int i = 0; i < 64; ++i) {
    const float x = scale * std::sin(2.0f * 3.14159265f * i / 64.0f);
    g.a.push_back(x);
    g.b.push_back(std::tanh(1.5f * x));
  }
  return g;
}

// One glyph of every kind, with plausible data.
std::vector<ParameterGlyph> every_kind() {
  std::vector<ParameterGlyph> out;
  out.push_back(band_glyph());
  ParameterGlyph mix;
  mix.kind = GlyphKind::CompressionMix;
  std::array<float, 49> envelope{};
  for (int i = 0; i < 49; ++i) envelope[i] = 0.95f * std::exp(-3.0f * i / 48.0f);
  mix.a.assign(envelope.begin(), envelope.end());
  const auto squeezed = compressed_envelope(envelope, fx::mixbus::Patch::default_patch());
  mix.b.assign(squeezed.begin(), squeezed.end());
  out.push_back(mix);
  ParameterGlyph ratio;
  ratio.kind = GlyphKind::Ratio;
  std::array<float, 49> levels{};
  for (int i = 0; i < 49; ++i) levels[i] = i / 48.0f;
  ratio.a.assign(levels.begin(), levels.end());
  const auto curve = static_compression_curve(levels, -18.0f, fx::mixbus::Patch::default_patch());
  ratio.b.assign(curve.begin(), curve.end());
  ratio.marker = 0.38f;
  out.push_back(ratio);
  out.push_back(saturation_glyph(0.8f));
  out.push_back(time_glyph(50.0f, 100.0f, 1));
  // These three kinds get no curve data; the tests below steer them through the value passed to
  // record_glyph().
  for (GlyphKind k : {GlyphKind::Width, GlyphKind::Balance, GlyphKind::StereoLink}) {
    ParameterGlyph g;
    g.kind = k;
    out.push_back(g);
  }
  return out;
}

TEST(NattleGlyphs, ColourFactorRoundsAndClampsEveryChannel) {
  struct Case {
    ui::Color32 color;
    float factor;
    ui::Color32 want;
  };
  // Alpha is scaled like the colour channels: 255 * 0.5 = 127.5 becomes 128 and 128 becomes 64.
  // Results above 255 stop there, as 200 * 2 does, while a negative or NaN factor ends at 0
  // instead of reaching an integer conversion out of range.
  const Case cases[] = {
      {{255, 100, 3, 128}, 0.5f, {128, 50, 2, 64}},
      {{200, 120, 40, 255}, 0.22f, {44, 26, 9, 56}},
      {{200, 120, 40, 255}, 1.0f, {200, 120, 40, 255}},
      {{200, 120, 40, 200}, 2.0f, {255, 240, 80, 255}},
      {{200, 120, 40, 255}, -1.0f, {0, 0, 0, 0}},
      {{200, 120, 40, 255}, std::nanf(""), {0, 0, 0, 0}},
  };
  for (const Case& c : cases) EXPECT_EQ(glyph_color(c.color, c.factor), c.want) << c.factor;
}

TEST(NattleGlyphs, BoxFitsTheControl) {
  struct Case {
    ui::Vec2 control;
    float width, height;
  };
  // The sizes fit a width of the control less 14, held within 22 and 130, and a height of the
  // control less 13, at most 0.68 of the width and at least 14. For 100 x 60 that is 86 x 47; for
  // 20 x 40 the width rises to 22 and the height is cut to 22 * 0.68 = 14.96.
  const Case cases[] = {
      {{20, 40}, 22, 14.96f},    // widened to 22
      {{300, 300}, 130, 88.4f},  // capped at 130
      {{40, 20}, 26, 14},        // height never below 14
      {{100, 60}, 86, 47},
  };
  for (const Case& c : cases) {
    const ui::Rect control = ui::Rect::from_min_size({10, 30}, c.control);
    const ui::Rect box = glyph_box(control);
    EXPECT_NEAR(box.width(), c.width, 1e-4f) << c.control.x;
    EXPECT_NEAR(box.height(), c.height, 1e-4f) << c.control.x;
    EXPECT_NEAR(box.center().x, control.center().x, 1e-4f);
    EXPECT_NEAR(box.center().y, control.center().y - 3, 1e-4f);
  }
}

TEST(NattleGlyphs, BandGlyphDrawsFamilyHeroAndMarker) {
  // The marker is 1.5 / 48, which a float holds exactly, so the sample position falls precisely on
  // a half.
  const testing::Recorded r = record_glyph(band_glyph(0.03125f), 0, kBox);
  // 13 family curves, the soft and sharp strokes, the glow band and two discs.
  ASSERT_EQ(r.paths.size(), 15u);
  ASSERT_EQ(r.meshes.size(), 1u);
  ASSERT_EQ(r.circles.size(), 2u);
  EXPECT_FLOAT_EQ(r.paths[0].stroke.width, 1.0f);
  EXPECT_EQ(r.paths[0].stroke.color, glyph_color({200, 120, 40, 255}, 0.29f));
  // The first and last family curves are stronger than this inner one, 0.29 against 0.18, which
  // outlines the range.
  EXPECT_EQ(r.paths[1].stroke.color, glyph_color({200, 120, 40, 255}, 0.18f));
  EXPECT_EQ(r.paths[12].stroke.color, glyph_color({200, 120, 40, 255}, 0.29f));
  EXPECT_FLOAT_EQ(r.paths[13].stroke.width, 5.0f);
  EXPECT_FLOAT_EQ(r.paths[14].stroke.width, 1.65f);
  // near(48 * 0.03125) = near(1.5) = 2: halves go away from zero.
  EXPECT_NEAR(v_of(r.circles[0].center), band_glyph().a[2], 1e-5f);
  EXPECT_FLOAT_EQ(r.circles[0].radius, 5.0f);
  EXPECT_FLOAT_EQ(r.circles[1].radius, 2.65f);

  // The glow: transparent at both ends, 0.22 over the middle, fading downwards.
  const ui::Mesh& glow = *r.meshes[0].mesh;
  // Two vertices per sample, the curve point at 2i and its lower partner at 2i + 1. The 48 gaps
  // take two triangles each, so the second gap starts at index 6 with vertex 2 and ends with
  // vertex 5.
  ASSERT_EQ(glow.vertices.size(), 98u);
  ASSERT_EQ(glow.indices.size(), 6u * 48);
  EXPECT_EQ(glow.indices[6], 2u);
  EXPECT_EQ(glow.indices[11], 5u);
  for (std::size_t i = 0; i < 49; ++i) {
    const float u = i / 48.0f;
    const ui::Vertex& top = glow.vertices[2 * i];
    const ui::Vertex& bottom = glow.vertices[2 * i + 1];
    EXPECT_TRUE(bottom.color.is_transparent());
    // The glow hangs 0.48 of the box below the curve but stops at the bottom edge: a top at 0.6
    // would reach 1.08 and is held at 1.
    EXPECT_NEAR(v_of(bottom.pos), std::fmin(v_of(top.pos) + 0.48f, 1.0f), 1e-5f);
    if (i == 0 || i == 48) {
      EXPECT_TRUE(top.color.is_transparent()) << i;
    }
    // Full strength is required from i = 6 to i = 42. The samples between that span and the
    // transparent ends are left unchecked.
    if (u >= 1.0f / 9 && u <= 8.0f / 9) {
      EXPECT_EQ(top.color, glyph_color({200, 120, 40, 255}, 0.22f)) << i;
    }
  }
}

// 48 * 1.02 = 48.96 rounds to 49, one past the last sample, so painting must stop the process with
// a message that mentions the marker. EXPECT_DEATH runs the call in a child process, and the
// DeathTest suffix makes GoogleTest run this suite before the ordinary ones.
TEST(NattleGlyphsDeathTest, MarkerBeyondTheCurveIsABrokenInvariant) {
  EXPECT_DEATH(record_glyph(band_glyph(1.02f), 0, kBox), "marker");
}

TEST(NattleGlyphs, TimeConstantDotFollowsTheTimeRatio) {
  struct Case {
    float time, reference;
    std::uint8_t flag;
    float u, v;
  };
  const float e1 = std::exp(-1.0f);
  // The dot's height marks one time constant and ignores the times: 0.11 + 0.78 * 0.368 = 0.397
  // with flag 0. Its u grows with the square root of time / reference, so a tenth of the time
  // gives 0.6086 * 0.316 = 0.1925.
  const Case cases[] = {
      {100, 100, 0, 0.608581f, 0.11f + 0.78f * e1},
      {100, 100, 1, 0.608581f, 0.11f + 0.78f * (1 - e1)},
      {10, 100, 0, 0.192450f, 0.11f + 0.78f * e1},
  };
  for (const Case& c : cases) {
    const testing::Recorded r = record_glyph(time_glyph(c.time, c.reference, c.flag), 0, kBox);
    ASSERT_EQ(r.circles.size(), 2u);
    EXPECT_NEAR(u_of(r.circles[1].center), c.u, 1e-4f);
    EXPECT_NEAR(v_of(r.circles[1].center), c.v, 1e-4f);
    // Nine family curves of 48 points, then the hero of 64 through the dot.
    ASSERT_EQ(r.paths.size(), 11u);
    EXPECT_EQ(r.paths[0].points.size(), 48u);
    EXPECT_EQ(r.paths[10].points.size(), 64u);
    // The hero starts at the top (falling) or the bottom (rising) of its range.
    EXPECT_NEAR(v_of(r.paths[10].points[0]), c.flag ? 0.11f : 0.89f, 1e-5f);
  }
}

TEST(NattleGlyphs, TransparentColourDrawsNothing) {
  // Runs over all the kinds, since one that still recorded shapes at zero alpha would cost work
  // for nothing visible.
  for (const ParameterGlyph& g : every_kind()) {
    const testing::Recorded r = record_glyph(g, 0.6f, kBox, ui::Color32::transparent());
    EXPECT_EQ(r.total, 0u) << int(g.kind);
  }
  // Calls the family painter directly with an opaque colour, so this empty result does not come
  // from the colour passed in.
  const testing::Recorded family = record([](const ui::Painter& p) {
    paint_family_curve({&p, kBox, {200, 120, 40, 255}}, band_glyph(), FamilySource::BandRange, 0.5f,
                       49, 0.0f, 1.0f);
  });
  EXPECT_EQ(family.total, 0u);
}

TEST(NattleGlyphs, SilentSaturationDrawsWithTheSmallestPeak) {
  const ParameterGlyph silent = saturation_glyph(0.0f);
  // The peak is a divisor when samples are scaled to the box, so a floor of 0.001 keeps silence
  // from becoming 0 / 0.
  EXPECT_FLOAT_EQ(glyph_peak(silent.a, silent.b), 0.001f);
  const float nan = std::nanf("");
  // NaN samples are skipped, magnitudes count rather than signs, and the two lists may differ in
  // length: the largest of 0.5, 0.2 and 0.7 wins.
  const std::vector<float> a = {nan, -0.5f, 0.2f}, b = {nan, 0.7f};
  EXPECT_FLOAT_EQ(glyph_peak(a, b), 0.7f);
  const testing::Recorded r = record_glyph(silent, 0, kBox);
  ASSERT_EQ(r.paths.size(), 14u);  // 12 stack curves, soft and sharp hero
  EXPECT_TRUE(r.circles.empty());
  for (const ui::PathShape& path : r.paths) {
    for (const ui::Vec2& p : path.points) ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
  }
  EXPECT_NEAR(v_of(r.paths.back().points[10]), 0.61f, 1e-5f);
  // The loudest sample reaches 0.37 of the box above the hero's rest line.
  const ParameterGlyph loud = saturation_glyph(0.8f);
  // Sample 16 of the shaped curve is the peak of both lists, so it scales to exactly 1 and lands
  // at 0.61 - 0.37 = 0.24. hero_point() answers in box fractions, hence no v_of() here.
  EXPECT_NEAR(hero_point(loud, HeroSource::Saturation, 16, 64).y, 0.61f - 0.37f, 1e-5f);
}

TEST(NattleGlyphs, BalanceEndsCollapseTheOuterNeedles) {
  // Both ends are tried because the clamp acts on opposite sides of the fan.
  for (float value : {0.0f, 1.0f}) {
    ParameterGlyph g;
    g.kind = GlyphKind::Balance;
    const testing::Recorded r = record_glyph(g, value, kBox);
    ASSERT_EQ(r.lines.size(), 17u);
    ASSERT_EQ(r.paths.size(), 6u);
    // Nine needles point at the clamped end: the centre one and the eight beyond it.
    const ui::Vec2 end = r.lines[8].b;
    int collapsed = 0;
    for (const ui::LineSegmentShape& line : r.lines) {
      if (std::abs(line.b.x - end.x) < 1e-4f && std::abs(line.b.y - end.y) < 1e-4f) ++collapsed;
      EXPECT_NEAR(u_of(line.a), 0.5f, 1e-6f);
      EXPECT_NEAR(v_of(line.a), 0.95f, 1e-6f);
    }
    EXPECT_EQ(collapsed, 9);
    // An outermost needle is the faintest: 0.98 - 0.912 leaves a factor of 0.068.
    EXPECT_EQ(r.lines[0].stroke.color, glyph_color({200, 120, 40, 255}, 0.98f - 7.6f * 0.12f));
    EXPECT_NEAR(r.circles[1].center.x, end.x, 1e-4f);
  }
}

TEST(NattleGlyphs, WidthAndLinkFollowTheirValue) {
  ParameterGlyph width;
  width.kind = GlyphKind::Width;
  const testing::Recorded narrow = record_glyph(width, 0.0f, kBox);
  const testing::Recorded wide = record_glyph(width, 1.0f, kBox);
  ASSERT_EQ(wide.paths.size(), 17u);
  for (const ui::PathShape& path : wide.paths) {
    ASSERT_EQ(path.points.size(), 64u);
    // Exact equality is intended: the loop has to close on the very same point, or a gap could
    // show in the stroke.
    EXPECT_EQ(path.points.front(), path.points.back());
  }
  // At width 0 every loop is a vertical line at the centre.
  for (const ui::Vec2& p : narrow.paths[3].points) EXPECT_NEAR(u_of(p), 0.5f, 1e-6f);
  float reach = 0;
  for (const ui::Vec2& p : wide.paths[0].points) reach = std::max(reach, std::abs(u_of(p) - 0.5f));
  EXPECT_GT(reach, 0.3f);

  ParameterGlyph link;
  link.kind = GlyphKind::StereoLink;
  const testing::Recorded tight = record_glyph(link, 1.0f, kBox);
  ASSERT_EQ(tight.paths.size(), 14u);
  // Linked: the waves of a bundle differ only by their offset.
  for (std::size_t j = 0; j < 64; ++j) {
    // Path 6 runs 0.1 of the box above path 0 at each of the 64 points, so with full linking the
    // shape itself does not vary.
    EXPECT_NEAR(v_of(tight.paths[6].points[j]) - v_of(tight.paths[0].points[j]), -0.1f, 1e-5f);
  }
  EXPECT_EQ(tight.paths[6].stroke.color, glyph_color({200, 120, 40, 255}, 0.94f));
}

TEST(NattleGlyphs, EnvelopeAndRatioDataComeFromTheCompressorCurve) {
  // The whole compressor at 2:1.
  fx::mixbus::Patch patch = fx::mixbus::Patch::default_patch();
  // At a mix of 100 no dry signal is blended in, so the results can be compared with the bare
  // transfer curve.
  patch.set_param(fx::mixbus::kCompressionMix, 100.0f);
  patch.set_param(fx::mixbus::kRatio, 2.0f);
  std::array<float, 49> amplitudes{};
  amplitudes.fill(std::pow(10.0f, -30.0f / 20.0f));  // below the threshold: unchanged
  amplitudes[48] = 1.0f;
  const auto env = compressed_envelope(amplitudes, patch);
  EXPECT_NEAR(env[0], amplitudes[0], 1e-6f);
  // Amplitude 1 is 0 dB, so the output must be the transfer value at 0 dB turned back into an
  // amplitude. Both sides use the same patch, which ties the glyph to the compressor itself.
  EXPECT_NEAR(env[48], std::pow(10.0f, fx::mixbus::compressor_transfer_db(patch, 0) / 20), 1e-6f);
  EXPECT_LT(env[48], 0.5f);

  std::array<float, 49> levels{};
  for (int i = 0; i < 49; ++i) levels[i] = i / 48.0f;
  const auto curve = static_compression_curve(levels, -18.0f, patch);
  EXPECT_FLOAT_EQ(curve[0], 0.0f);
  EXPECT_NEAR(curve[12], levels[12], 1e-6f);  // 7.5 dB below the threshold
  // At the threshold the knee takes 0.375 dB: 0.375 / 28 of the level axis.
  std::array<float, 49> at_threshold{};
  // 0.38 is where the threshold sits on the level axis. The top part up to 1 covers 0.62 * 28 =
  // 17.36 dB, the figure used for the last sample.
  at_threshold.fill(0.38f);
  EXPECT_NEAR(static_compression_curve(at_threshold, -18.0f, patch)[0], 0.38f - 0.375f / 28, 1e-5f);
  // 17.36 dB above the threshold at 2:1 comes out 8.68 dB lower.
  EXPECT_NEAR(curve[48], 1.0f - 8.68f / 28, 1e-4f);
}

TEST(NattleGlyphs, PointGeneratorsFillTheirRanges) {
  // The 37 points sweep 270 degrees, 7.5 per step, which puts index 18 at the top. The ends lie 10
  // * sin(45 degrees) = 7.0711 from the centre on each axis.
  const auto arc = knob_arc_points({50, 50}, 10, 1.0f);
  ASSERT_EQ(arc.size(), 37u);
  EXPECT_NEAR(arc[0].x, 50 - 7.0711f, 1e-3f);  // lower left
  EXPECT_NEAR(arc[0].y, 50 + 7.0711f, 1e-3f);
  EXPECT_NEAR(arc[18].y, 40.0f, 1e-3f);         // the top
  EXPECT_NEAR(arc[36].x, 50 + 7.0711f, 1e-3f);  // lower right
  // Value 0 folds all the points onto the start instead of returning an empty list.
  for (const ui::Vec2& p : knob_arc_points({50, 50}, 10, 0.0f)) EXPECT_EQ(p, arc[0]);

  const ui::Rect box{{0, 0}, {56, 100}};
  const auto wave = plate_wave_points(box, 0.5f, 10, 20);
  // Both ends of the range count: 10 to 20 gives 11 points. A range that runs backwards gives
  // none.
  ASSERT_EQ(wave.size(), 11u);
  EXPECT_NEAR(wave[0].x, 10.0f, 1e-5f);
  EXPECT_NEAR(wave[0].y, 100 * (0.56f + 0.14f + 0.086f * std::sin(0.7f + 2.5f)), 1e-3f);
  EXPECT_TRUE(plate_wave_points(box, 0.5f, 5, 4).empty());

  std::array<float, 241> powers{};
  powers.fill(1.0f);
  std::array<float, 29> kernel{};
  kernel.fill(15.0f / 29);  // sums to 15: 0 dB
  const ui::Rect fold{{0, 10}, {240, 70}};
  const auto flat = fold_spectrum_points(fold, powers, kernel, 0, -60, 0, 10);
  // 241 powers in steps of 10 give 0, 10, up to 240. The 29-wide kernel overhangs at both ends,
  // yet the edge points must be as high as the middle ones.
  ASSERT_EQ(flat.size(), 25u);
  for (const ui::Vec2& p : flat) EXPECT_NEAR(p.y, 10.0f, 1e-3f);
  powers.fill(0.001f);  // -30 dB: half way down
  const auto low = fold_spectrum_points(fold, powers, kernel, 0, -60, 3, 0);
  // A step of 0 acts as 1, otherwise the walk would never advance; from 3 to 240 that makes 238
  // points.
  ASSERT_EQ(low.size(), 238u);
  EXPECT_NEAR(low[0].x, 3.0f, 1e-5f);
  EXPECT_NEAR(low[0].y, 40.0f, 1e-3f);

  const std::vector<ui::Vec2> p = {{0, 0}, {2, 4}, {6, 6}}, q = {{2, 2}, {4, 0}};
  // Pairs points by index and stops at the shorter list, so the third point of p has no part in
  // it: (2, 4) and (4, 0) give (3, 2).
  EXPECT_EQ(midpoint_points(p, q), (std::vector<ui::Vec2>{{1, 1}, {3, 2}}));
}

}  // namespace
}  // namespace nattle::views
