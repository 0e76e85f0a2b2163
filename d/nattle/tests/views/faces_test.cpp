/*
 * Checks the small drawings that stand for mix parameters, from the data built out of a patch and
 * a sample rate to the shapes painted from it. A face is built for one parameter id, may be null
 * when the parameter has no drawing, and is then handed to the painter, which has to accept that
 * null. Curves are stored as heights in a unit box where larger numbers lie lower, and markers as
 * positions along a logarithmic frequency window. The cached lookup is tested apart from the plain
 * build, because it must notice a change of either patch or rate.
 */
#include "nattle/views/faces.h"

#include <gtest/gtest.h>

#include <cmath>

#include "recorded_glyph.h"
#include "ui/context.h"

namespace nattle::views {
namespace {

namespace mb = fx::mixbus;
using mb::Patch;

TEST(NattleFaces, BandWindowsFollowTheRateAndTheBand) {
  Patch bass = Patch::default_patch();
  // 95 Hz is picked so that a fifth of it, 19 Hz, falls just below the 20 Hz floor.
  bass.set_param(mb::kBassFrequency, 95.0f);
  struct Case {
    unsigned id;
    float rate;
    float lo, hi;
  };
  // A window spans a fifth of the band to five times the band, then the limits apply. Air at 8700
  // Hz gives 1740 to 43500, and the top is cut to 0.48 x 44100 = 21168. At a rate of 4000 the top
  // is 1920, so the bottom comes down from 1740 to 960.
  const Case cases[] = {
      {mb::kAir, 44100.0f, 1740.0f, 21168.0f},  // top at 0.48 of the rate
      {mb::kBass, 8000.0f, 20.0f, 475.0f},      // five times the band, floor 20 Hz
      {mb::kLowCut, 48000.0f, 20.0f, 325.0f},   // the fixed 65 Hz band
      {mb::kAir, 4000.0f, 960.0f, 1920.0f},     // the bottom at most half the top
  };
  for (const Case& c : cases) {
    const FaceWindow w = band_face_window(c.id, bass, c.rate);
    EXPECT_NEAR(w.lo, c.lo, 0.01f) << c.id << " at " << c.rate;
    EXPECT_NEAR(w.hi, c.hi, 0.01f) << c.id << " at " << c.rate;
  }
}

TEST(NattleFaces, MarkersSitAtTheBandFrequency) {
  Patch patch = Patch::default_patch();
  patch.set_param(mb::kLowCut, 0.0f);
  // A low cut at 0 has no logarithm, so its marker is pinned to the left edge.
  EXPECT_EQ(build_parameter_face(mb::kLowCut, patch, 44100.0f)->marker, 0.0f);
  patch.set_param(mb::kLowCut, 65.0f);
  // The marker is the logarithmic position inside the window: ln(3.25) / ln(16.25) is about 0.42
  // for 65 Hz between 20 and 325 Hz.
  EXPECT_NEAR(build_parameter_face(mb::kLowCut, patch, 44100.0f)->marker,
              std::log(65.0f / 20.0f) / std::log(325.0f / 20.0f), 1e-5f);
  EXPECT_NEAR(build_parameter_face(mb::kAir, patch, 44100.0f)->marker,
              std::log(8700.0f / 1740.0f) / std::log(21168.0f / 1740.0f), 1e-5f);
  // A rate that leaves no window still gives a drawable marker.
  EXPECT_EQ(build_parameter_face(mb::kBass, patch, 0.0f)->marker, 0.0f);
}

// Curve a is the current value, b and c are the parameter's two extremes. For a gain, b is the
// deepest cut and c the largest boost, with 0 dB in the middle.
TEST(NattleFaces, CurvesShowTheValueBetweenItsBounds) {
  const Patch flat = Patch::default_patch();
  const ParameterFace bass = build_parameter_face(mb::kBass, flat, 48000.0f);
  ASSERT_EQ(bass->kind, GlyphKind::BandResponse);
  // The index loop below and the checks on sample 24 rely on 49 points, whose middle is sample 24.
  ASSERT_EQ(bass->a.size(), 49u);
  for (std::size_t j = 0; j < 49; ++j) {
    EXPECT_NEAR(bass->a[j], 0.5f, 1e-4f) << j;       // 0 dB rests mid-box
    EXPECT_GE(bass->b[j], bass->a[j] - 1e-6f) << j;  // a cut hangs lower
    EXPECT_LE(bass->c[j], bass->a[j] + 1e-6f) << j;  // a boost rises
  }
  EXPECT_LT(bass->c.front(), 0.3f);  // the shelf's boost at the low end
  EXPECT_NEAR(build_parameter_face(mb::kLowCut, flat, 48000.0f)->a[24], 0.16f, 1e-4f);

  Patch cut = flat;
  cut.set_param(mb::kLowMidControl, 100.0f);
  const ParameterFace full = build_parameter_face(mb::kLowMidControl, cut, 48000.0f);
  const ParameterFace none = build_parameter_face(mb::kLowMidControl, flat, 48000.0f);
  // A cut amount uses the bounds differently from a gain: b is no cut, a flat line at 0.14, and c
  // is the full cut. At 100 the current curve meets c, at the default it meets b.
  EXPECT_EQ(full->a, full->c);
  EXPECT_EQ(none->a, none->b);
  EXPECT_EQ(none->b, std::vector<float>(49, 0.14f));
  EXPECT_GT(full->a[24], 0.2f);  // the cut dips at the band centre
  // With neither limit reached, the band sits in the logarithmic middle of its window, since ln(5)
  // / ln(25) = 0.5.
  EXPECT_EQ(full->marker, 0.5f);
}

TEST(NattleFaces, KindsAndDataByParameter) {
  const Patch patch = Patch::default_patch();
  // Parameters without a drawing return null, so callers must check before reading a face.
  for (unsigned id : {0u, 1u, 3u, 13u, 17u, 19u, 20u, 27u, 32u, 35u, 38u})
    EXPECT_EQ(build_parameter_face(id, patch, 48000.0f), nullptr) << id;

  const ParameterFace attack = build_parameter_face(mb::kAttack, patch, 48000.0f);
  EXPECT_EQ(attack->kind, GlyphKind::TimeConstant);
  // The flag separates the two time-constant drawings: 1 for the attack, 0 for the limiter release
  // below.
  EXPECT_EQ(attack->flag, 1);
  EXPECT_EQ(attack->time, 25.0f);
  EXPECT_EQ(attack->reference_time, 100.0f);
  EXPECT_EQ(build_parameter_face(mb::kLimiterRelease, patch, 48000.0f)->flag, 0);

  const ParameterFace ratio = build_parameter_face(mb::kRatio, patch, 48000.0f);
  EXPECT_EQ(ratio->kind, GlyphKind::Ratio);
  // Sample 12 of 49 lies at 12 / 48 = 0.25 of the way, and the curve has that same height there.
  EXPECT_EQ(ratio->a[12], 0.25f);
  EXPECT_EQ(ratio->marker, 0.38f);
  EXPECT_EQ(ratio->b.size(), 49u);

  const ParameterFace mix = build_parameter_face(mb::kCompressionMix, patch, 48000.0f);
  EXPECT_EQ(mix->kind, GlyphKind::CompressionMix);
  // The first sample of a fixed outline: a floor of 0.04 plus three bell curves centred at 0.23,
  // 0.44 and 0.71, taken at 0. The first bell adds about 0.008 and the others next to nothing,
  // giving roughly 0.048.
  EXPECT_NEAR(mix->a[0],
              0.04f + 0.89f * std::exp(-std::pow(0.23f / 0.106f, 2.0f)) +
                  0.26f * std::exp(-std::pow(0.44f / 0.16f, 2.0f)) +
                  0.57f * std::exp(-std::pow(0.71f / 0.094f, 2.0f)),
              1e-6f);
  // This outline has 64 points, not the 49 of the band curves, so painting cannot assume one
  // length.
  EXPECT_EQ(build_parameter_face(mb::kSaturationMix, patch, 48000.0f)->a.size(), 64u);
  EXPECT_EQ(build_parameter_face(mb::kWidth, patch, 48000.0f)->kind, GlyphKind::Width);
  EXPECT_EQ(build_parameter_face(mb::kBalance, patch, 48000.0f)->kind, GlyphKind::Balance);
  EXPECT_EQ(build_parameter_face(mb::kStereoLink, patch, 48000.0f)->kind, GlyphKind::StereoLink);
}

TEST(NattleFaces, TheCacheSharesAFaceUntilThePatchOrRateChanges) {
  ui::Context ctx;
  const Patch patch = Patch::default_patch();
  const ParameterFace first = parameter_face(ctx, mb::kBass, patch, 44100.0f);
  // Faces are compared as pointers, so equality means the very same object came back and not
  // merely equal data.
  EXPECT_EQ(parameter_face(ctx, mb::kBass, patch, 44100.0f), first);

  Patch value = patch;
  value.set_param(mb::kRelease, 300.0f);  // another parameter still counts
  Patch toggled = patch;
  toggled.set_param(mb::kLimiterEnabled, 0.0f);
  EXPECT_NE(parameter_face(ctx, mb::kBass, value, 44100.0f), first);
  EXPECT_NE(parameter_face(ctx, mb::kBass, toggled, 44100.0f), first);
  EXPECT_NE(parameter_face(ctx, mb::kBass, patch, 48000.0f), first);
  // Each parameter keeps its own entry.
  const ParameterFace air = parameter_face(ctx, mb::kAir, patch, 48000.0f);
  EXPECT_EQ(parameter_face(ctx, mb::kAir, patch, 48000.0f), air);
  EXPECT_NE(air, parameter_face(ctx, mb::kBass, patch, 48000.0f));
  // A parameter without a face yields null through the cache too.
  EXPECT_EQ(parameter_face(ctx, mb::kInput, patch, 48000.0f), nullptr);
}

TEST(NattleFaces, HighlightedGlyphMovesTowardTheText) {
  const ui::Color32 base = ui::Color32::from_rgb(200, 100, 0);
  const ui::Color32 text = ui::Color32::from_rgb(0, 100, 255);
  EXPECT_EQ(face_glyph_colour(base, text, false), base);
  // 200 x 0.65 = 130, 100, 255 x 0.35 = 89.25
  EXPECT_EQ(face_glyph_colour(base, text, true), ui::Color32::from_rgb(130, 100, 89));
}

TEST(NattleFaces, NoFaceDrawsNothing) {
  EditorPalette palette{};
  const ui::Rect box{{10, 10}, {110, 70}};
  const auto none = testing::record([&](const ui::Painter& p) {
    paint_face_glyph(nullptr, p, box, palette, ui::Color32::white(), false, 0.5f);
  });
  EXPECT_EQ(none.total, 0u);
  // The same recorder and box with a real face must produce shapes, which proves that the zero
  // above comes from the null face.
  const auto drawn = testing::record([&](const ui::Painter& p) {
    paint_face_glyph(build_parameter_face(mb::kBass, Patch::default_patch(), 48000.0f), p, box,
                     palette, ui::Color32::white(), false, 0.5f);
  });
  EXPECT_GT(drawn.total, 0u);
}

TEST(NattleFaces, BrokenPatchesAndRatesStillPaint) {
  Patch broken = Patch::default_patch();
  broken.values.fill(std::nanf(""));  // stored behind the setter's back
  EditorPalette palette{};
  // There is nothing to expect beyond getting through: each parameter, including those whose face
  // is null, is built and painted with NaN values at a normal, a zero and a NaN rate.
  for (float rate : {48000.0f, 0.0f, std::nanf("")})
    for (unsigned id = 0; id < mb::kPatchParams; ++id) {
      const ParameterFace face = build_parameter_face(id, broken, rate);
      testing::record([&](const ui::Painter& p) {
        paint_face_glyph(face, p, {{0, 0}, {100, 60}}, palette, ui::Color32::white(), true, 0.5f);
      });
    }
}

TEST(NattleFaces, ParamEntryIsTheEngineRow) {
  EXPECT_EQ(param_entry(mb::kAttack).min, 0.2f);
  EXPECT_EQ(param_entry(mb::kAttack).name, "Attack");
  EXPECT_EQ(param_entry(mb::kBypass).section, mb::MixSection::Global);
}

}  // namespace
}  // namespace nattle::views
