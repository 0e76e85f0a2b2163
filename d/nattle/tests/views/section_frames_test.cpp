// What a user sees of the section displays: a 440 Hz sine runs through the real
// processor into the scope service, and the Dynamics, Image (stereo and mono) and
// Colour displays drawn from it are rasterized on the CPU and read back as pixels.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <utility>
#include <vector>

#include "live_sine.h"
#include "support/frame_pixels.h"
#include "support/studio_frame.h"
#include "views/colour/colour_view.h"
#include "views/controls/display_drag.h"
#include "views/fold/fold_view.h"
#include "views/plot/dynamics_view.h"

namespace nattle::views {
namespace {

using fx::mixbus::ListenMode;
using fx::mixbus::Patch;
using ostrel::studio::testing::StudioFrame;

constexpr double kRate = testing::kLiveSineRate;
constexpr auto& kSettings = testing::kLiveSineSettings;

// The sine's analysis, as the editor holds it.
struct LiveSine {
  ScopeService scope;
  LiveSine() { testing::feed_live_sine(scope); }
};

constexpr ui::Rect kArea{{0, 0}, {900, 360}};

// Pixels brighter than the dark background inside `r`.
std::size_t lit(const ostrel::testing::FramePixels& px, ui::Rect r) {
  const float ppp = static_cast<float>(px.width) / kArea.width();
  std::size_t n = 0;
  for (auto y = static_cast<std::uint32_t>(r.min.y * ppp); y < r.max.y * ppp && y < px.height; ++y)
    for (auto x = static_cast<std::uint32_t>(r.min.x * ppp); x < r.max.x * ppp && x < px.width;
         ++x) {
      const auto p = px.at(x, y);
      n += p[0] + p[1] + p[2] > 120;
    }
  return n;
}

bool shows(const StudioFrame& f, std::string_view prefix) {
  const auto s = f.strings();
  return std::any_of(s.begin(), s.end(),
                     [&](const std::string& t) { return t.starts_with(prefix); });
}

TEST(NattleSectionFrames, DisplaysOfALiveSineShowTheirContent) {
  LiveSine live;
  ASSERT_GE(live.scope.levels().size(), 150u);
  ASSERT_TRUE(meters_have_signal(live.scope));
  Patch patch = Patch::default_patch();
  for (const auto& [id, value] : kSettings) patch.set_param(id, value);
  std::vector<EditorAction> actions;

  StudioFrame f{{kArea.max.x, kArea.max.y}};

  // Dynamics: the fader, the header and the history's reduction bars.
  f.step([&](ui::Ui& ui) {
    dynamics_view(ui, kArea,
                  {.patch = patch,
                   .history = &live.scope.levels(),
                   .meters = live.scope.latest_snapshot(),
                   .mode = DynamicsMode::Compressor},
                  actions);
  });
  EXPECT_TRUE(shows(f, "Gain reduction    \u2212"));
  EXPECT_TRUE(shows(f, "\u22123 s"));
  EXPECT_TRUE(shows(f, "-36"));
  const ui::Color32 teal = display_colours(true).teal;
  std::size_t bars = 0;
  for (const auto& s : f.shapes_of<ui::LineSegmentShape>())
    bars += s.stroke.color == teal.multiply(0.29f);
  EXPECT_GT(bars, 100u);
  auto px = f.probe();
  EXPECT_GT(lit(px, {{420, 60}, {880, 200}}), 2000u);  // bars and level lines
  EXPECT_GT(lit(px, {{18, 14}, {300, 346}}), 500u);    // the threshold fader
  ostrel::testing::write_frame_png(px, "nattle_dynamics_view.png");

  // Image: the stereo field, then the mono fold-down.
  const StereoBands& bands = live.scope.output_spectrum().bands;
  for (const ListenMode listen : {ListenMode::Normal, ListenMode::Mono}) {
    StudioFrame f{{kArea.max.x, kArea.max.y}};  // each picture from a fresh context
    f.step([&](ui::Ui& ui) {
      draw_fold_view(ui, kArea,
                     {.patch = patch,
                      .listen = listen,
                      .has_signal = true,
                      .output_bands = &bands,
                      .history = &live.scope.levels(),
                      .scope_ring = live.scope.output_trace()},
                     actions);
    });
    const bool mono = listen == ListenMode::Mono;
    EXPECT_TRUE(shows(f, mono ? "Mono fold-down" : "Stereo field")) << mono;
    EXPECT_TRUE(shows(f, mono ? "Lost in mono" : "Width   100"));
    px = f.probe();
    // The scope square or the lanes left of the divider, the map or spectrum right of it.
    EXPECT_GT(lit(px, {{60, 60}, {380, 320}}), 400u) << mono;
    EXPECT_GT(lit(px, {{450, 60}, {870, 320}}), 400u) << mono;
    ostrel::testing::write_frame_png(px,
                                     mono ? "nattle_image_mono.png" : "nattle_image_stereo.png");
  }

  // Colour: the traces and twelve harmonic bars with their numbers.
  StudioFrame c{{kArea.max.x, kArea.max.y}};
  c.step([&](ui::Ui& ui) {
    colour_view(ui,
                {.patch = patch,
                 .sample_rate = static_cast<std::uint32_t>(kRate),
                 .level_counter = live.scope.frame_position(),
                 .analyse = engine_saturation_analysis(live.scope.levels())},
                kArea, actions);
  });
  EXPECT_TRUE(shows(c, "Test tone    750 Hz"));
  EXPECT_TRUE(shows(c, "Harmonics"));
  for (int h = 1; h <= 12; ++h) EXPECT_TRUE(shows(c, std::to_string(h))) << h;
  px = c.probe();
  const float split = 20.7f + 0.51f * (900.0f - 2 * 20.7f);
  EXPECT_GT(lit(px, {{30, 40}, {split - 20, 320}}), 500u);
  EXPECT_GT(lit(px, {{split + 20, 40}, {880, 320}}), 500u);
  ostrel::testing::write_frame_png(px, "nattle_colour_view.png");
  EXPECT_TRUE(actions.empty());
}

}  // namespace
}  // namespace nattle::views
