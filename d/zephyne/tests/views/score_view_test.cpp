// The score view over frames: the layout cache, the zoom gesture and the following
// of the playhead with a manual scroll in between.

#include "views/score/score_view.h"

#include <gtest/gtest.h>

#include <memory>

#include "ostrel/notation/staff/music_glyph.h"
#include "ui/harness.h"
#include "ui/text_engine.h"

namespace zephyne::score {
namespace {

onset::DrumScore bars(std::uint64_t count) {
  onset::DrumScore s;
  s.durationMs = count * 2000;  // 120 BPM 4/4
  return s;
}

TEST(ScoreView, LayoutCacheRebuildsOnlyWhenAKeyChanges) {
  LayoutCache cache;
  const onset::DrumScore s = bars(2);
  const auto first = cache.get(s, QuantizeGrid::sixteenth, 1, 900, 1000);
  EXPECT_EQ(cache.get(s, QuantizeGrid::sixteenth, 1, 900, 1000), first);
  struct Case {
    QuantizeGrid grid;
    std::int64_t revision, width;
    std::uint16_t zoom;
  } changes[] = {{QuantizeGrid::eighth, 1, 900, 1000},
                 {QuantizeGrid::eighth, 2, 900, 1000},
                 {QuantizeGrid::eighth, 2, 901, 1000},
                 {QuantizeGrid::eighth, 2, 901, 1250}};
  auto previous = first;
  for (const Case& c : changes) {
    const auto next = cache.get(s, c.grid, c.revision, c.width, c.zoom);
    EXPECT_NE(next, previous) << c.revision << " " << c.width << " " << c.zoom;
    previous = next;
  }
  // The zoom reaches the layout clamped: 2.4x lays out at 1.8x.
  EXPECT_FLOAT_EQ(cache.get(s, QuantizeGrid::eighth, 2, 901, 2400)->metrics.zoom, 1.8f);
}

struct View {
  ui::Harness h{{900, 400}};
  DrumSession session;
  ScoreViewState state;
  ScoreViewSettings settings;
  std::vector<editor::EditorCommand> commands;

  View() {
    h.ctx().set_text_layouter(std::make_shared<ui::TextEngine>(ui::FontDefinitions::builtin()));
    ostrel::notation::score_music_font(h.ctx());
  }
  void frame() {
    h.step([&](ui::Ui& ui) { score_view(ui, session, state, settings, commands); });
  }
};

TEST(ScoreView, PinchZoomIsStoredClamped) {
  View v;
  v.h.move_to({300, 200});
  v.frame();
  v.h.zoom(2.5f, {300, 200});
  v.frame();
  EXPECT_EQ(v.state.zoom, 2400);
  v.h.zoom(0.1f, {300, 200});
  v.frame();
  EXPECT_EQ(v.state.zoom, 550);
}

TEST(ScoreView, ManualScrollStopsFollowingUntilPlaybackStops) {
  View v;
  v.session.score = bars(40);  // three bars a system at 900 points
  v.session.playing = true;
  v.session.playhead = 9 * 2000;  // bar 10: system 3, top 36 + 3 x 138
  v.frame();
  v.frame();                                      // the offset the first frame asked for is shown
  EXPECT_NEAR(v.state.offset, 3 * 138.0f, 0.5f);  // the system's top 36 below the view's
  EXPECT_FALSE(v.state.follow.user_scrolled);
  v.h.move_to({300, 200});
  v.h.wheel({0, -3});
  v.frame();
  EXPECT_TRUE(v.state.follow.user_scrolled);
  const float by_hand = v.state.offset;
  v.session.playhead = 29 * 2000;  // system 9: out of view, yet not followed
  v.frame();
  v.frame();
  EXPECT_FLOAT_EQ(v.state.offset, by_hand);
  v.session.playing = false;  // stopped: the flag clears, the moved playhead is brought in
  v.session.playhead = 30 * 2000;
  v.frame();
  EXPECT_FALSE(v.state.follow.user_scrolled);
  v.frame();
  EXPECT_NEAR(v.state.offset, 10 * 138.0f, 0.5f);  // bar 31 is on system 10
}

// A capture's take: silence until bar 8 (the count-in), hits to bar 12, then the
// silence the host played on until it stopped (40 bars at 120 BPM).
onset::DrumScore take_from_bar_eight() {
  onset::DrumScore s = bars(40);
  for (std::uint64_t ms = 14000; ms < 24000; ms += 500)
    s.events.push_back({.id = "h" + std::to_string(ms), .timestampMs = ms});
  return s;
}

TEST(ScoreView, ANewTakeIsShownFromItsFirstHitNotWhereTheStoppedHostStands) {
  struct Case {
    const char* what;
    std::optional<onset::DrumScore> before;
  };
  const Case cases[] = {{"the first take, over the placeholder sheet", std::nullopt},
                        {"a take over an earlier score", bars(40)}};
  for (const Case& c : cases) {
    View v;
    v.session.score = c.before;
    v.session.playhead = 30 * 2000;  // bar 31, system 10: where the host stopped
    v.settings.take = 3;
    v.frame();
    v.frame();
    v.settings.take = 4;  // the take arrives: its first hit is in bar 8, on system 2
    v.session.score = take_from_bar_eight();
    ++v.session.revision;
    v.frame();
    v.frame();
    EXPECT_NEAR(v.state.offset, 2 * 138.0f, 0.5f) << c.what;
    // The player takes the take's origin a block later: the stopped playhead moves
    // once more, and the take stays in view.
    v.session.playhead = 29 * 2000 + 500;
    v.frame();
    v.frame();
    EXPECT_NEAR(v.state.offset, 2 * 138.0f, 0.5f) << c.what;
    // Playback follows the playhead again (bar 30, system 9).
    v.session.playing = true;
    v.frame();
    v.frame();
    EXPECT_NEAR(v.state.offset, 9 * 138.0f, 0.5f) << c.what;
  }
}

}  // namespace
}  // namespace zephyne::score
