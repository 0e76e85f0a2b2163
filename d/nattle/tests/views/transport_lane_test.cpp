// The transport lane of an editor with a source: clock texts, the hover text over
// passages, the passage buttons' selection and the lane's key seeking.

#include "views/frame/transport_lane.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "editor_fixture.h"
#include "nattle/components/copy.h"
#include "ostrel/hosting/editor_plumbing.h"
#include "support/frame_pixels.h"
#include "support/studio_frame.h"
#include "ui/harness.h"
#include "views/frame/editor_app.h"

namespace nattle::views {
namespace {

using base::Language;

TEST(TransportLane, ClockAndLoudnessTexts) {
  struct Case {
    double seconds;
    Language::Value language;
    std::string text;
  };
  const Case cases[] = {
      {3.27, Language::English, "00:03.2"}, {754.0, Language::English, "12:34.0"},
      {2.3, Language::English, "00:02.3"},  {0.0, Language::English, "00:00.0"},
      {-1.0, Language::English, "00:00.0"}, {NAN, Language::English, "00:00.0"},
      {3.27, Language::German, "00:03,2"},  {6000.0, Language::English, "100:00.0"},
  };
  for (const Case& c : cases) EXPECT_EQ(format_clock(c.seconds, c.language), c.text) << c.seconds;
  EXPECT_EQ(loudness_text(-0.04f, Language::English), "0.0 LUFS");
  EXPECT_EQ(loudness_text(-14.26f, Language::English), "-14.3 LUFS");
}

TEST(TransportLane, HoverNamesThePassagesThatHoldThePoint) {
  const ostrel::Catalog catalog = components::nattle_catalog(Language::English);
  const Passage quiet{0.2f, 0.4f, -20.0f};
  const Passage loud{0.3f, 0.6f, -8.0f};
  struct Case {
    float fraction;
    std::string text;
  };
  const Case cases[] = {
      {0.1f, "00:01.0"},
      {0.2f, "00:02.0    Quiet    -20.0 LUFS"},                        // a start names it
      {0.35f, "00:03.5    Quiet    -20.0 LUFS    Loud    -8.0 LUFS"},  // quiet first
      {0.4f, "00:04.0    Loud    -8.0 LUFS"},                          // an end does not
      {0.6f, "00:06.0"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(lane_hover_text(catalog, c.fraction, 10.0, quiet, loud), c.text) << c.fraction;
  EXPECT_EQ(lane_hover_text(catalog, 0.35f, 10.0, std::nullopt, std::nullopt), "00:03.5");
}

TEST(TransportLane, OnlyTheExactLoopSelectsAPassage) {
  const Passage loud{0.3f, 0.6f, -8.0f};
  EXPECT_TRUE(passage_selected(loud, loud));
  EXPECT_FALSE(passage_selected(std::nullopt, loud));
  EXPECT_FALSE(passage_selected(Passage{0.3f, std::nextafter(0.6f, 1.0f), -8.0f}, loud));
  EXPECT_FALSE(passage_selected(Passage{0.3f, 0.6f, -8.01f}, loud));
}

TEST(TransportLane, SegmentReadoutTextsAndCells) {
  struct Case {
    std::string text;
    bool segments;
  };
  const Case cases[] = {
      {"00:03.2", true},
      {"00:03,2", true},
      {"12:34.0", true},
      {"", false},
      {"1:2a", false},
      {"\xE2\x88\x92"
       "0:01.0",
       false},  // U+2212 first
  };
  for (const Case& c : cases) EXPECT_EQ(segment_clock_text(c.text), c.segments) << c.text;

  // Five digits and two signs weigh 8.16: a 79-point box would give 8.9, held to 6.6.
  EXPECT_FLOAT_EQ(segment_cell_width("00:03.2", 79.0f), 6.6f);
  EXPECT_FLOAT_EQ(segment_cell_width("00:03.2", 30.0f), 24.0f / (5 * 1.38f + 2 * 0.63f));
  EXPECT_FLOAT_EQ(segment_cell_width("0000000000:00.0", 79.0f), 73.0f / (13 * 1.38f + 2 * 0.63f));
  EXPECT_FLOAT_EQ(segment_cell_width(":", 9.0f), 3.0f);  // a weight under 1 counts as 1
}

// Rasterizes the lane of a ten-second source at `position` (no passages) and answers
// the lit pixels of the readout's digits, whether the plate reaches past the lane's
// end, and the texts painted as text.
struct ReadoutPicture {
  std::size_t lit = 0;
  bool plate_past_lane = false;
  bool background_beyond = false;
  std::vector<std::string> texts;
};

constexpr int kLitSum = 250;

ReadoutPicture readout_picture(float position, ostrel::Language language) {
  ostrel::studio::testing::StudioFrame f{{600.0f, 80.0f}};
  testing::EditorFixture state;
  ViewModel model = build_view_model(state.state, language);
  model.host_input = false;
  model.duration = 10.0;
  model.position = position;
  std::vector<EditorAction> actions;
  ViewTable views;
  f.step([&](ui::Ui& ui) {
    ViewFrame vf{model, state.state, actions, views};
    show_transport_lane(ui, vf, 300.0f, false);
  });
  ReadoutPicture picture;
  picture.texts = f.strings();
  const auto lane = f.h.ctx().read_response(ui::Id::from("ntl.transport.axis"));
  if (!lane) return picture;
  const ostrel::testing::FramePixels px = f.probe(ui::Color32::black());
  ostrel::testing::write_frame_png(px, "nattle_transport_readout.png");
  // Lit segments are bright on the dark plate; unlit ones and the plate stay dark. The
  // elapsed time lies in the readout's upper half, left of the lane.
  const auto lower = static_cast<std::uint32_t>(lane->rect.center().y);
  for (std::uint32_t y = 0; y < lower; ++y)
    for (std::uint32_t x = 0; x < static_cast<std::uint32_t>(lane->rect.min.x); ++x) {
      const auto p = px.at(x, y);
      if (p[0] + p[1] + p[2] > kLitSum) ++picture.lit;
    }
  const auto y = static_cast<std::uint32_t>(lane->rect.center().y);
  const auto painted = [&](float x) {
    const auto p = px.at(static_cast<std::uint32_t>(x), y);
    return p[0] + p[1] + p[2] > 0;
  };
  picture.plate_past_lane = painted(lane->rect.max.x + 2.0f);
  picture.background_beyond = !painted(lane->rect.max.x + 30.0f);
  return picture;
}

TEST(TransportLane, ElapsedTimeInSegmentDigitsOnThePlate) {
  const ReadoutPicture zeros = readout_picture(0.0f, ostrel::Language::English);
  const ReadoutPicture eights = readout_picture(0.88f, ostrel::Language::English);
  // The elapsed time is not text; the total is.
  for (const ReadoutPicture* p : {&zeros, &eights}) {
    EXPECT_EQ(std::ranges::count(p->texts, "00:00.0"), 0);
    EXPECT_EQ(std::ranges::count(p->texts, "00:08.8"), 0);
    EXPECT_EQ(std::ranges::count(p->texts, "00:10.0"), 1);
    EXPECT_TRUE(p->plate_past_lane);
    EXPECT_TRUE(p->background_beyond);
  }
  // An 8 lights every segment a 0 does and the middle one besides.
  EXPECT_GT(zeros.lit, 50u);
  EXPECT_GT(eights.lit, zeros.lit);
  const ReadoutPicture german = readout_picture(0.327f, ostrel::Language::German);
  EXPECT_EQ(std::ranges::count(german.texts, "00:03,2"), 0);
  EXPECT_GT(german.lit, 50u);
}

// A view model with a ten-second source, as outside host input.
struct LaneScene {
  testing::EditorFixture f;
  ViewModel model = [this] {
    ViewModel m = build_view_model(f.state, ostrel::Language::English);
    m.host_input = false;
    m.duration = 10.0;
    m.position = 0.25f;
    m.loud_passage = Passage{0.3f, 0.6f, -8.0f};
    return m;
  }();
  ViewTable views;
  ui::Harness h{{800.0f, 100.0f}};
  std::vector<EditorAction> actions;

  void frame() {
    actions.clear();
    h.step([&](ui::Ui& ui) {
      ViewFrame vf{model, f.state, actions, views};
      show_transport_lane(ui, vf, 400.0f, false);
    });
  }
};

TEST(TransportLane, KeysStepTheFocusedLaneInMilliseconds) {
  LaneScene s;
  ostrel::prepare_kit_context(s.h.ctx());
  s.frame();
  const auto lane = s.h.ctx().read_response(ui::Id::from("ntl.transport.axis"));
  ASSERT_TRUE(lane.has_value());
  s.h.click_at(lane->rect.center());
  s.frame();
  ASSERT_EQ(s.actions.size(), 1u);  // the click seeks and focuses
  EXPECT_EQ(s.actions[0].kind, EditorActionKind::SeekTo);
  s.h.move_to({lane->rect.center().x, 90.0f});  // away, so no pointer seek
  s.frame();

  struct Case {
    ui::Key key;
    ui::Modifiers modifiers;
    float to;
  };
  const Case cases[] = {
      {ui::Key::arrow_right, {}, 2510.0f / 10000.0f},
      {ui::Key::arrow_right, ui::Modifiers{.shift = true}, 3500.0f / 10000.0f},
      {ui::Key::arrow_right, ui::Modifiers{.alt = true}, 2501.0f / 10000.0f},
      {ui::Key::arrow_left, {}, 2490.0f / 10000.0f},
      {ui::Key::end, {}, 1.0f},
      {ui::Key::home, {}, 0.0f},
  };
  for (const Case& c : cases) {
    s.h.key_press(c.key, c.modifiers);
    s.frame();
    ASSERT_EQ(s.actions.size(), 1u) << static_cast<int>(c.key);
    EXPECT_EQ(s.actions[0].kind, EditorActionKind::SeekTo);
    EXPECT_FLOAT_EQ(s.actions[0].value, c.to) << static_cast<int>(c.key);
  }
  s.h.key_press(ui::Key::arrow_right, ui::Modifiers{.ctrl = true, .command = true});
  s.frame();
  EXPECT_TRUE(s.actions.empty());
}

}  // namespace
}  // namespace nattle::views
