// The toolbar's stem actions and the deck popovers as the toolbar shows them, the insert
// menus' entries, the settings-row cells and the panels' small routines, on headless
// frames with the fixed-advance font.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "support/kit_harness.h"
#include "tamblin/practice_session.h"
#include "ui/ui.h"
#include "views/deck_popovers.h"
#include "views/menus.h"
#include "views/panel_contents.h"
#include "views/practice_controls.h"
#include "views/settings_cells.h"

namespace tamblin::views {
namespace {

using base::Language;
using editor::command_code;
namespace command = editor::command;

// Builds toolbar groups, popovers, cells and panels in headless frames and checks them by their
// accessibility nodes, painted shapes and appended commands. Each call of frame() clears the
// command list, then runs the given builder once, so a test queues its pointer or key input first
// and draws afterwards to see the effect. Deck extends the fixture with a practice session and
// opens popovers by clicking their chips. Commands are never applied to the session or the menu
// facts; only the tests change those. The menu entries, arc points and language options are
// checked without a frame.
struct Frames : ::testing::Test {
  ostrel::testing::KitHarness k{{900.0f, 600.0f}};
  CommandList commands;

  // node() finds nothing unless accessibility is on, and most tests here locate their controls
  // through it.
  void SetUp() override { k.h.ctx().enable_accessibility(true); }
  void frame(const std::function<void(ui::Ui&)>& build) {
    commands.clear();
    k.step(build);
    k.h.advance(0.05);
  }
  const ui::AccessNode* node(std::string_view label) { return k.h.access_node_by_label(label); }
  // Whether a shape in the accent's colour (at any opacity: a disabled group paints at
  // half) lies under the labelled control.
  bool on_accent(std::string_view label) {
    const ui::AccessNode* n = node(label);
    if (!n) return false;
    const ui::Color32 accent = k.theme().accent;
    // Allows for the rounding lost when a colour is scaled by its opacity and back.
    const auto near = [](int a, int b) { return std::abs(a - b) <= 3; };
    for (const ui::RectShape& r : k.shapes_of<ui::RectShape>()) {
      // Skipping fully transparent shapes also keeps the division in the next line away from zero.
      if (r.fill.a == 0 || !r.rect.contains(n->bounds.center())) continue;
      // Undoes the scaling of a channel by the shape's alpha. A channel of 100 painted at alpha
      // 128 is stored as about 50, and 255 * 50 / 128 gives 99, within the tolerance of 3.
      const auto unit = [&](std::uint8_t c) { return 255 * c / r.fill.a; };
      if (near(unit(r.fill.r), accent.r) && near(unit(r.fill.g), accent.g) &&
          near(unit(r.fill.b), accent.b))
        return true;
    }
    return false;
  }
};

// The facts of a loaded song. Tests set the job, the model and the chords on top.
MenuFacts song(bool separated) {
  MenuFacts f;
  f.song_loaded = true;
  f.stems_available = separated;
  return f;
}

TEST_F(Frames, TheStemActionsNameAndEmphasiseTheNextStep) {
  struct Case {
    std::string_view name;
    bool separated, job_running, compact;
    std::uint8_t mode;
    std::string_view first;  // the first button's accessible label
    bool emphasised;
    bool icon_only;
    bool model_missing = false;
  };
  // The separation button is emphasised only when there are no stems yet, no job runs and the
  // model is present. The icon-only rows use width class 6 and carry the longer accessible label,
  // since the button shows no words.
  const Case cases[] = {
      {"separate", false, false, false, 0, "6 Stems", true, false},
      {"separate while busy", false, true, false, 0, "6 Stems", false, false},
      {"re-separate", true, false, false, 0, "Re-separate", false, false},
      {"re-separate compact", true, false, true, 2, "Re-split", false, false},
      {"icon only", false, false, true, 6, "Separate 6 Stems (AI)", true, true},
      {"icon only, separated", true, false, true, 6, "Re-separate 6 Stems (AI)", false, true},
      // Without the model the button still answers (its notice says what to do) but
      // is not shown as the next step.
      {"separate without the model", false, false, false, 0, "6 Stems", false, false, true},
      {"icon only without the model", false, false, true, 6, "Separate 6 Stems (AI)", false, true,
       true},
  };
  for (const Case& c : cases) {
    MenuFacts f = song(c.separated);
    f.job_idle = !c.job_running;
    f.separation_model_missing = c.model_missing;
    ToolbarGroupFlags flags;
    flags.compact = c.compact;
    flags.width_class = c.mode;
    const auto build = [&](ui::Ui& ui) { analysis_group(ui, f, flags, commands); };
    frame(build);
    frame(build);
    const ui::AccessNode* first = node(c.first);
    ASSERT_TRUE(first) << c.name;
    // Only a running job disables the button. A missing model takes away its emphasis but leaves
    // it enabled.
    EXPECT_EQ(first->enabled, !c.job_running) << c.name;
    // An icon-only button reports its emphasis as the node's selected state, where an absent value
    // counts as not selected. The wider buttons are judged by the accent colour painted under
    // them.
    if (c.icon_only) {
      EXPECT_EQ(first->selected.value_or(false), c.emphasised) << c.name;
      EXPECT_FLOAT_EQ(first->bounds.height(), 28.0f) << c.name;
    } else {
      EXPECT_EQ(on_accent(c.first), c.emphasised) << c.name;
    }
    EXPECT_TRUE(node(c.compact ? "Chords & key" : "Analyze chords & key")) << c.name;
    // The click is also made on a disabled button, to show that it appends nothing.
    k.h.click_at(first->bounds.center());
    frame(build);
    if (c.job_running) {
      EXPECT_TRUE(commands.empty()) << c.name << ": a disabled group does nothing";
    } else {
      ASSERT_EQ(commands.size(), 1u) << c.name;
      // Separating and separating again send the same command; only the label differs.
      EXPECT_EQ(command_code(commands[0]), command::Separate::kCode) << c.name;
    }
    frame(build);
    EXPECT_TRUE(commands.empty()) << c.name << ": one click, one action";
  }
}

TEST_F(Frames, TheHarmonyHoverTextSaysReanalyzeOnceThereIsHarmony) {
  for (const bool harmony : {false, true}) {
    MenuFacts f = song(false);
    f.chords_present = harmony;
    const auto build = [&](ui::Ui& ui) { analysis_group(ui, f, {}, commands); };
    frame(build);
    k.h.move_to(node("Analyze chords & key")->bounds.center());
    // Lets more than three seconds pass under a resting pointer, drawing in between, so that the
    // hover text has time to appear.
    for (int i = 0; i < 3; ++i) {
      frame(build);
      k.h.advance(1.0);
    }
    frame(build);
    const std::string tip = "Detect the song key and mark chord changes on the timeline";
    EXPECT_EQ(k.texts_shown(harmony ? "Reanalyze \u00B7 " + tip : tip), 1u) << harmony;
    // Moves the pointer off the button, so the next round starts without the hover text of this
    // one.
    k.h.move_to({800.0f, 500.0f});
    frame(build);
  }
}

// The practice group as the toolbar draws it, with the popovers in their frames.
struct Deck : Frames {
  PracticeSession session;
  void build(ui::Ui& ui) {
    ui.add_space(20.0f);
    show_practice_group(ui, {session, Language::English, false}, false, false, commands);
  }
  // The closure refers to the fixture and copies nothing, so a change to the session shows in the
  // next frame drawn.
  std::function<void(ui::Ui&)> builder() {
    return [&](ui::Ui& ui) { build(ui); };
  }
  // Press and release fall into separate frames, and one more is drawn so that the popover's nodes
  // can be looked up. A failed ASSERT_TRUE leaves this function only; the calling test goes on,
  // which is why it checks the popover's nodes again.
  void open(std::string_view chip) {
    frame(builder());
    ASSERT_TRUE(node(chip)) << chip;
    k.h.move_to(node(chip)->bounds.center());
    k.h.press();
    frame(builder());
    k.h.release();
    frame(builder());
    frame(builder());
    k.h.advance(1.0);  // no double click with the next press
  }
};

TEST_F(Deck, TheSpeedPresetWithinReachIsSelectedAndAClickSetsIt) {
  // The preset is 0.85. Speeds 0.001 and 0.014 away from it count as on the preset, 0.02 away
  // doesn't, so the tolerance lies between the last two.
  for (const auto& [speed, selected] :
       {std::pair{0.851, true}, std::pair{0.87, false}, std::pair{0.836, true}}) {
    session.speedFactor = speed;
    // The chip is labelled with the current speed, so the label has to be worked out from the
    // value just set.
    open(speed_chip_text(Language::English, speed));
    const ui::AccessNode* chip = node(".85\u00D7");
    ASSERT_TRUE(chip) << speed;
    EXPECT_EQ(chip->selected.value_or(false), selected) << speed;
    const ui::Rect popup = node("SPEED")->bounds;
    // The labelled area lies inside the popover's margins, 8 on the left and on the right, hence
    // the 16.
    EXPECT_GE(popup.width(), kSpeedPopoverWidth - 16.0f) << "the least width inside its margins";
    if (!selected) {
      k.h.click_at(chip->bounds.center());
      frame(builder());
      ASSERT_EQ(commands.size(), 1u);
      EXPECT_DOUBLE_EQ(std::get<command::SetSpeed>(commands[0]).factor, 0.85);
    }
    // Closes the popover, so that the next speed's open() clicks on a closed chip.
    k.h.key_press(ui::Key::escape);
    frame(builder());
  }
}

TEST_F(Deck, ThePitchPopoverStaysOpenWhileDraggedAndClosesOnAClickOutside) {
  session.pitchShift = 0.0f;
  open("0 st");
  const ui::AccessNode* row = node("PITCH");
  ASSERT_TRUE(row);
  // The rectangle is copied, so the drag below can use it over several frames without going back
  // to the node.
  const ui::Rect track = row->bounds;
  // The fader lies near the lower edge of the labelled area. The drag starts at its middle and
  // ends 8 short of the right edge.
  k.h.move_to({track.center().x, track.max.y - 10.0f});
  k.h.press();
  frame(builder());
  k.h.move_to({track.max.x - 8.0f, track.max.y - 10.0f});
  frame(builder());
  k.h.release();
  frame(builder());
  std::vector<std::uint8_t> codes;
  EXPECT_TRUE(node("PITCH")) << "still open after its fader's drag";
  k.h.click_at(node("+1")->bounds.center());
  frame(builder());
  EXPECT_TRUE(node("PITCH")) << "and after a click on its steps";
  // A point near the frame's lower right corner, well away from the popover.
  k.h.click_at({850.0f, 550.0f});
  frame(builder());
  frame(builder());
  EXPECT_FALSE(node("PITCH")) << "a click outside closes it";
}

TEST_F(Frames, APopoverFrameHoldsItsLeastWidthAndMargins) {
  ui::Rect content;
  float width = 0.0f;
  frame([&](ui::Ui& ui) {
    // The child offers a width of 400, but the content is only 50 wide. The frame must settle on
    // its least width, neither shrinking to the content nor filling the space.
    ui::Ui popup = ui.child(ui::Rect::from_min_size({40.0f, 30.0f}, {400.0f, 300.0f}),
                            ui::Layout::top_down(ui::Align::min), "popup");
    popover_frame(popup, kSpeedPopoverWidth, [&](ui::Ui& inner) {
      content = inner.allocate_space({50.0f, 20.0f});
    });
    width = popup.min_rect().width();
  });
  EXPECT_FLOAT_EQ(width, kSpeedPopoverWidth);
  // The child starts at (40, 30) and the content at (48, 36), so the margins are 8 at the side and
  // 6 at the top.
  EXPECT_EQ(content.min, (ui::Vec2{48.0f, 36.0f}));
  for (const ui::RectShape& r : k.shapes_of<ui::RectShape>())
    EXPECT_EQ(r.fill.a, 0) << "no fill of its own";
}

TEST(InsertMenus, PushTheMenusOwnCommands) {
  const std::vector<MenuEntry> master = master_insert_menu_entries(Language::English, true, true);
  ASSERT_EQ(master.size(), 2u);
  EXPECT_EQ(master[0].label, "Bypass Insert");
  EXPECT_TRUE(master[0].enabled && master[0].checked);
  // The command is optional in a menu entry, so its presence is asserted before it is
  // dereferenced.
  ASSERT_TRUE(master[0].command);
  EXPECT_EQ(command_code(*master[0].command), command::BypassMasterInsert::kCode);
  EXPECT_EQ(command_code(*master[0].command), 24) << "the master-insert bypass of the menus";
  EXPECT_EQ(master[1].label, "Unload Plugin");
  EXPECT_EQ(command_code(*master[1].command), command::UnloadMasterInsert::kCode);
  const std::vector<MenuEntry> unloaded =
      master_insert_menu_entries(Language::English, false, false);
  EXPECT_FALSE(unloaded[0].enabled) << "nothing loaded: nothing to bypass";
  EXPECT_FALSE(unloaded[0].checked);
  // Unloading stays possible when bypassing isn't; the two entries don't share their enabled
  // state.
  EXPECT_TRUE(unloaded[1].enabled);

  // The stem index given here must come back in all three commands. The entry at index 2 is a
  // separator, so unloading sits at index 3.
  const std::vector<MenuEntry> stem = companion_insert_menu_entries(Language::English, 3, false);
  ASSERT_EQ(stem.size(), 4u);
  EXPECT_EQ(stem[0].label, "Re-sync Stem Audio");
  EXPECT_EQ(std::get<command::ResyncCompanion>(*stem[0].command).stem, 3);
  EXPECT_EQ(std::get<command::BypassCompanion>(*stem[1].command).stem, 3);
  EXPECT_FALSE(stem[1].checked);
  EXPECT_EQ(stem[2].kind, MenuEntry::Kind::Separator);
  EXPECT_EQ(std::get<command::UnloadCompanion>(*stem[3].command).stem, 3);
}

TEST_F(Frames, SettingsCellsSetTheirRanFlag) {
  for (const float width : {400.0f, 180.0f}) {
    bool ran = false;
    ui::Rect area;
    frame([&](ui::Ui& ui) {
      ui::Ui column = ui.child(ui::Rect::from_min_size({0.0f, 0.0f}, {width, 100.0f}),
                               ui::Layout::top_down(ui::Align::min), "column");
      // The callback only records the area it is offered. The cell has a fixed size, but gives way
      // to a narrower column, so its width is the smaller of the two.
      settings_control_cell(column, ran,
                            [&](ui::Ui& inner, const ostrel::Theme&) { area = inner.max_rect(); });
    });
    EXPECT_TRUE(ran);
    EXPECT_FLOAT_EQ(area.width(), std::min(width, kSettingsCellWidth)) << width;
    EXPECT_FLOAT_EQ(area.height(), kSettingsCellHeight);
  }
  bool ran = false;
  frame([&](ui::Ui& ui) { settings_badge_cell(ui, ran, "48.0 kHz"); });
  EXPECT_TRUE(ran);
  EXPECT_EQ(k.texts_shown("48.0 kHz"), 1u);
}

TEST_F(Frames, TheDoneButtonSetsOnlyItsFlag) {
  // Starting from true as well shows that the button never resets the flag: without a click it
  // keeps either value, and a click sets it to true.
  for (const bool before : {false, true}) {
    bool done = before;
    const auto build = [&](ui::Ui& ui) { footer_done_button(ui, Language::English, done); };
    frame(build);
    frame(build);
    EXPECT_EQ(done, before) << "left alone without a click";
    k.h.click_at(node("Done")->bounds.center());
    frame(build);
    EXPECT_TRUE(done);
  }
}

TEST(ArcPoints, WalkTheArcInThirtySixSteps) {
  const float phi = 0.5f;
  std::vector<ui::Vec2> points;
  // Steps 0 to 36 include both ends and so give 37 points. They run from phi to 2 pi - phi, which
  // puts step 18 halfway, at pi. With centre (10, 20) and radius 2 that is the point (8, 20).
  arc_points({10.0f, 20.0f}, 2.0f, phi, 0, 36, points);
  ASSERT_EQ(points.size(), 37u);
  const auto at = [&](float a) {
    return ui::Vec2{10.0f + 2.0f * std::cos(a), 20.0f + 2.0f * std::sin(a)};
  };
  for (const auto& [i, angle] : {std::pair{0, phi}, std::pair{18, std::numbers::pi_v<float>},
                                 std::pair{36, 2.0f * std::numbers::pi_v<float> - phi}}) {
    EXPECT_NEAR(points[i].x, at(angle).x, 1e-5f) << i;
    EXPECT_NEAR(points[i].y, at(angle).y, 1e-5f) << i;
  }
  // The first step lies beyond the last, so nothing is added. The 37 points already there stay,
  // because the function appends and doesn't clear the vector.
  arc_points({0.0f, 0.0f}, 1.0f, phi, 5, 4, points);
  EXPECT_EQ(points.size(), 37u) << "an empty range appends nothing";
}

TEST(LanguageOptions, NameEachLanguageInItself) {
  const std::vector<Language> languages{Language::German, Language::Japanese};
  const std::vector<ostrel::SelectOption> options = language_options(languages);
  ASSERT_EQ(options.size(), 2u);
  EXPECT_EQ(options[0].label, "Deutsch");
  EXPECT_EQ(options[1].label, "日本語");
  EXPECT_EQ(options[1].icon, ostrel::Icon::None);
  EXPECT_TRUE(options[1].enabled);
}

TEST_F(Frames, StatusTooltipsAddTheirSecondLine) {
  for (const bool active : {false, true}) {
    frame([&](ui::Ui& ui) { chord_status_tooltip(ui, "Am7", active, Language::English); });
    EXPECT_EQ(k.texts_shown("Chord notes"), active ? 1u : 0u);
  }
  // A level of 0.5 is 20 * log10(0.5), about -6.02 dB, shown with one decimal and the German
  // comma.
  frame([&](ui::Ui& ui) { level_status_tooltip(ui, "Peak", 0.5f, Language::German); });
  EXPECT_EQ(k.texts_shown("-6,0 dB"), 1u);
  frame([&](ui::Ui& ui) { level_status_tooltip(ui, "Peak", std::nullopt, Language::English); });
  // Without a level the second line is left out, and a single text remains.
  EXPECT_EQ(k.shapes_of<ui::TextShape>().size(), 1u);
}

TEST_F(Frames, TheBusyPanelShowsTheJobOrARule) {
  for (const bool busy : {true, false}) {
    std::optional<BusyJob> job;
    // A progress of 1.7 is beyond the end and must be shown as 100%, not 170%.
    if (busy) job = BusyJob{"Separating", 1.7f};
    ui::Rect after;
    frame([&](ui::Ui& ui) {
      busy_panel(
          ui, {300.0f, 120.0f},
          [](ui::Ui& header) {
            header.allocate_space({10.0f, 20.0f});
          },
          job, ui::Color32::from_rgb(1, 2, 3),
          [&](ui::Ui& rest) {
            after = rest.allocate_space({10.0f, 10.0f});
          });
      // Placed after the panel in the outer layout, so its lower edge shows how much height the
      // panel took. The header and the rest need only about 30, yet the full 120 must be used up.
      after = after.union_with(ui.allocate_space({1.0f, 1.0f}));
    });
    EXPECT_EQ(k.texts_shown("Separating"), busy ? 1u : 0u);
    EXPECT_EQ(k.texts_shown("100%"), busy ? 1u : 0u) << "progress limited to 1";
    // With no job a line one unit high in the given colour takes the job's place. The unusual
    // colour tells it apart from other shapes.
    bool rule = false;
    for (const ui::RectShape& r : k.shapes_of<ui::RectShape>())
      rule |= r.fill == ui::Color32::from_rgb(1, 2, 3) && r.rect.height() == 1.0f;
    EXPECT_EQ(rule, !busy);
    EXPECT_GE(after.max.y, 120.0f) << "the panel keeps its size";
  }
}

}  // namespace
}  // namespace tamblin::views
