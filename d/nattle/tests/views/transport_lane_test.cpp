// The transport lane of an editor with a source: clock texts, the hover text over
// passages, the passage buttons' selection and the lane's key seeking.

#include "views/frame/transport_lane.h"

#include <gtest/gtest.h>

#include "editor_fixture.h"
#include "ostrel/hosting/editor_plumbing.h"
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
  const ostrel::Catalog catalog = ostrel::kit_catalog(Language::English);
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
