// The Contour display through headless frames: a section that does not run draws flat
// grey curves and 0 dB labels, handles sit on their cuts and drags ask for values, the
// chip flips above near the bottom, and narrow frames leave out the frequencies.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "fx/mixbus/param_table.h"
#include "fx/mixbus/stereo_stages.h"
#include "plot_rig.h"
#include "ui/harness.h"

namespace nattle::views {
namespace {

using testing::PlotRig;
namespace mb = fx::mixbus;
using Kind = ProgramCommand::Kind;

const ui::Color32 kGrey = ui::Color32::from_rgb(0x85, 0x88, 0x9B);

// Contour mode with live cuts on two bands.
void open_contour(PlotRig& rig) {
  rig.flags.open_stage = 1;
  rig.model.meters.values[mb::kBassReduction] = 4.0f;
  rig.model.meters.values[mb::kHarshnessReduction] = 2.0f;
}

// The chips' texts: everything painted with the handle label fonts.
std::vector<std::string> chip_texts(const PlotRig& rig) {
  std::vector<std::string> out;
  const float y_base = rig.area.min.y + 21.0f;
  for (const auto& t : rig.f.texts())
    if (std::abs(t.pos.y + t.size.y * 0.5f - y_base) > 1.0f &&
        t.text.find("dB") != std::string::npos)
      out.push_back(t.text);
  return out;
}

TEST(NattleContourDisplay, SectionNotRunningDrawsFlatGreyCurves) {
  struct Case {
    bool enabled, bypass;
  };
  for (const Case c : {Case{false, false}, Case{true, true}}) {
    PlotRig rig;
    open_contour(rig);
    rig.model.patch.set_param(mb::kBassControl, 80.0f);
    rig.model.patch.set_param(mb::kContourEnabled, c.enabled ? 1.0f : 0.0f);
    rig.model.patch.set_param(mb::kBypass, c.bypass ? 1.0f : 0.0f);
    rig.f.h.pointer_gone();
    rig.step();
    const PlotFrame fr = rig.frame();
    // The dashed set curve (1.5-point dashes) and the glowing live curve (its 1.9-point
    // core) lie on 0 dB in grey, whatever the meters report.
    struct Line {
      float width;
      std::size_t least;
    };
    for (const Line line : {Line{1.5f, 10}, Line{1.9f, 1}}) {
      std::size_t paths = 0;
      for (const auto& p : rig.f.shapes_of<ui::PathShape>()) {
        if (p.stroke.width != line.width) continue;
        ++paths;
        EXPECT_EQ(p.stroke.color, kGrey);
        for (const ui::Vec2 v : p.points) EXPECT_NEAR(v.y, fr.y_of(0.0f), 1e-3f);
      }
      EXPECT_GE(paths, line.least) << line.width;
    }
    // The idle labels read 0 dB, and no live dot is drawn.
    for (const std::string& t : chip_texts(rig))
      EXPECT_NE(t.find("0.0 dB"), std::string::npos) << t;
    EXPECT_EQ(chip_texts(rig).size(), 3u);
    for (const auto& circle : rig.f.shapes_of<ui::CircleShape>())
      EXPECT_NE(circle.radius, 3.0f) << c.enabled << c.bypass;
  }
}

TEST(NattleContourDisplay, HandleAtZeroSitsOnZeroAndUpwardDragAsksBelowIt) {
  PlotRig rig;
  open_contour(rig);
  rig.apply = false;
  rig.step();
  const PlotFrame fr = rig.frame();
  const ui::Vec2 handle{fr.x_of(330.0f), fr.y_of(0.0f)};
  const auto circles = rig.f.shapes_of<ui::CircleShape>();
  EXPECT_TRUE(std::ranges::any_of(circles, [&](const ui::CircleShape& c) {
    return c.radius == 5.5f && std::abs(c.center.x - handle.x) < 1e-3f &&
           std::abs(c.center.y - handle.y) < 1e-3f;
  }));
  rig.f.h.move_to(handle);
  rig.f.h.press();
  rig.step();
  rig.f.h.move_to({handle.x, handle.y - 10.0f});
  rig.step();
  rig.f.h.release();
  rig.step();
  const auto edits = rig.edits();
  ASSERT_EQ(edits.size(), 3u);
  EXPECT_EQ(edits[0].kind, Kind::BeginGesture);
  EXPECT_EQ(edits[1].id, mb::kLowMidControl);
  EXPECT_NEAR(edits[1].value, -10.0f * 100.0f / (0.46f * fr.height()), 1e-3f);
  EXPECT_EQ(edits[2].kind, Kind::EndGesture);
  // The parameter setter holds it at 0.
  mb::Patch patch = rig.model.patch;
  patch.set_param(edits[1].id, edits[1].value);
  EXPECT_EQ(patch.param(mb::kLowMidControl), 0.0f);
}

TEST(NattleContourDisplay, ChipFlipsAboveNearTheBottom) {
  // A short plot: the full cut puts the bass handle within 33 points of the bottom.
  PlotRig rig({1080.0f, 130.0f});
  open_contour(rig);
  rig.model.patch.set_param(mb::kBassControl, 100.0f);
  rig.f.h.pointer_gone();
  rig.step();
  const PlotFrame fr = rig.frame();
  std::array<float, 3> set = mb::contour_depth_db(rig.model.patch);
  auto y_at = [&](float hz) {
    float v = hz;
    mb::contour_response_db(set, 48000.0f, std::span<float>(&v, 1));
    return fr.y_of(v);
  };
  ASSERT_GT(y_at(85.0f) + 33.0f, fr.bottom);
  ASSERT_LT(y_at(330.0f) + 33.0f, fr.bottom);
  for (const auto& chip : rig.f.shapes_of<ui::RectShape>()) {
    if (std::abs(chip.rect.height() - 21.0f) > 1e-3f) continue;
    const float x = chip.rect.center().x;
    if (std::abs(x - fr.x_of(85.0f)) < 1e-3f) {
      EXPECT_NEAR(chip.rect.center().y, y_at(85.0f) - 23.0f, 1e-3f);
    }
    if (std::abs(x - fr.x_of(330.0f)) < 1e-3f) {
      EXPECT_NEAR(chip.rect.center().y, y_at(330.0f) + 23.0f, 1e-3f);
    }
  }
}

TEST(NattleContourDisplay, NarrowFramesShowValuesWithoutFrequencies) {
  struct Case {
    float width;
    bool frequencies;
  };
  for (const Case c : {Case{1080, true}, Case{620, true}, Case{560, false}}) {
    PlotRig rig({c.width, 500.0f});
    open_contour(rig);
    rig.f.h.pointer_gone();
    rig.step();
    ASSERT_EQ(rig.frame().width() >= 530.0f, c.frequencies);
    const auto texts = chip_texts(rig);
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[0].find("85 Hz") == 0, c.frequencies) << texts[0];
    EXPECT_EQ(texts[2].find("4.40 kHz") == 0, c.frequencies) << texts[2];
    // Idle: the live cut as a negative level.
    EXPECT_NE(texts[0].find("-4.0 dB"), std::string::npos) << texts[0];
  }
}

}  // namespace
}  // namespace nattle::views
