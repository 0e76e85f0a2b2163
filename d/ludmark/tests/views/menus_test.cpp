// The menu bar's rows: which are shown and enabled in which editor state, what
// activating a row writes and appends, and the bar drawn through the kit.

#include "views/shell/menus.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "views/shell/editor_catalog.h"
#include "views/view_frame.h"

namespace ludmark::editor {
namespace {

using Kind = MenuRow::Kind;

// The least state in which the rows that depend on an analysis can be enabled. Everything else
// keeps its default, including busy, which the tests take as idle unless they set it.
EditorSnapshot idle_with_analysis() {
  EditorSnapshot s;
  s.analysis_present = true;
  return s;
}

// Finds a row by its visible label in the menu at that index: 0 File, 1 Edit, 2 Tune, 3 Playback,
// 4 View, 5 Help. A missing label throws, so the test fails with its name instead of reading past
// the end. The result refers into the given menus; when they are a temporary, it may be used only
// within the same expression.
const MenuRow& row_of(const std::vector<EditorMenu>& menus, std::size_t menu,
                      std::string_view label) {
  const auto& rows = menus.at(menu).rows;
  const auto it =
      std::find_if(rows.begin(), rows.end(), [&](const MenuRow& r) { return r.label == label; });
  if (it == rows.end()) throw std::runtime_error("no row " + std::string(label));
  return *it;
}

// The tags of the commands, in order.
std::vector<CommandTag> tags(const PendingCommands& commands) {
  std::vector<CommandTag> out;
  for (const EditorCommand& c : commands) out.push_back(static_cast<CommandTag>(c.tag()));
  return out;
}

// Separators become a dash, so one comparison covers both the rows and their grouping.
std::vector<std::string> labels(const std::vector<MenuRow>& rows) {
  std::vector<std::string> out;
  for (const MenuRow& r : rows) out.push_back(r.kind == Kind::Separator ? "—" : r.label);
  return out;
}

TEST(EditorMenus, BusyDisablesEditTuneAndExportsButNotSettingsViewHelpOrPlayback) {
  struct Case {
    std::uint8_t busy;
    bool edit_and_tune;  // every Edit and Tune row enabled
  };
  // Zero is a busy state here, not the idle one; idle has its own constant, kBusyIdle.
  for (const Case c : {Case{kBusyIdle, true}, Case{3, false}, Case{0, false}}) {
    EditorSnapshot s = idle_with_analysis();
    s.busy = c.busy;
    WorkspaceViewState v = WorkspaceViewState::initial(Language::English);
    // With two notes selected, splitting is off because it takes exactly one, and pasting is off
    // because no settings were copied. The check below leaves out those two rows, since busy is
    // not what decides them.
    v.selection = {1, 2};
    // The pair of true flags is what turns on Undo and Redo; tests that pass {} find Undo
    // disabled.
    const auto menus = editor_menus(s, {true, true}, v);
    ASSERT_EQ(menus.size(), 6u);
    for (std::size_t m : {1u, 2u})
      for (const MenuRow& r : menus[m].rows)
        if (r.kind == Kind::Item && r.label != "Split Note at Midpoint" &&
            r.label != "Paste Note Settings") {
          EXPECT_EQ(r.enabled, c.edit_and_tune) << r.label << " busy " << int(c.busy);
        }
    EXPECT_EQ(row_of(menus, 0, "Export Audio…").enabled, c.edit_and_tune);
    EXPECT_EQ(row_of(menus, 0, "Export MIDI…").enabled, c.edit_and_tune);
    EXPECT_TRUE(row_of(menus, 0, "Settings…").enabled);
    for (std::size_t m : {3u, 4u, 5u})
      for (const MenuRow& r : menus[m].rows)
        if (r.kind == Kind::Item) {
          EXPECT_TRUE(r.enabled) << r.label;
        }
  }
  // Without an analysis the Playback rows and the exports are off even when idle.
  const auto menus = editor_menus(EditorSnapshot{}, {}, WorkspaceViewState::initial({}));
  for (const MenuRow& r : menus[3].rows)
    if (r.kind == Kind::Item) {
      EXPECT_FALSE(r.enabled) << r.label;
    }
  EXPECT_FALSE(row_of(menus, 0, "Export Audio…").enabled);
}

TEST(EditorMenus, FileMenuInsideAHostAndInFileMode) {
  const WorkspaceViewState v = WorkspaceViewState::initial(Language::English);
  EditorSnapshot s = idle_with_analysis();
  // Several host values besides the file one, all of which must give the short menu without
  // document rows or Quit.
  for (std::uint32_t host : {0u, 1u, 3u}) {
    s.host_mode = host;
    EXPECT_EQ(labels(editor_menus(s, {}, v)[0].rows),
              (std::vector<std::string>{"Export Audio…", "Export MIDI…", "—", "Settings…"}))
        << host;
  }
  s.host_mode = kFileHostMode;
  EXPECT_EQ(labels(editor_menus(s, {}, v)[0].rows),
            (std::vector<std::string>{"Open Vocal Audio…", "Open Project…", "Load Zurorired Demo",
                                      "—", "Save", "Save As…", "—", "Export Audio…", "Export MIDI…",
                                      "Record Microphone", "—", "Settings…", "—", "Quit"}));
  // While a job runs, Record Microphone stays usable only during a capture.
  s.busy = 0;
  EXPECT_FALSE(row_of(editor_menus(s, {}, v), 0, "Record Microphone").enabled);
  EXPECT_FALSE(row_of(editor_menus(s, {}, v), 0, "Open Vocal Audio…").enabled);
  EXPECT_TRUE(row_of(editor_menus(s, {}, v), 0, "Quit").enabled);
  // busy is still 0 at this point, so the capture flag alone brings the row back and the recording
  // can be stopped.
  s.capture_running = true;
  EXPECT_TRUE(row_of(editor_menus(s, {}, v), 0, "Record Microphone").enabled);
}

TEST(EditorMenus, FileRowsAskForTheirFileOrDocument) {
  using command::DocumentAction;
  using command::FileChoice;
  EditorSnapshot s = idle_with_analysis();
  s.host_mode = kFileHostMode;
  const auto menus = editor_menus(s, {}, WorkspaceViewState::initial(Language::English));
  // The expected commands have different types, so the table holds them in a variant and the visit
  // below recovers the type of each.
  const struct {
    std::string_view label;
    std::variant<command::ChooseFile, command::DocumentRequest> command;
  } cases[] = {
      {"Open Vocal Audio…", command::ChooseFile{.file = FileChoice::VocalAudio}},
      {"Open Project…", command::ChooseFile{.file = FileChoice::Project}},
      {"Load Zurorired Demo", command::DocumentRequest{.kind = DocumentAction::LoadDemo}},
      {"Quit", command::DocumentRequest{.kind = DocumentAction::Quit}},
  };
  for (const auto& c : cases) {
    const MenuRow& row = row_of(menus, 0, c.label);
    ASSERT_TRUE(row.command.has_value()) << c.label;
    std::visit(
        [&](const auto& want) {
          // get() returns null when the row holds another type of command, so this checks the kind
          // first and the contents after it. The decay strips the const reference, leaving the
          // plain command type.
          const auto* got = row.command->get<std::decay_t<decltype(want)>>();
          ASSERT_NE(got, nullptr) << c.label;
          EXPECT_EQ(*got, want) << c.label;
        },
        c.command);
  }
}

TEST(EditorMenus, SelectionRulesOfTheEditMenu) {
  struct Case {
    std::vector<NoteId> selection;
    bool copied;
    bool copy, paste, split, glue;
  };
  // Copying needs at least one selected note; pasting needs that and copied settings as well, so
  // the first case fails although settings were copied. Splitting takes exactly one note and
  // gluing two or more. The ids are deliberately out of order in the larger selections.
  const Case cases[] = {
      {{}, true, false, false, false, false},     {{7}, false, true, false, true, false},
      {{7}, true, true, true, true, false},       {{7, 3}, false, true, false, false, true},
      {{7, 3, 9}, true, true, true, false, true},
  };
  for (const Case& c : cases) {
    EditorSnapshot s = idle_with_analysis();
    s.notes_copied = c.copied;
    WorkspaceViewState v = WorkspaceViewState::initial(Language::English);
    v.selection = c.selection;
    const auto menus = editor_menus(s, {}, v);
    const auto n = c.selection.size();
    EXPECT_EQ(row_of(menus, 1, "Copy Note Settings").enabled, c.copy) << n;
    EXPECT_EQ(row_of(menus, 1, "Paste Note Settings").enabled, c.paste) << n;
    EXPECT_EQ(row_of(menus, 1, "Split Note at Midpoint").enabled, c.split) << n;
    EXPECT_EQ(row_of(menus, 1, "Glue Selected Notes").enabled, c.glue) << n;
    // Resetting all edits does not depend on the selection, so it stays enabled even in the first,
    // empty case.
    EXPECT_TRUE(row_of(menus, 1, "Reset All Pitch Edits").enabled);
    EXPECT_FALSE(row_of(menus, 1, "Undo").enabled);
  }
}

TEST(EditorMenus, PlaybackLabelsNameWhatTheRowSwitchesTo) {
  struct Case {
    bool playing, original;
    const char* first;
    const char* last;
    CommandTag first_tag;
  };
  // A label names what the click will do, not the present state: while playing the first row reads
  // "Pause", and while the original is heard the last one reads "Edited". The command changes
  // along with the label.
  const Case cases[] = {{false, false, "Play", "Original", CommandTag::Play},
                        {true, true, "Pause", "Edited", CommandTag::Pause}};
  for (const Case& c : cases) {
    EditorSnapshot s = idle_with_analysis();
    s.playback_running = c.playing;
    s.compare_original = c.original;
    const auto rows = editor_menus(s, {}, WorkspaceViewState::initial({}))[3].rows;
    EXPECT_EQ(labels(rows), (std::vector<std::string>{c.first, "Stop", "Loop", "—", c.last}));
    EXPECT_EQ(rows[0].command->tag(), static_cast<std::uint8_t>(c.first_tag));
  }
}

TEST(EditorMenus, TuneRowsFollowTheBuiltinPresetTable) {
  const auto rows = editor_menus(idle_with_analysis(), {}, WorkspaceViewState::initial({}))[2].rows;
  EXPECT_EQ(labels(rows),
            (std::vector<std::string>{"Clean (No Tuning)", "Natural Vocal", "Pop Balanced",
                                      "Tight Studio", "Hard Tune", "Leveling Only", "—",
                                      "Save Custom Preset…", "Auto Key"}));
  // The first six rows send their own index as the preset number, so the order of the rows and the
  // numbering of the presets must change together. Row 6 is the separator.
  for (std::uint8_t i = 0; i < 6; ++i)
    EXPECT_EQ(rows[i].command->get<command::ApplyBuiltinPreset>()->value, i);
}

TEST(EditorMenus, ActivationWritesStateAtOnceAndAppendsOnlyItsCommand) {
  WorkspaceViewState v = WorkspaceViewState::initial(Language::English);
  // Starts from another theme than the one chosen below, so the change is visible.
  v.appearance = ThemeMode::System;
  PendingCommands commands;
  // Builds the menus anew from v on every call, so the check marks reflect what the last
  // activation wrote. The submenu is returned as a copy, because the menus it comes from are gone
  // when the call ends.
  const auto submenu = [&](std::size_t index) {
    return editor_menus(idle_with_analysis(), {}, v)[4].rows.at(index).submenu;
  };
  activate_menu_row(submenu(5).at(2), v, commands);  // Appearance › Dark
  EXPECT_EQ(v.appearance, ThemeMode::Dark);
  ASSERT_EQ(tags(commands), std::vector<CommandTag>{CommandTag::SetAppearance});
  // The command carries the theme's number, here 2, the same as the row's place in the submenu.
  EXPECT_EQ(commands[0].get<command::SetAppearance>()->value, 2);
  EXPECT_TRUE(submenu(5).at(2).checked);
  EXPECT_FALSE(submenu(5).at(0).checked);
  activate_menu_row(submenu(5).at(2), v, commands);  // the checked row posts again
  EXPECT_EQ(commands.size(), 2u);

  // 日本語: the menus built afterwards are Japanese, the language names are not.
  commands.clear();
  activate_menu_row(submenu(6).at(3), v, commands);
  EXPECT_EQ(v.language, Language::Japanese);
  ASSERT_EQ(tags(commands), std::vector<CommandTag>{CommandTag::SetLanguage});
  EXPECT_EQ(commands[0].get<command::SetLanguage>()->value, 3);
  const auto menus = editor_menus(idle_with_analysis(), {}, v);
  EXPECT_EQ(menus[0].title, editor_text(Language::Japanese, "menu.file"));
  // Rules out a lookup that gives the English title back for Japanese, which the line above alone
  // would let through.
  EXPECT_NE(menus[0].title, "File");
  std::vector<std::string> names;
  for (const MenuRow& r : menus[4].rows.at(6).submenu) names.push_back(r.label);
  EXPECT_EQ(names,
            (std::vector<std::string>{"English", "简体中文", "繁體中文", "日本語", "한국어",
                                      "Deutsch", "Français", "Español", "Português", "Русский"}));
  EXPECT_TRUE(menus[4].rows.at(6).submenu.at(3).checked);

  // Request flags and toggles append nothing; a disabled row does nothing at all.
  commands.clear();
  // v is Japanese by now, so the rows are taken from menus built with a default state, where the
  // English labels can be found. Activating them still writes to v.
  const auto en = editor_menus(idle_with_analysis(), {}, WorkspaceViewState::initial({}));
  activate_menu_row(row_of(en, 0, "Settings…"), v, commands);
  activate_menu_row(row_of(en, 0, "Export Audio…"), v, commands);
  activate_menu_row(row_of(en, 5, "Keyboard Shortcuts"), v, commands);
  activate_menu_row(row_of(en, 5, "About Ludmark"), v, commands);
  activate_menu_row(row_of(en, 4, "Follow Playhead"), v, commands);
  EXPECT_TRUE(v.requested.settings && v.requested.exporting && v.requested.shortcuts &&
              v.requested.about);
  // Following is on in the initial state, so a single activation turns it off.
  EXPECT_FALSE(v.follow_playhead);
  EXPECT_TRUE(commands.empty());
  activate_menu_row(row_of(en, 1, "Delete Note"), v, commands);  // no selection
  activate_menu_row(row_of(en, 1, "Undo"), v, commands);
  EXPECT_TRUE(commands.empty());
  // The counterpart to the two disabled rows: an enabled row of the same menu does append its
  // command, with the same v and list.
  activate_menu_row(row_of(en, 1, "Reset All Pitch Edits"), v, commands);
  EXPECT_EQ(tags(commands), std::vector<CommandTag>{CommandTag::ResetAll});
}

// Runs the same rows through the drawn bar: a click on a title opens its menu, and a click on a
// row appends its command and closes the menu.
TEST(EditorMenuBar, DrawsTheTitlesAndAnOpenedMenuActsOnClick) {
  testing::ViewFrame f({560, 420});
  EditorSnapshot s = idle_with_analysis();
  WorkspaceViewState v = WorkspaceViewState::initial(Language::English);
  PendingCommands commands;
  // Captures by reference, so every frame works on the same view state and command list.
  const auto build = [&](ui::Ui& ui) { menu_bar(ui, s, {}, v, commands); };
  f.frame(build);
  f.frame(build);
  for (const char* title : {"File", "Edit", "Tune", "Playback", "View", "Help"})
    EXPECT_NE(f.node(title), nullptr) << title;
  const auto bar = f.pixels();
  EXPECT_TRUE(ostrel::testing::write_frame_png(bar, "ludmark-menu-bar.png"));
  // An accessible node alone does not prove that anything was painted, so the title's area must
  // also hold pixels unlike the background.
  EXPECT_GT(testing::inked(bar, f.node("File")->bounds, f.theme.background), 10u);

  f.click("File");
  // The opened menu is looked up only after a few frames have been built since the click.
  for (int i = 0; i < 3; ++i) f.frame(build);
  ASSERT_NE(f.node("Settings…"), nullptr);
  EXPECT_EQ(f.node("Save"), nullptr);  // inside a host
  const auto open = f.pixels();
  EXPECT_TRUE(ostrel::testing::write_frame_png(open, "ludmark-menu-file.png"));
  EXPECT_GT(testing::inked(open, f.node("Export MIDI…")->bounds, f.theme.background), 30u);

  f.click("Export MIDI…");
  f.frame(build);
  EXPECT_EQ(tags(commands), std::vector<CommandTag>{CommandTag::ExportMidi});
  for (int i = 0; i < 2; ++i) f.frame(build);
  EXPECT_EQ(f.node("Settings…"), nullptr);  // the menu closed
  // The frames drawn while the menu closes must not append the export a second time.
  EXPECT_EQ(commands.size(), 1u);
}

}  // namespace
}  // namespace ludmark::editor
