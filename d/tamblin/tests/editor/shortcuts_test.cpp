// The editor's keyboard shortcuts on headless frames: command shortcuts in order and
// under their conditions, plain keys with repeats, the popover slider's keys and the
// shortcuts sheet's rows.

#include "state/editor/shortcuts/shortcuts.h"

#include <gtest/gtest.h>

#include "ui/harness.h"
#include "ui/ui.h"

namespace tamblin::editor {
namespace {

using base::Language;
using ui::Key;

// Pushes key events into headless frames and compares the numeric codes of the commands the
// dispatcher appends, reading a command's own fields where the code alone doesn't settle the case.
// The tests change the fixture's conditions and workspace between presses; press() then runs
// exactly one frame, so a list of several events reaches the dispatcher together. Further tests
// cover the gate that closes for dialogs and popups, the slider keys, which answer with a delta
// and append no command, and the sheet rows and speed steps, which need no frame.
ui::Modifiers ctrl(bool shift = false) {
  ui::Modifiers m = ui::Modifiers::command_only();
  m.shift = shift;
  return m;
}

struct Shortcuts : ::testing::Test {
  ui::Harness h;
  ShortcutConditions conditions;
  WorkspaceState workspace;
  CommandList commands;

  // Tests start with a song and its stems, and take one away where a refusal is to be seen.
  void SetUp() override {
    conditions.song_loaded = true;
    conditions.stems_ready = true;
  }
  // One frame with these key presses (held modifiers as pressed).
  std::vector<std::uint8_t> press(std::vector<ui::Event> keys, ui::Modifiers held = {}) {
    for (ui::Event& e : keys) h.push(std::move(e));
    // The held modifiers are state of the harness, apart from those stored in each event, so they
    // are set for this frame and released after it. Otherwise Ctrl from one press would still be
    // held during the next.
    h.set_modifiers(held);
    commands.clear();
    h.step(
        [&](ui::Ui& ui) { dispatch_editor_shortcuts(ui.ctx(), conditions, commands, workspace); });
    h.set_modifiers({});
    std::vector<std::uint8_t> codes;
    for (const AppCommand& c : commands) codes.push_back(command_code(c));
    return codes;
  }
  // Sends a key-down without a key-up, with the same modifiers in the event and held.
  std::vector<std::uint8_t> press(Key key, ui::Modifiers m = {}, bool repeat = false) {
    return press({ui::Event::key_event(key, true, m, repeat)}, m);
  }
};

using Codes = std::vector<std::uint8_t>;

TEST_F(Shortcuts, CommandShortcutsFollowTheirConditions) {
  struct Case {
    const char* name;
    bool song, idle, hosted;
    Key key;
    bool shift;
    Codes expected;
  };
  // Code 0 is a real command, so {0} and {} are different answers. Opening needs an idle job but
  // no song, while settings and the standalone quit work during a job. Export and quit answer only
  // in the standalone rows.
  const Case cases[] = {
      {"save as", true, true, true, Key::s, true, {5}},
      {"save", true, true, true, Key::s, false, {4}},
      {"save without a song", false, true, true, Key::s, false, {}},
      {"open during a job", true, false, true, Key::o, false, {}},
      {"settings during a job", true, false, true, Key::comma, false, {41}},
      {"open without a song", false, true, true, Key::o, false, {0}},
      {"hosted export", true, true, true, Key::e, false, {}},
      {"hosted quit", true, true, true, Key::q, false, {}},
      {"standalone export", true, true, false, Key::e, false, {39}},
      {"standalone quit during a job", true, false, false, Key::q, false, {49}},
      {"Ctrl+Space plays nothing", true, true, true, Key::space, false, {}},
  };
  for (const Case& c : cases) {
    conditions.song_loaded = c.song;
    conditions.job_idle = c.idle;
    conditions.hosted = c.hosted;
    workspace = {};
    EXPECT_EQ(press(c.key, ctrl(c.shift)), c.expected) << c.name;
    // Ctrl+comma does two things: it appends command 41 and sets the workspace flag in the same
    // frame. The other rows must leave the flag alone.
    EXPECT_EQ(workspace.settings_open, c.key == Key::comma) << c.name;
  }
  conditions = {};
  EXPECT_EQ(press(Key::o, ctrl(), true), Codes{}) << "a key repeat is no command";
}

TEST_F(Shortcuts, PlainKeysFireOnEveryPressIncludingRepeats) {
  // 1.07 plus a step of 0.05 gives 1.12. From 1.99 the sum would be 2.04, which is held at the
  // upper limit of 2.0.
  conditions.speed = 1.07;
  ASSERT_EQ(press(Key::equals), Codes{17});
  EXPECT_DOUBLE_EQ(std::get<command::SetSpeed>(commands[0]).factor, 1.12);
  conditions.speed = 1.99;
  press(Key::equals);
  EXPECT_DOUBLE_EQ(std::get<command::SetSpeed>(commands[0]).factor, 2.0);

  // From 0.3 the first step lands on 0.25. The two repeats would go lower and are held there, yet
  // each still appends its command.
  conditions.speed = 0.3;
  const Codes held = press({ui::Event::key_event(Key::minus, true),
                            ui::Event::key_event(Key::minus, true, {}, true),
                            ui::Event::key_event(Key::minus, true, {}, true)});
  EXPECT_EQ(held, (Codes{17, 17, 17})) << "every repeat steps";
  for (const AppCommand& c : commands)
    EXPECT_DOUBLE_EQ(std::get<command::SetSpeed>(c).factor, 0.25) << "held at the lowest speed";
  // Five events in one frame: down, down, up in speed, with releases between. The factors run
  // 0.95, 0.9, 0.95. If each press started from the 1.0 set here, the second would give 0.95
  // again.
  conditions.speed = 1.0;
  press({ui::Event::key_event(Key::minus, true), ui::Event::key_event(Key::minus, false),
         ui::Event::key_event(Key::minus, true), ui::Event::key_event(Key::minus, false),
         ui::Event::key_event(Key::equals, true)});
  ASSERT_EQ(commands.size(), 3u);
  EXPECT_DOUBLE_EQ(std::get<command::SetSpeed>(commands[0]).factor, 0.95);
  EXPECT_DOUBLE_EQ(std::get<command::SetSpeed>(commands[1]).factor, 0.9)
      << "each press steps from the speed the one before left";
  EXPECT_DOUBLE_EQ(std::get<command::SetSpeed>(commands[2]).factor, 0.95);
  // At the limit a repeat still sends SetSpeed with the unchanged 0.25; it isn't dropped.
  conditions.speed = 0.25;
  press(Key::minus, {}, true);
  EXPECT_DOUBLE_EQ(std::get<command::SetSpeed>(commands[0]).factor, 0.25);

  EXPECT_EQ(press(Key::space, ui::Modifiers::shift_only()), Codes{9}) << "Shift may be held";
  EXPECT_EQ(press(Key::num3, ui::Modifiers::shift_only()), Codes{22});
  // Stems are counted from zero while the keys start at 1, so key 3 means stem 2.
  EXPECT_EQ(std::get<command::ToggleSolo>(commands[0]).stem, 2) << "bass";
  EXPECT_EQ(press(Key::num3), Codes{21});
  conditions.stems_ready = false;
  EXPECT_EQ(press(Key::num3, ui::Modifiers::shift_only()), Codes{}) << "not all six stems";

  // The region starts at 3000 ms. While it is disabled Enter jumps to 0; once enabled, Home jumps
  // to its start.
  conditions.loop = LoopRegion{3000, 8000, false};
  press(Key::enter);
  EXPECT_EQ(std::get<command::JumpTo>(commands[0]).positionMs, 0u) << "a disabled loop";
  conditions.loop->enabled = true;
  press(Key::home);
  EXPECT_EQ(std::get<command::JumpTo>(commands[0]).positionMs, 3000u);

  conditions.song_loaded = false;
  EXPECT_EQ(press(Key::space), Codes{});
}

TEST_F(Shortcuts, AnOpenCompanionSlotLeavesOnlySpace) {
  conditions.insert_slot_active = true;
  // Three keys arrive in one frame and only Space gets through, as code 9. L and 1 are dropped
  // although song and stems are ready.
  EXPECT_EQ(press({ui::Event::key_event(Key::space, true), ui::Event::key_event(Key::l, true),
                   ui::Event::key_event(Key::num1, true)}),
            Codes{9});
  EXPECT_EQ(press(Key::s, ctrl()), Codes{}) << "no command shortcuts either";
}

TEST_F(Shortcuts, TheGateClosesForDialogsAndPopups) {
  // The gate has three separate inputs here: the last argument, the workspace's dialog flags and
  // an open popup. Each is tried with the other two clear.
  h.step([&](ui::Ui& ui) { EXPECT_TRUE(shortcuts_active(ui.ctx(), workspace, false)); });
  h.step([&](ui::Ui& ui) { EXPECT_FALSE(shortcuts_active(ui.ctx(), workspace, true)); });
  workspace.about_open = true;
  h.step([&](ui::Ui& ui) { EXPECT_FALSE(shortcuts_active(ui.ctx(), workspace, false)); });
  workspace = {};
  h.step([&](ui::Ui& ui) {
    // The popup is opened inside the frame that asks, so the gate has to see it at once and not a
    // frame later.
    ui.ctx().open_popup(ui::Id::from("popover"));
    EXPECT_FALSE(shortcuts_active(ui.ctx(), workspace, false));
  });
}

TEST_F(Shortcuts, PopoverSliderKeys) {
  struct Case {
    Key key;
    ui::Modifiers mods;
    bool handled;
    double delta;
  };
  ui::Modifiers alt;
  alt.alt = true;
  // Shift shrinks an arrow's step from 0.01 to 0.002. Home and End also answer with deltas, -10
  // and 10, not with positions. Alt makes an arrow unhandled, with a delta of 0.
  const Case cases[] = {
      {Key::arrow_right, ui::Modifiers::shift_only(), true, 0.002},
      {Key::arrow_down, {}, true, -0.01},
      {Key::page_up, {}, true, 0.05},
      {Key::home, {}, true, -10.0},
      {Key::end, {}, true, 10.0},
      {Key::arrow_right, alt, false, 0.0},
      {Key::a, {}, false, 0.0},
  };
  for (const Case& c : cases) {
    h.push(ui::Event::key_event(c.key, true, c.mods));
    h.set_modifiers(c.mods);
    std::pair<bool, double> answer;
    bool left_for_others = false;
    h.step([&](ui::Ui& ui) {
      answer = popover_slider_keys(ui.ctx());
      // Read after the slider has had its turn in the same frame, so it shows what later readers
      // of the input would still see.
      left_for_others = ui.ctx().input().key_pressed(c.key);
    });
    EXPECT_EQ(answer.first, c.handled) << static_cast<int>(c.key);
    EXPECT_DOUBLE_EQ(answer.second, c.delta) << static_cast<int>(c.key);
    EXPECT_EQ(left_for_others, !c.handled) << "a handled key is consumed";
  }
}

TEST(ShortcutSheet, ThePlugInNamesOnlyOpenSaveAndSettings) {
  // The plug-in's last row lists O, S and the comma. The standalone sheet adds E for export, as
  // the German rows further down show.
  const std::vector<ShortcutRow> plugin = shortcut_sheet_rows(Language::English, true);
  ASSERT_EQ(plugin.size(), 8u);
  EXPECT_EQ(plugin.back().keys, "Ctrl+O / S / ,");
  EXPECT_EQ(plugin.back().description, "Open / Save / Settings");
  EXPECT_EQ(plugin[4].keys, "Ctrl + Scroll");
  const std::vector<ShortcutRow> own = shortcut_sheet_rows(Language::German, false);
  EXPECT_EQ(own[2].keys, "L  \u00B7  [  /  ]") << "shown as written in every language";
}

// The sheet writes the modifiers in the language's words, as the menus do, never the
// English names among German ones.
TEST(ShortcutSheet, NamesTheModifiersInTheLanguage) {
  const std::vector<ShortcutRow> german = shortcut_sheet_rows(Language::German, false);
  EXPECT_EQ(german[3].keys, "Umschalt + Ziehen");
  EXPECT_EQ(german[4].keys, "Strg + Scrollen");
  EXPECT_EQ(german[6].keys, "1\u20136 / Umschalt+1\u20136");
  EXPECT_EQ(german.back().keys, "Strg+O / S / E / ,");
  // Goes through all the rows, so an English modifier name is also caught in those not compared
  // above.
  for (const ShortcutRow& row : german) {
    EXPECT_EQ(row.keys.find("Ctrl"), std::string::npos) << row.keys;
    EXPECT_EQ(row.keys.find("Shift"), std::string::npos) << row.keys;
  }
}

TEST(ShortcutSpeed, StepsClampThenRoundToTwoDecimals) {
  EXPECT_DOUBLE_EQ(stepped_speed(1.07, 0.05), 1.12);
  EXPECT_DOUBLE_EQ(stepped_speed(1.99, 0.05), 2.0);
  // 0.26 less 0.05 is 0.21, which is raised to the lower limit of 0.25.
  EXPECT_DOUBLE_EQ(stepped_speed(0.26, -0.05), 0.25);
  // A speed that isn't a number counts as 1.0 before the step, hence 1.05. Without such a rule NaN
  // would pass through the addition and stay NaN.
  EXPECT_DOUBLE_EQ(stepped_speed(NAN, 0.05), 1.05);
}

}  // namespace
}  // namespace tamblin::editor
