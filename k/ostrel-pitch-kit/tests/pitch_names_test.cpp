// Pitch names and labels, scale snapping, the property kinds' rounding and texts, and
// the signs the canvas texts use being drawable in both text families.

#include "ostrel/pitch/canvas/pitch_names.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "ostrel/fonts/fonts.h"
#include "ui/context.h"
#include "ui/fonts.h"
#include "ui/text_engine.h"

namespace ostrel::pitch {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

TEST(PitchNames, LabelsTheNearestSemitoneAndItsCents) {
  struct Case {
    float pitch;
    const char* name;
    int cents;
  } cases[] = {
      {61.4f, "C\u266F4", 40}, {61.6f, "D4", -40}, {-3.0f, "C-1", 0},
      {200.0f, "G9", 0},       {kNaN, "C4", 0},    {58.0f, "B\u266D3", 0},
  };
  for (const Case& c : cases) {
    const PitchLabel l = format_pitch_label(c.pitch);
    EXPECT_EQ(l.name, c.name) << c.pitch;
    EXPECT_EQ(l.cents, c.cents) << c.pitch;
  }
  EXPECT_EQ(pitch_name_octave(-3), "A-2");  // octaves floor below 0
}

TEST(PitchNames, SnapsToTheNearestInScalePitchLowerOnATie) {
  ScaleMask cg;
  cg.in_scale[0] = cg.in_scale[7] = true;
  EXPECT_FLOAT_EQ(snap_to_scale(cg, 65.0f), 67.0f);
  EXPECT_FLOAT_EQ(snap_to_scale(cg, 63.5f), 60.0f);
  EXPECT_FLOAT_EQ(snap_to_scale(ScaleMask::chromatic(), 61.6f), 62.0f);
  EXPECT_FLOAT_EQ(snap_to_scale(ScaleMask{}, 61.4f), 61.0f);  // no flag: nearest semitone
  EXPECT_FLOAT_EQ(snap_to_scale(cg, kNaN), 60.0f);
}

TEST(PropertyKinds, QuantizeClampsAndRoundsToTheStep) {
  struct Case {
    PropertyKind kind;
    float value, want;
  } cases[] = {
      {PropertyKind::Vibrato, kNaN, 1.0f},  {PropertyKind::Gain, 13.0f, 12.0f},
      {PropertyKind::Fine, 12.5f, 13.0f},   {PropertyKind::Formant, -0.26f, -0.3f},
      {PropertyKind::Drift, 0.256f, 0.26f}, {PropertyKind::Gain, -30.0f, -24.0f},
      {PropertyKind::Fine, kNaN, 0.0f},
  };
  for (const Case& c : cases)
    EXPECT_FLOAT_EQ(quantize(c.kind, c.value), c.want) << static_cast<int>(c.kind) << c.value;
}

TEST(PropertyKinds, FormatsEachKind) {
  EXPECT_EQ(format(PropertyKind::Drift, 0.256f), "26%");
  EXPECT_EQ(format(PropertyKind::Gain, 3.2f), "+3.2 dB");
  EXPECT_EQ(format(PropertyKind::Fine, -7.0f), "-7\u00A2");
  EXPECT_EQ(format(PropertyKind::Formant, -1.0f), "-1.0 st");
  EXPECT_EQ(format(PropertyKind::Vibrato, 0.85f), "85%");
}

// The kit's faces as a product registers them: every sign of the canvas texts must come
// from some face of each family, never from a missing-glyph box.
TEST(PitchNames, CanvasSignsRenderInBothFamilies) {
  ui::Context ctx;
  auto engine = std::make_shared<ui::TextEngine>();
  ctx.set_text_layouter(engine);
  register_fonts(ctx);
  for (const char* sign : {"\u266F", "\u266D", "\u00A2", "\u2212", "\u00D7", "\u00B7", "\u2013"}) {
    for (std::string_view family : {ui::kProportionalFamily, ui::kMonospaceFamily}) {
      const std::string face = engine->face_for(sign, family);
      ASSERT_FALSE(face.empty()) << sign << " in " << family;
      EXPECT_EQ(engine->covers(face, sign), true) << sign << " in " << family << " by " << face;
    }
  }
}

}  // namespace
}  // namespace ostrel::pitch
