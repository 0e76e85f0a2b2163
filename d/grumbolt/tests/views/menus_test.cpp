// The six menus as rows per state (text, shortcut, enabled, ticked, command), what
// choosing a row does, and the menus opened in scripted frames.

#include "views/shell/menus.h"

#include <gtest/gtest.h>

#include "bar_fixture.h"
#include "ostrel/primitives/text.h"

namespace grumbolt {
namespace {

using testing::kind;

// One expected row; a separator is {"-"}.
struct Want {
  std::string text;
  std::string shortcut;  // as the row shows it, empty for none
  bool enabled = true;
  bool ticked = false;
  // The variant index of the expected command, not its payload: two commands of the same type with
  // different contents compare equal here.
  std::size_t command = std::variant_npos;  // npos: none (a submenu or a separator)
};

// Compares a menu with its expected rows pair by pair. Submenus are not descended into, so a test
// passes a submenu's rows in a call of their own. The size check returns from this helper only;
// the calling test carries on after it fails.
void expect_rows(const std::vector<MenuRow>& rows, const std::vector<Want>& want,
                 std::string_view what) {
  ASSERT_EQ(rows.size(), want.size()) << what;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const MenuRow& r = rows[i];
    const Want& w = want[i];
    // A separator is judged by its flag alone. Its remaining fields are not compared, which is why
    // the tables can leave them at their defaults.
    if (w.text == "-") {
      EXPECT_TRUE(r.separator) << what << " row " << i;
      continue;
    }
    EXPECT_EQ(r.text, w.text) << what << " row " << i;
    // A row without a shortcut compares as the empty string, so the tables write "" for it.
    EXPECT_EQ(r.shortcut ? ostrel::format_shortcut_text(*r.shortcut) : "", w.shortcut)
        << what << " " << w.text;
    EXPECT_EQ(r.enabled, w.enabled) << what << " " << w.text;
    EXPECT_EQ(r.ticked, w.ticked) << what << " " << w.text;
    // A row without a command yields npos, the default in Want, so a missing command and an
    // unexpected one both show up as a mismatch.
    EXPECT_EQ(r.command ? r.command->index() : std::variant_npos, w.command)
        << what << " " << w.text;
  }
}

BarInputs empty_session() {
  return {};
}

// Content, a linked file, a selection and an undo step are all present while a job runs and
// playback is on. Redo and the clipboard are left at their defaults, and the edit rows below rely
// on that.
BarInputs busy_session_with_selection() {
  BarInputs in;
  in.note_count = 4;
  in.has_content = true;
  in.has_linked_file = true;
  in.job_running = true;
  in.selection_empty = false;
  in.can_undo = true;
  in.playing = true;
  return in;
}

TEST(Menus, FileRowsFollowContentLinkAndJob) {
  BarInputs linked;
  linked.note_count = 2;
  linked.has_content = true;
  linked.has_linked_file = true;
  BarInputs unlinked = linked;
  unlinked.has_linked_file = false;
  // The first flag picks the transcription label and enables Export; the second enables the
  // transcription row alone. The two differ for "unlinked" and "busy", where the track has content
  // but cannot be transcribed again.
  const auto rows = [](bool content, bool enabled) {
    return std::vector<Want>{{content ? "Retranscribe Full Track" : "Transcribe Full Track", "",
                              enabled, false, kind<edit::RetranscribeTrack>()},
                             {"-"},
                             {"Export…", "Ctrl+E", content, false, kind<edit::ShowExport>()}};
  };
  expect_rows(file_menu(linked), rows(true, true), "linked");
  expect_rows(file_menu(unlinked), rows(true, false), "unlinked");
  // This session has both content and a linked file, as "linked" has, so it is the running job
  // that turns the first row off.
  expect_rows(file_menu(busy_session_with_selection()), rows(true, false), "busy");
  expect_rows(file_menu(empty_session()), rows(false, false), "empty");
  BarInputs zh = linked;
  zh.language = Locale::ZhHant;
  EXPECT_EQ(file_menu(zh)[0].text, "重新转写全轨");
}

TEST(Menus, EditRowsFollowHistoryAndSelection) {
  // Redo is fixed as disabled because no input here offers a redo step. Select All, Quantize and
  // Optimize follow the presence of notes, while cutting, copying, duplicating, deleting and
  // switching strings need a selection.
  const auto rows = [](bool undo, bool selected, bool notes, bool clipboard = false) {
    return std::vector<Want>{
        {"Undo", "Ctrl+Z", undo, false, kind<edit::Undo>()},
        {"Redo", "Ctrl+Shift+Z", false, false, kind<edit::Redo>()},
        {"-"},
        {"Cut", "Ctrl+X", selected, false, kind<edit::CutNotes>()},
        {"Copy", "Ctrl+C", selected, false, kind<edit::CopyNotes>()},
        {"Paste", "Ctrl+V", clipboard, false, kind<edit::PasteNotes>()},
        {"Duplicate", "Ctrl+D", selected, false, kind<edit::DuplicateNotes>()},
        {"Delete Selected", "Delete", selected, false, kind<edit::DeleteNotes>()},
        {"-"},
        {"Select All Notes", "Ctrl+A", notes, false, kind<edit::SelectAll>()},
        {"Switch Same-Pitch String", "", selected, false, kind<edit::SwitchString>()},
        {"Quantize Notes", "Q", notes, false, kind<edit::Quantize>()},
        {"Optimize Bass Fingering", "", notes, false, kind<edit::OptimizeFingering>()}};
  };
  expect_rows(edit_menu(empty_session()), rows(false, false, false), "empty");
  // The history's labels stay on the deck bar: the menu reads "Undo".
  BarInputs busy = busy_session_with_selection();
  busy.undo_label = "Change tuning";
  expect_rows(edit_menu(busy), rows(true, true, true), "selection");
  // Paste depends on the clipboard and not on the selection: it is the one row whose expected
  // state differs from the call before.
  busy.clipboard_has_notes = true;
  expect_rows(edit_menu(busy), rows(true, true, true, true), "notes copied");
}

TEST(Menus, PlaybackRowsNeedContent) {
  const auto rows = [](bool content, bool playing) {
    (void)playing;
    return std::vector<Want>{{"Play / Pause", "Space", content, false, kind<edit::TogglePlay>()},
                             {"Stop", "", content, false, kind<edit::Stop>()},
                             {"Jump to Start", "Home", content, false, kind<edit::Seek>()}};
  };
  expect_rows(playback_menu(empty_session()), rows(false, false), "empty");
  expect_rows(playback_menu(busy_session_with_selection()), rows(true, true), "playing");
  // The first row's icon tells the two sessions apart: 105 with `playing` set, 104 with the
  // default inputs. Its text stays "Play / Pause" in both.
  EXPECT_EQ(playback_menu(busy_session_with_selection())[0].icon, static_cast<ostrel::Icon>(105));
  EXPECT_EQ(playback_menu(empty_session())[0].icon, static_cast<ostrel::Icon>(104));
}

TEST(Menus, AnalysisTicksTheTuning) {
  // Tuning 9 has no row in the submenu. The three rows must still appear, enabled and with none
  // ticked.
  for (const std::uint8_t tuning : {0, 1, 2, 9}) {
    BarInputs in;
    in.tuning = tuning;
    // The linked file alone enables the row. Content is not set, yet the label here is
    // "Retranscribe", where the File menu would read "Transcribe".
    in.has_linked_file = true;
    const std::vector<MenuRow> rows = analysis_menu(in);
    // Stops the test before the indexing below could run past the end of a shorter menu.
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_TRUE(rows[0].enabled);
    EXPECT_EQ(rows[0].text, "Retranscribe Full Track");
    EXPECT_EQ(rows[1].text, "Bass Tuning");
    expect_rows(rows[1].submenu,
                {{"E A D G", "", true, tuning == 0, kind<edit::SetTuning>()},
                 {"D A D G", "", true, tuning == 1, kind<edit::SetTuning>()},
                 {"B E A D G", "", true, tuning == 2, kind<edit::SetTuning>()}},
                "tuning");
  }
}

TEST(Menus, ViewThemeRowsReplaceOneByteOfThePreferences) {
  BarInputs in;
  // Both flags are set and neither the mode nor the accent is the first choice in its submenu, so
  // a command built from fresh preferences rather than the current ones would fail the bit checks
  // below.
  in.theme_prefs = {.comfortable = true,
                    .reduced_motion = true,
                    .mode = ostrel::ThemeMode::Light,
                    .accent = ostrel::Accent::Amber};
  const std::vector<MenuRow> rows = view_menu(in);
  ASSERT_EQ(rows.size(), 7u);
  expect_rows(rows[0].submenu,
              {{"System", "", true, false, kind<edit::SetThemePrefs>()},
               {"Dark", "", true, false, kind<edit::SetThemePrefs>()},
               {"Light", "", true, true, kind<edit::SetThemePrefs>()}},
              "appearance");
  expect_rows(rows[1].submenu,
              {{"Teal", "", true, false, kind<edit::SetThemePrefs>()},
               {"Blue", "", true, false, kind<edit::SetThemePrefs>()},
               {"Amber", "", true, true, kind<edit::SetThemePrefs>()},
               {"Graphite", "", true, false, kind<edit::SetThemePrefs>()}},
              "accent");
  const std::uint32_t before = in.theme_prefs.bits();
  // A theme row's command carries the complete preferences, not just the chosen value. For Dark
  // the low sixteen bits stay as they were, bits 16 to 23 become 2 and the top byte, where the
  // accent sits, is expected to be 2.
  const std::uint32_t dark =
      std::get<edit::SetThemePrefs>(*rows[0].submenu[1].command).prefs.bits();
  EXPECT_EQ(dark, (before & 0x0000FFFFu) | (2u << 16) | (2u << 24));
  const std::uint32_t teal =
      std::get<edit::SetThemePrefs>(*rows[1].submenu[0].command).prefs.bits();
  // Choosing Teal puts 1 in the top byte and keeps the lower 24 bits, so the Light mode and both
  // flags survive.
  EXPECT_EQ(teal, (before & 0x00FFFFFFu) | (1u << 24));
}

TEST(Menus, ViewRowsFollowChordFollowAndLanguage) {
  BarInputs in;
  in.language = Locale::Es;
  in.chord_display = ChordDisplay::Degree;
  in.follow = false;
  const std::vector<MenuRow> rows = view_menu(in);
  ASSERT_EQ(rows[2].submenu.size(), 2u);
  EXPECT_FALSE(rows[2].submenu[0].ticked);
  EXPECT_TRUE(rows[2].submenu[1].ticked);
  const std::vector<MenuRow>& languages = rows[3].submenu;
  ASSERT_EQ(languages.size(), 10u);
  for (std::size_t i = 0; i < languages.size(); ++i) {
    // Row i must carry the locale whose number is i, so the submenu's order is tied to the order
    // of the Locale values. Es is number 6, hence the single tick at row 6; a language inserted
    // before it would shift both.
    EXPECT_EQ(languages[i].ticked, i == 6) << i;
    EXPECT_EQ(std::get<edit::SetLanguage>(*languages[i].command).language, static_cast<Locale>(i));
  }
  EXPECT_EQ(languages[6].text, "Español");
  EXPECT_TRUE(rows[4].separator);
  EXPECT_FALSE(rows[5].ticked);
  EXPECT_EQ(rows[5].command->index(), kind<edit::ToggleFollow>());
  EXPECT_EQ(ostrel::format_shortcut_text(*rows[6].shortcut), "F");
  EXPECT_EQ(rows[6].command->index(), kind<edit::FitTimeline>());
}

TEST(Menus, HelpHasNoSettingsRowAndItsRowsSetTheirFlags) {
  const std::vector<MenuRow> rows = help_menu(empty_session());
  expect_rows(rows,
              {{"Keyboard Shortcuts…", "", true, false, kind<edit::ShowShortcuts>()},
               {"-"},
               {"About Grumbolt", "", true, false, kind<edit::ShowAbout>()}},
              "help");
  bool export_open = false, shortcuts_open = false, about_open = false;
  std::vector<EditorCommand> commands;
  // The flags object refers to the three booleans above rather than copying them: it is const, yet
  // choosing a row changes the locals. They must therefore outlive it.
  const DialogFlags flags{export_open, shortcuts_open, about_open};
  // Choosing an enabled dialog row has two effects: it raises the flag of its own dialog and
  // appends its command to the list.
  choose_menu_row(rows[2], flags, commands);
  EXPECT_TRUE(about_open);
  EXPECT_FALSE(shortcuts_open);
  choose_menu_row(rows[0], flags, commands);
  EXPECT_TRUE(shortcuts_open);
  // A disabled row does nothing.
  choose_menu_row(file_menu(empty_session())[2], flags, commands);
  EXPECT_FALSE(export_open);
  // Commands are kept in the order the rows were chosen, About before Shortcuts. The disabled
  // Export row adds nothing, so there are two entries after three calls.
  EXPECT_EQ(testing::kinds(commands),
            (std::vector{kind<edit::ShowAbout>(), kind<edit::ShowShortcuts>()}));
}

TEST(Menus, TitlesFollowTheLanguage) {
  const auto en = menu_titles(Locale::En);
  EXPECT_EQ(en[0], "File");
  EXPECT_EQ(en[5], "Help");
  EXPECT_EQ(menu_titles(Locale::ZhHant)[0], "檔案");
}

}  // namespace
}  // namespace grumbolt
