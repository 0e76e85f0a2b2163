// The settings sheet: its sections, what a click writes and posts, and the
// selected buttons it shows.

#include "views/workspace/settings_modal.h"

#include <gtest/gtest.h>

#include "views/shell/editor_catalog.h"
#include "views/view_frame.h"

namespace ludmark::editor {
namespace {

// One open settings sheet with its own view state and snapshot. Posted commands are only collected
// and not applied, so a change seen on the sheet afterwards comes from what the sheet wrote into
// the view state itself.
struct Sheet {
  testing::ViewFrame f{{900, 760}};
  EditorSnapshot s;
  WorkspaceViewState v = WorkspaceViewState::initial(Language::English);
  std::uint8_t engine = 0;
  PendingCommands commands;
  Sheet() { v.open.settings = true; }
  void frames(int n) {
    for (int i = 0; i < n; ++i)
      f.frame([&](ui::Ui& ui) { settings_modal(ui, v, s, engine, commands); });
  }
  // The click is handled in the frame run after it, so callers can check flags and commands at
  // once.
  void click(std::string_view label) {
    f.click(label);
    frames(1);
  }
};

TEST(SettingsModal, SectionsFollowTheDetectorFlag) {
  for (const bool offered : {false, true}) {
    // A new sheet for each value of the flag, so nothing drawn for one case can be counted in the
    // other.
    Sheet sheet;
    sheet.s.detector_offered = offered;
    sheet.frames(4);
    for (const char* heading : {"Appearance", "Accent Color", "Language", "Track Mix & Synthesis"})
      EXPECT_EQ(testing::texts_reading(sheet.f, heading), 1u) << heading;
    EXPECT_EQ(testing::texts_reading(sheet.f, "Pitch Detector"), offered ? 1u : 0u);
    // The detector's button comes and goes with its heading, so no choice is left without its
    // section.
    EXPECT_EQ(sheet.f.node("Vocal YIN") != nullptr, offered);
    const auto px = sheet.f.pixels();
    EXPECT_TRUE(ostrel::testing::write_frame_png(
        px, offered ? "ludmark-settings-detector.png" : "ludmark-settings.png"));
    ASSERT_NE(sheet.f.node("Graphite"), nullptr);
    // Finding the node only proves that the button was laid out. The ink count shows that
    // something was painted inside its bounds.
    EXPECT_GT(testing::inked(px, sheet.f.node("Graphite")->bounds, sheet.f.theme.background), 20u);
    // Without the runtime the fallback is named where the choice would be.
    const char* tip = "ONNX Runtime was not found; Vocal YIN fallback is active.";
    // Heading and notice exclude each other: with the detector offered the notice must be gone,
    // and without it the notice appears exactly once.
    EXPECT_EQ(testing::texts_reading(sheet.f, tip), offered ? 0u : 1u);
    if (!offered) {
      ASSERT_NE(sheet.f.node(tip), nullptr);
      EXPECT_GT(testing::inked(px, sheet.f.node(tip)->bounds, sheet.f.theme.background), 20u);
    }
  }
}

TEST(SettingsModal, ClicksWriteTheLookAtOnceAndPostEveryChoice) {
  struct Case {
    const char* label;
    CommandTag tag;
    std::uint8_t value;
  };
  // A click on the option already selected is posted like any other, which the Dark row covers.
  // The numbers are the values that the commands carry, not places on the sheet.
  const Case cases[] = {
      {"Dark", CommandTag::SetAppearance, 2},  // already selected: posted again
      {"Light", CommandTag::SetAppearance, 1},
      {"Teal", CommandTag::SetAccent, 1},
      {"Classic (Crisp)", CommandTag::SetRenderEngine, 1},
      {"Vocal YIN", CommandTag::SetDetector, 1},
  };
  for (const Case& c : cases) {
    Sheet sheet;
    sheet.s.detector_offered = true;
    sheet.frames(4);
    sheet.click(c.label);
    ASSERT_EQ(sheet.commands.size(), 1u) << c.label;
    EXPECT_EQ(sheet.commands[0].tag(), static_cast<std::uint8_t>(c.tag)) << c.label;
    // Reads the value from whichever of the four commands was posted. Another type gives 255,
    // which no row expects, so it fails the comparison below.
    const auto value = [&]() -> std::uint8_t {
      const auto& v = sheet.commands[0].value;
      if (const auto* x = std::get_if<command::SetAppearance>(&v)) return x->value;
      if (const auto* x = std::get_if<command::SetAccent>(&v)) return x->value;
      if (const auto* x = std::get_if<command::SetRenderEngine>(&v)) return x->value;
      if (const auto* x = std::get_if<command::SetDetector>(&v)) return x->value;
      return 255;
    }();
    EXPECT_EQ(value, c.value) << c.label;
    // Appearance and accent must also be in the view state by now. Nothing in this test applies
    // the command, so the sheet has to write them itself.
    if (c.tag == CommandTag::SetAppearance) {
      EXPECT_EQ(static_cast<std::uint8_t>(sheet.v.appearance), c.value);
    }
    if (c.tag == CommandTag::SetAccent) {
      EXPECT_EQ(sheet.v.accent, Accent::Teal);
    }
    // A choice leaves the sheet open, so several settings can be changed in a row.
    EXPECT_TRUE(sheet.v.open.settings);
  }
}

TEST(SettingsModal, ChoosingALanguageWritesItAtOnceAndPostsIt) {
  Sheet sheet;
  sheet.frames(4);
  // The first click, on the current language's name, opens the list. Russian is then picked by its
  // own name, and the frames between give the list time to appear.
  sheet.click("English");
  sheet.frames(3);
  sheet.click("\u0420\u0443\u0441\u0441\u043a\u0438\u0439");
  EXPECT_EQ(sheet.v.language, Language::Russian);
  ASSERT_EQ(sheet.commands.size(), 1u);
  // The count of one shows that opening the list posts nothing. Russian is sent as 9.
  EXPECT_EQ(sheet.commands[0].get<command::SetLanguage>()->value, 9);
  sheet.frames(3);
  // The heading is read from the Russian catalogue, so the sheet itself has to be redrawn in the
  // new language.
  EXPECT_EQ(testing::texts_reading(sheet.f, editor_text(Language::Russian, "theme.accent")), 1u);
}

TEST(SettingsModal, AnEngineOutsideTheTableSelectsNoButton) {
  const ChoiceOption options[] = {{0, "Natural"}, {1, "Classic"}};
  // Engine 7 matches neither option, so both buttons must be unselected and must not fall back to
  // the first. Engines 0 and 1 select their own button and no other.
  for (const std::uint8_t engine : {0, 1, 7}) {
    testing::ViewFrame f({400, 100});
    for (int i = 0; i < 2; ++i) f.frame([&](ui::Ui& ui) { (void)choice_row(ui, options, engine); });
    for (const ChoiceOption& o : options) {
      const ui::AccessNode* n = f.node(o.label);
      ASSERT_NE(n, nullptr);
      // A node without a selected state counts as not selected.
      EXPECT_EQ(n->selected.value_or(false), o.value == engine) << int(engine) << " " << o.label;
    }
  }
}

TEST(SettingsModal, ClosingClearsTheFlagAndAClosedSheetDrawsNothing) {
  Sheet sheet;
  sheet.frames(4);
  sheet.click("Close");
  // The flag is cleared in the frame that handles the click. The frames after it show that a
  // cleared flag draws nothing, and the empty list shows that closing is not a command.
  EXPECT_FALSE(sheet.v.open.settings);
  sheet.frames(3);
  EXPECT_EQ(testing::texts_reading(sheet.f, "Accent Color"), 0u);
  EXPECT_TRUE(sheet.commands.empty());
}

}  // namespace
}  // namespace ludmark::editor
