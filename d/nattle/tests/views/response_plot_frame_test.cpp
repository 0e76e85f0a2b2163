// What a user sees: the response plot at the editor's size with Bass +6 dB and a live
// pink-noise spectrum, rasterized on the CPU and read back as pixels, before and after
// a scripted drag of the Bass node; and what bad numbers make of the picture.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "fx/mixbus/param_table.h"
#include "fx/mixbus/stereo_stages.h"
#include "fx/mixbus/tone_stage.h"
#include "nattle/service/spectrum/spectrum_analysis.h"
#include "ostrel/theme/theme.h"
#include "plot_rig.h"
#include "support/frame_pixels.h"
#include "support/rendered_frames.h"
#include "ui/harness.h"

namespace nattle::views {
namespace {

using testing::PlotRig;
namespace mb = fx::mixbus;

const ui::Color32 kOrange = ui::Color32::from_rgb(0xFF, 0x74, 0x45);

// Pink noise falls 3 dB per octave; this one is -30 dB at 1 kHz.
SpectrumAnalysis pink_noise() {
  SpectrumAnalysis a;
  for (std::size_t i = 0; i < kCurvePoints; ++i)
    a.curve[i] = -30.0f - 3.0f * std::log2(static_cast<float>(curve_frequency_hz(i)) / 1000.0f);
  a.tonal = {-24.0f, -27.0f, -31.0f, -35.0f};
  return a;
}

float distance(const std::array<std::uint8_t, 4>& px, ui::Color32 c) {
  return std::abs(px[0] - c.r) + std::abs(px[1] - c.g) + std::abs(px[2] - c.b);
}

// The row of the most orange pixel in column x between the frame's edges.
float orange_row(const ostrel::testing::FramePixels& px, const PlotFrame& fr, float x) {
  float best = std::numeric_limits<float>::max();
  std::uint32_t row = 0;
  for (auto y = static_cast<std::uint32_t>(fr.top); y < fr.bottom; ++y) {
    const float d = distance(px.at(static_cast<std::uint32_t>(x), y), kOrange);
    if (d < best) best = d, row = y;
  }
  return static_cast<float>(row) + 0.5f;
}

float tone_at(const mb::Patch& patch, float hz) {
  float v = hz;
  mb::tone_response_db(patch, 48000.0f, std::span<float>(&v, 1));
  return v;
}

// The plot view drawn with the kit's fonts in the dark theme, each frame's edits
// written back into the model.
struct PictureRig {
  ostrel::testing::RenderedFrames r{{1080.0f, 680.0f}, 1.0f};
  PlotModel model;
  UiFlags flags;

  // A stage open over a live spectrum, the pointer away from the plot.
  void show(std::uint8_t stage, const SpectrumAnalysis& live) {
    flags.open_stage = stage;
    model.input = &live;
    model.output = &live;
    r.h().pointer_gone();
  }

  ostrel::testing::FramePixels step() {
    std::vector<EditorAction> actions;
    ui::Context& ctx = r.h().ctx();
    ostrel::Theme::from_settings(ctx, {.mode = ostrel::ThemeMode::Dark}).install(ctx, false);
    const ui::FrameOutput& out =
        r.step([&](ui::Ui& ui) { draw_plot_view(ui, model, flags, actions); });
    testing::apply_edits(actions, model);
    return r.render(out, {1080.0f, 680.0f}, ui::Color32::black());
  }
};

TEST(NattleResponsePlotFrame, ToneBoostAndNodesShowAndFollowADrag) {
  const SpectrumAnalysis noise = pink_noise();
  PictureRig rig;
  rig.show(0, noise);
  rig.model.patch.set_param(mb::kBass, 6.0f);
  rig.step();
  const ostrel::testing::FramePixels before = rig.step();
  ostrel::testing::write_frame_png(before, "nattle_response_plot.png");
  const PlotFrame fr = plot_frame({{0, 0}, {1080, 680}}, false);

  // The labels of both axes and of the spectrum scale, as the painter got them.
  PlotRig labels;
  labels.model = rig.model;
  labels.flags = rig.flags;
  labels.step();
  const auto strings = labels.f.strings();
  for (const char* label : {"20", "100", "1k", "10k", "20k", "+8", "-8", "0", "-72", "-12"})
    EXPECT_NE(std::ranges::find(strings, label), strings.end()) << label;
  // Every label lights pixels: the frequency labels below the frame.
  for (float hz : {20.0f, 1000.0f, 20000.0f}) {
    int lit = 0;
    const float x = fr.x_of(hz);
    for (auto y = static_cast<std::uint32_t>(fr.bottom + 7); y < fr.bottom + 19; ++y)
      for (int dx = -8; dx <= 8; ++dx) {
        const auto p = before.at(static_cast<std::uint32_t>(std::clamp(x + dx, 0.0f, 1079.0f)), y);
        lit += p[0] + p[1] + p[2] > 150;
      }
    EXPECT_GT(lit, 5) << hz;
  }

  // Four node markers: the curve colour at the centre inside a ring of the surface.
  const auto nodes = tone_nodes(rig.model, fr);
  for (const ToneNode& n : nodes) {
    const auto x = static_cast<std::uint32_t>(n.x2), y = static_cast<std::uint32_t>(n.y2);
    EXPECT_LT(distance(before.at(x, y), kOrange), 60.0f) << n.gain_param;
    EXPECT_LT(distance(before.at(x + 3, y), ui::Color32::from_rgb(0x09, 0x0B, 0x12)), 40.0f)
        << n.gain_param;
  }

  // The Tone curve lies above the 0 dB line at the low end, on the response.
  const float x40 = fr.x_of(40.0f);
  const float row = orange_row(before, fr, x40);
  EXPECT_LT(row, fr.y_of(0.0f) - 0.2f * fr.height());
  EXPECT_NEAR(row, fr.y_of(tone_at(rig.model.patch, fr.hz_at(x40))), 3.0f);

  // A scripted drag of the Bass node 40 points up: the program and the picture change.
  const ToneNode bass = nodes[0];
  rig.r.h().move_to({bass.x2, bass.y2});
  rig.r.h().press();
  rig.step();
  rig.r.h().move_to({bass.x2, bass.y2 - 40.0f});
  rig.step();
  rig.r.h().release();
  rig.step();
  rig.r.h().pointer_gone();
  rig.step();
  const float raised = 6.0f + 40.0f * 20.0f / fr.height();
  EXPECT_NEAR(rig.model.patch.param(mb::kBass), raised, 1e-3f);
  const ostrel::testing::FramePixels after = rig.step();
  ostrel::testing::write_frame_png(after, "nattle_response_plot_dragged.png");
  // The node moved up with the program; it keeps the keyboard focus from the press, so
  // with the pointer gone it stays highlighted (white centre, bigger ring).
  const ToneNode moved = tone_nodes(rig.model, fr)[0];
  EXPECT_LT(moved.y2, bass.y2 - 5.0f);
  EXPECT_LT(
      distance(after.at(static_cast<std::uint32_t>(moved.x2), static_cast<std::uint32_t>(moved.y2)),
               ui::Color32::white()),
      60.0f);
  EXPECT_LT(distance(after.at(static_cast<std::uint32_t>(moved.x2 + 3.5f),
                              static_cast<std::uint32_t>(moved.y2)),
                     kOrange),
            60.0f);
  EXPECT_GT(
      distance(after.at(static_cast<std::uint32_t>(bass.x2), static_cast<std::uint32_t>(bass.y2)),
               kOrange),
      100.0f);
  EXPECT_LT(orange_row(after, fr, x40), row - 5.0f);
}

TEST(NattleResponsePlotFrame, ContourCutsShowBelowZeroInTheirColours) {
  const SpectrumAnalysis noise = pink_noise();
  PictureRig rig;
  rig.show(1, noise);
  rig.model.patch.set_param(mb::kBassControl, 70.0f);
  rig.model.patch.set_param(mb::kHarshnessControl, 40.0f);
  rig.model.meters.values[mb::kBassReduction] = 5.0f;
  rig.step();
  const ostrel::testing::FramePixels px = rig.step();
  ostrel::testing::write_frame_png(px, "nattle_contour_display.png");
  const PlotFrame fr = plot_frame({{0, 0}, {1080, 680}}, true);
  const auto set = mb::contour_depth_db(rig.model.patch);
  ASSERT_GT(set[0], 1.0f);
  float level = 85.0f;
  mb::contour_response_db(set, 48000.0f, std::span<float>(&level, 1));
  // The bass handle's ring (lavender) sits on the set cut, the live dot (amber) on 5 dB.
  const auto x = static_cast<std::uint32_t>(fr.x_of(85.0f));
  EXPECT_LT(distance(px.at(x + 5, static_cast<std::uint32_t>(fr.y_of(level))),
                     ui::Color32::from_rgb(0xB7, 0x8F, 0xFF)),
            120.0f);
  float live = 85.0f;
  mb::contour_response_db({5.0f, 0.0f, 0.0f}, 48000.0f, std::span<float>(&live, 1));
  EXPECT_LT(distance(px.at(x, static_cast<std::uint32_t>(fr.y_of(live))),
                     ui::Color32::from_rgb(0xFF, 0xC9, 0x53)),
            80.0f);
}

TEST(NattleResponsePlotFrame, NonFiniteNumbersStayInsideTheFrame) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  SpectrumAnalysis wild = pink_noise();
  for (std::size_t i = 0; i < kCurvePoints; i += 3) wild.curve[i] = (i % 2) ? nan : inf;
  wild.curve[100] = -inf;
  const ReferenceAnalysis reference{wild, "wild"};
  for (std::uint8_t mode : {0, 1, 6}) {
    PlotRig rig;
    rig.flags.open_stage = mode;
    rig.model.sample_rate = nan;
    rig.model.input = &wild;
    rig.model.output = &wild;
    rig.model.reference = &reference;
    rig.model.meters.values[mb::kBassReduction] = nan;
    rig.f.h.pointer_gone();
    rig.step();
    const ostrel::testing::FramePixels px = rig.f.probe(ui::Color32::black());
    const PlotFrame fr = rig.frame();
    // Below the overlay strip and between the level labels, nothing lights outside the
    // frame except the handles, nodes and chips that sit on 0 dB or the clamp.
    for (std::uint32_t y = static_cast<std::uint32_t>(fr.top) + 1; y < fr.bottom; ++y) {
      for (std::uint32_t x = static_cast<std::uint32_t>(fr.left) - 6; x < fr.left - 1; ++x)
        EXPECT_LT(px.at(x, y)[0] + px.at(x, y)[1] + px.at(x, y)[2], 30)
            << int(mode) << " " << x << "," << y;
    }
  }
}

}  // namespace
}  // namespace nattle::views
