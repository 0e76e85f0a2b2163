// The application menus' entries and rules, the menus drawn and clicked in a headless
// frame, the toolbar's zoom steps, stem colours and the appearance word.

#include "views/menus.h"

#include <gtest/gtest.h>

#include <functional>

#include "support/fixed_font.h"
#include "ui/harness.h"
#include "ui/ui.h"

namespace tamblin::views {
namespace {

using base::Language;
using editor::EditorSnapshot;

// Checks the menus first as data and then as drawn widgets. The builders turn a MenuFacts into
// entries, which are looked up by label through nested submenus, so a test changes a fact and
// builds again to see its effect. The lookup returns a pointer into the entries it was given,
// valid only while that vector lives and is not rebuilt; a temporary menu can be searched only
// within one expression. The later tests draw headless frames, find widgets by accessibility
// label, click them, and read back the commands, the WorkspaceState or the export choices.
const MenuEntry* find(std::span<const MenuEntry> entries, std::string_view label) {
  for (const MenuEntry& e : entries) {
    if (e.label == label) return &e;
    if (const MenuEntry* inner = find(e.submenu, label)) return inner;
  }
  return nullptr;
}

// Every entry of the five menus, submenus included.
std::vector<MenuEntry> all_entries(const MenuFacts& f) {
  std::vector<MenuEntry> all;
  // The five builders share one signature, so they can be called through a list of function
  // pointers. Submenus stay nested in their entries, where the lookup descends into them.
  for (auto* build : {&file_menu_entries, &playback_menu_entries, &stems_menu_entries,
                      &view_menu_entries, &help_menu_entries}) {
    std::vector<MenuEntry> menu = build(f);
    all.insert(all.end(), menu.begin(), menu.end());
  }
  return all;
}

bool enabled(const std::vector<MenuEntry>& all, std::string_view label) {
  const MenuEntry* e = find(all, label);
  // A missing label fails the test here. Without this check, a misspelt label in a list of
  // disabled entries would pass, since the function returns false for it too.
  EXPECT_TRUE(e) << label;
  return e && e->enabled;
}

std::vector<std::string> checked_labels(const std::vector<MenuEntry>& entries) {
  std::vector<std::string> out;
  // Looks at the top level only; checked entries inside a submenu are not collected.
  for (const MenuEntry& e : entries)
    if (e.checked) out.push_back(e.label);
  return out;
}

// Leaves the other facts at their defaults, and tests rely on them: hosted, no loop region, and
// the host's language not locked.
MenuFacts song_facts() {
  MenuFacts f;
  f.song_loaded = true;
  f.language = Language::English;
  return f;
}

TEST(Menus, EnableRulesFollowTheSongAndTheJob) {
  struct Case {
    const char* name;
    bool song;
    bool idle;
    // Labels expected enabled and disabled. Entries named in neither list are not checked.
    std::vector<std::string_view> on, off;
  };
  // A running job blocks opening, saving, separation and analysis but leaves playback usable. In
  // the last case "Clear A/B Loop" is off although a song is loaded, because no loop region is
  // set.
  const Case cases[] = {
      {"no song",
       false,
       true,
       {"Open Audio…", "Open Project (.wendra)…"},
       {"Save Project", "Save Project As…", "Play / Pause", "Stop", "Jump to Start / Loop A",
        "Toggle Loop", "Set Loop Start (A)", "Set Loop End (B)", "Clear A/B Loop",
        "Separate 6 Stems (AI)", "Analyze chords & key"}},
      {"job running",
       true,
       false,
       {"Play / Pause", "Stop", "Toggle Loop"},
       {"Open Audio…", "Open Project (.wendra)…", "Save Project", "Save Project As…",
        "Separate 6 Stems (AI)", "Analyze chords & key"}},
      {"song, idle",
       true,
       true,
       {"Open Audio…", "Save Project", "Save Project As…", "Play / Pause", "Separate 6 Stems (AI)",
        "Analyze chords & key"},
       {"Clear A/B Loop"}},
  };
  for (const Case& c : cases) {
    MenuFacts f = song_facts();
    f.song_loaded = c.song;
    f.job_idle = c.idle;
    const std::vector<MenuEntry> all = all_entries(f);
    for (std::string_view label : c.on) EXPECT_TRUE(enabled(all, label)) << c.name << ": " << label;
    for (std::string_view label : c.off)
      EXPECT_FALSE(enabled(all, label)) << c.name << ": " << label;
  }
  // Recent entries follow the job too.
  MenuFacts busy = song_facts();
  const std::vector<std::string> recent{"/music/a.wav", "C:\\songs\\b.wendra"};
  busy.recent_files = recent;
  busy.hosted = false;
  busy.job_idle = false;
  const std::vector<MenuEntry> rows = recent_files_entries(busy);
  ASSERT_EQ(rows.size(), 2u);
  // The label is the last part of the path, cut at a slash or at a backslash, whichever system the
  // test runs on.
  EXPECT_EQ(rows[0].label, "a.wav");
  EXPECT_EQ(rows[1].label, "b.wendra");
  EXPECT_FALSE(rows[0].enabled);
  // A disabled row still carries its command, and the extension picks which: .wav opens as audio,
  // .wendra as a project.
  EXPECT_TRUE(std::holds_alternative<editor::command::OpenAudioPath>(*rows[0].command));
  EXPECT_TRUE(std::holds_alternative<editor::command::OpenProjectPath>(*rows[1].command));
  EXPECT_EQ(rows[1].icon, ostrel::Icon::FileCode);
}

TEST(Menus, HostedFileMenuEndsAtSaveAsAndStandaloneShowsItsEntries) {
  MenuFacts f = song_facts();
  std::vector<MenuEntry> file = file_menu_entries(f);
  EXPECT_EQ(file.back().label, "Save Project As…");
  const MenuEntry* recent = find(file, "Recent Files");
  ASSERT_TRUE(recent);
  // An empty recent list still gives one row, a placeholder that is disabled and has no command to
  // append.
  ASSERT_EQ(recent->submenu.size(), 1u);
  EXPECT_EQ(recent->submenu[0].label, "No recent files");
  EXPECT_FALSE(recent->submenu[0].enabled);
  EXPECT_FALSE(recent->submenu[0].command);
  EXPECT_FALSE(find(stems_menu_entries(f), "Separate Stems to Folder…"));

  // Both facts change together, so the entries expected below are tied to the pair and not to
  // either fact alone.
  f.hosted = false;
  f.companions = true;
  file = file_menu_entries(f);
  EXPECT_EQ(file.back().label, "Quit");
  EXPECT_TRUE(find(file, "Export Backing Track…"));
  const std::vector<MenuEntry> stems = stems_menu_entries(f);
  EXPECT_TRUE(find(stems, "Separate Stems to Folder…"));
  const MenuEntry* plugins = find(stems, "Score Plugins");
  ASSERT_TRUE(plugins);
  EXPECT_EQ(plugins->submenu[2].label, "Bass \u2192 Grumbolt");
}

TEST(Menus, PresetsAreCheckedWithinTheirTolerance) {
  struct Case {
    double speed;
    float pitch;
    std::vector<std::string> speed_checked, pitch_checked;
  };
  // 0.86 is 0.01 from the 0.85 preset and counts as it, while 0.8 matches none. For pitch, -0.95
  // is 0.05 from -1 and is checked, but -0.85 is 0.15 away and is not.
  const Case cases[] = {
      {0.86, -0.95f, {"0.85\u00D7"}, {"-1 st"}},
      {0.8, -0.85f, {}, {}},
      {1.0, 0.0f, {"1.00\u00D7"}, {"0 st (Original)"}},
  };
  for (const Case& c : cases) {
    MenuFacts f = song_facts();
    f.speed = c.speed;
    f.pitch = c.pitch;
    EXPECT_EQ(checked_labels(speed_menu_entries(f)), c.speed_checked) << c.speed;
    EXPECT_EQ(checked_labels(pitch_menu_entries(f)), c.pitch_checked) << c.pitch;
  }
  MenuFacts german = song_facts();
  german.language = Language::German;
  // These three checks index presets by position, so adding one ahead of them shifts what they
  // read. German swaps the decimal point for a comma, and positive pitches carry a plus sign.
  EXPECT_EQ(speed_menu_entries(german)[1].label, "0,65\u00D7");
  EXPECT_EQ(pitch_menu_entries(song_facts())[6].label, "+2 st");
  EXPECT_EQ(speed_menu_entries(song_facts())[4].shortcut->key, ui::Key::num0);
}

TEST(Menus, LoopJumpAndClearReadTheLoopRegion) {
  MenuFacts f = song_facts();
  f.loop = LoopRegion{4000, 9000, false};
  std::vector<MenuEntry> all = all_entries(f);
  // Points into the vector held by all, so it must not be read once all is assigned again below.
  const auto* jump =
      std::get_if<editor::command::JumpTo>(&*find(all, "Jump to Start / Loop A")->command);
  EXPECT_EQ(jump->positionMs, 0u) << "a disabled loop jumps to the start";
  EXPECT_FALSE(find(all, "Toggle Loop")->checked);
  // Clearing needs only a region to exist; whether the loop is enabled matters to the jump target
  // and the toggle's check mark.
  EXPECT_TRUE(find(all, "Clear A/B Loop")->enabled);
  f.loop->enabled = true;
  all = all_entries(f);
  // With the loop enabled the same entry jumps to the region's start, 4000 ms, instead of 0.
  EXPECT_EQ(
      std::get<editor::command::JumpTo>(*find(all, "Jump to Start / Loop A")->command).positionMs,
      4000u);
  EXPECT_TRUE(find(all, "Toggle Loop")->checked);
}

TEST(Menus, AppearanceEntriesReplaceOnlyTheirByte) {
  MenuFacts f = song_facts();
  f.appearance = 0x01020301;  // flags 1/3, Dark, teal
  const std::vector<MenuEntry> view = view_menu_entries(f);
  const MenuEntry* amber = find(view, "Amber");
  ASSERT_TRUE(amber);
  // The accent is the top byte: 01 for teal becomes 02 for amber, and the lower bytes 020301 stay.
  // Light instead turns the second byte from 02 to 01 and keeps the accent and the flags.
  EXPECT_EQ(std::get<editor::command::SetAppearance>(*amber->command).word, 0x02020301u);
  EXPECT_TRUE(find(view, "Teal")->checked);
  EXPECT_TRUE(find(view, "Dark")->checked);
  EXPECT_EQ(std::get<editor::command::SetAppearance>(*find(view, "Light")->command).word,
            0x01010301u);
  EXPECT_TRUE(find(view, "Language"));
  f.host_language_locked = true;
  EXPECT_FALSE(find(view_menu_entries(f), "Language")) << "the host's language is in force";
}

TEST(Menus, ZoomStepsStayWithinTheirRange) {
  struct Case {
    TimelineView from;
    bool in;
    TimelineView to;
  };
  // Zoom is held between 1 and 24, and a step out divides by 1.4. From 1.2 that gives about 0.86,
  // raised to 1, where scroll can only be 0. From 2.0 it gives about 1.43, and scroll is limited
  // to 1 - 1/zoom = 0.3, so 0.9 comes down to 0.3.
  const Case cases[] = {
      {{24.0f, 0.5f}, true, {24.0f, 0.5f}},
      {{1.2f, 0.1f}, false, {1.0f, 0.0f}},
      {{2.0f, 0.9f}, false, {1.0f / 1.4f * 2.0f, 1.0f - 1.4f / 2.0f}},
  };
  for (const Case& c : cases) {
    const TimelineView v = zoom_step(c.from, c.in);
    EXPECT_FLOAT_EQ(v.zoom, c.to.zoom);
    EXPECT_NEAR(v.scroll, c.to.scroll, 1e-6f);
  }
  WorkspaceState w;
  // Each value starts away from its reset value, so an action that did nothing would be noticed.
  w.timeline_zoom = 3.0f;
  w.timeline_scroll = 0.4f;
  w.timeline_fraction = 0.3f;
  w.stacked_stems = false;
  apply_direct_action(DirectAction::ResetZoom, w);
  EXPECT_EQ(w.timeline_zoom, 1.0f);
  EXPECT_EQ(w.timeline_scroll, 0.0f);
  apply_direct_action(DirectAction::ResetLayout, w);
  EXPECT_FLOAT_EQ(w.timeline_fraction, 0.62f);
  EXPECT_TRUE(w.stacked_stems);
  // Read after both resets, when zoom, scroll, split and stacking are all back at their defaults.
  EXPECT_EQ(editor::pack_layout(w).stored, false) << "the default layout is not stored";
  EXPECT_EQ(zoom_value_text(Language::German, 2.7f), "2,7\u00D7");
}

TEST(Menus, StemColoursFollowTheThemeBrightness) {
  EXPECT_EQ(stem_color(2, true), ui::Color32::from_rgb(0x8B, 0x7C, 0xFF));
  EXPECT_EQ(stem_color(3, false), ui::Color32::from_rgb(0x01, 0x77, 0x6C));
  // An index beyond the six stems takes the colour of the last one, index 5, so 200 is a valid
  // argument.
  EXPECT_EQ(stem_color(200, true), stem_color(5, true));
}

// The bar drawn headless: clicks on its buttons and rows append commands and change
// the direct state.
struct MenuFrames : ::testing::Test {
  ui::Harness h{{900.0f, 600.0f}};
  EditorSnapshot snapshot;
  WorkspaceModel model;
  WorkspaceState workspace;
  CommandList commands;

  void SetUp() override {
    h.ctx().set_text_layouter(ui::test::make_fixed_font());
    // Clicks find their targets through the accessibility nodes, so these have to be enabled
    // before the first frame.
    h.ctx().enable_accessibility(true);
    model.snapshot = &snapshot;
  }
  void frame() {
    // Cleared before drawing, so the list holds what the latest frame appended and a size of 1
    // means one command from that frame.
    commands.clear();
    h.step([&](ui::Ui& ui) { show_menus(ui, model, commands, workspace); });
  }
  // Needs a frame already drawn with the label in it, since the position comes from that frame's
  // nodes. The frame drawn after the click lets the menus respond to it. A missing label ends only
  // this helper, not the calling test.
  void click(std::string_view label) {
    const ui::AccessNode* node = h.access_node_by_label(label);
    ASSERT_TRUE(node) << label;
    h.click_at(node->bounds.center());
    frame();
  }
};

TEST_F(MenuFrames, ClickingARowAppendsItsCommandAndDirectEntriesActAtOnce) {
  frame();
  click("File");
  // Draws the opened menu once more before its rows are looked up by label.
  frame();
  click("Open Audio…");
  ASSERT_EQ(commands.size(), 1u);
  EXPECT_EQ(editor::command_code(commands[0]), 0);
  frame();
  EXPECT_FALSE(h.access_node_by_label("Open Project (.wendra)…")) << "the menu closed";

  click("Help");
  frame();
  click("About Tamblin");
  // About works on both roads: the workspace flag is set directly, and a ShowAbout command is
  // appended as well.
  EXPECT_TRUE(workspace.about_open);
  ASSERT_EQ(commands.size(), 1u);
  EXPECT_TRUE(std::get<editor::command::ShowAbout>(commands[0]).open);
}

TEST_F(MenuFrames, ADisabledRowAppendsNothing) {
  frame();
  click("File");
  frame();
  click("Save Project");
  EXPECT_TRUE(commands.empty()) << "no song: saving is disabled";
}

TEST_F(MenuFrames, TheCompactZoomValueShowsOnlyWhenZoomedIn) {
  MenuFacts f = song_facts();
  // Draws the zoom group alone and looks for the value's own text, so the label searched for
  // changes with the zoom.
  const auto zoom_value_shown = [&](float zoom, bool compact) {
    workspace.timeline_zoom = zoom;
    h.step([&](ui::Ui& ui) { timeline_view_group(ui, f, compact, 0, commands, workspace); });
    return h.access_node_by_label(zoom_value_text(Language::English, zoom)) != nullptr;
  };
  // In compact form 1.0 hides the value and 1.06 shows it; the wide form shows it even at 1.0.
  EXPECT_FALSE(zoom_value_shown(1.0f, true));
  EXPECT_TRUE(zoom_value_shown(1.06f, true));
  EXPECT_TRUE(zoom_value_shown(1.0f, false));
  h.step([&](ui::Ui& ui) { timeline_view_group(ui, f, false, 0, commands, workspace); });
  // Set before the click so that there is something to zoom out of: 1.2 / 1.4 falls below 1 and is
  // held at 1, with scroll at 0.
  workspace.timeline_zoom = 1.2f;
  h.click_at(h.access_node_by_label("Zoom out")->bounds.center());
  h.step([&](ui::Ui& ui) { timeline_view_group(ui, f, false, 0, commands, workspace); });
  EXPECT_EQ(workspace.timeline_zoom, 1.0f);
  EXPECT_EQ(workspace.timeline_scroll, 0.0f);
}

TEST_F(MenuFrames, ExportControlsSetTheDialogsChoices) {
  ExportChoices choices;
  choices.open = true;
  const std::array<bool, 6> audible{false, true, true, false, false, false};
  bool can_export = false;
  const auto draw = [&] {
    h.step([&](ui::Ui& ui) {
      // Stem 1, Drums, is the one passed as having no file; the others can be chosen.
      for (std::uint8_t stem = 0; stem < 6; ++stem)
        export_stem_choice(ui, Language::English, choices, stem, {}, stem != 1);
      export_stem_presets(ui, Language::English, choices, audible);
      export_trim_loop_row(ui, Language::English, choices, false);
      export_footer(ui, Language::English, choices, can_export);
    });
  };
  const auto click_label = [&](std::string_view label) {
    // Drawn before the lookup so that the nodes match the current choices, and again after the
    // click so that the controls take it up.
    draw();
    const ui::AccessNode* node = h.access_node_by_label(label);
    ASSERT_TRUE(node) << label;
    h.click_at(node->bounds.center());
    draw();
  };
  // The mixer's state is copied whole, which also selects Drums although that stem has no file.
  // That matters below: a click that got through to Drums would turn it off, so it staying true
  // shows the row ignored it.
  click_label("Match Mixer");
  EXPECT_EQ(choices.stems, audible);
  click_label("Vocals");
  EXPECT_TRUE(choices.stems[0]);
  click_label("Drums");
  EXPECT_TRUE(choices.stems[1]) << "a stem without a file is disabled";
  // The preset selects all six stems, Drums included, though its own row is disabled.
  click_label("All");
  EXPECT_EQ(choices.stems, (std::array<bool, 6>{true, true, true, true, true, true}));
  click_label("Trim export to A/B loop region");
  EXPECT_FALSE(choices.trim_to_loop) << "no loop region";
  click_label("Export…");
  EXPECT_FALSE(choices.confirm) << "exporting not allowed";
  // The draw lambda captures this flag by reference, so the next draw offers an enabled button and
  // the same click now confirms.
  can_export = true;
  click_label("Export…");
  EXPECT_TRUE(choices.confirm);
}

}  // namespace
}  // namespace tamblin::views
