// The command layer over scripted key frames: what each chord appends through the gate,
// Escape during Dod Ederez, the Space guard on a focused button, the enabled rules, the
// row variants and the shortcuts dialog lists in host-input mode.

#include "views/commands/commands.h"

#include <gtest/gtest.h>

#include <vector>

#include "key_chords.h"
#include "ostrel/components/button.h"
#include "ui/harness.h"
#include "ui/ui.h"

namespace nattle::views {
namespace {

using ui::Key;
using K = EditorActionKind;
using C = EditorCommand;

using testing::kCtrl;
using testing::with;

// The baseline for most cases: a loaded file, idle, with no history and no passages. Tests copy it
// and change the field they are about. A default CommandFrame, with no duration, stands for no
// audio.
CommandFrame file_frame() {
  CommandFrame f;
  f.duration = 30.0f;
  return f;
}

struct Press {
  Key key;
  ui::Modifiers mods;
};

// What one handled frame produced. `left` runs parallel to the presses passed in.
struct Outcome {
  ActionList actions;
  std::vector<bool> left;  // each press still in the input after the handler
};

// Puts all presses into a single frame and runs the handler once, then looks through the events
// that remain. A press counts as left when a pressed event with the same key is still there.
// Modifiers are not compared, so the presses of one call should use different keys. `flags` is a
// copy, so what the handler changes in it is not reported.
Outcome handle(const std::vector<Press>& presses, const CommandFrame& frame, UiFlags flags = {}) {
  ui::Harness h;
  for (const Press& p : presses) h.push(ui::Event::key_event(p.key, true, p.mods));
  Outcome out;
  h.step([&](ui::Ui& ui) {
    // The handler has to run before the scan and inside the same frame, because the scan reads the
    // input list from which it takes the chords it claims.
    handle_shortcuts(ui.ctx(), frame, flags, out.actions);
    for (const Press& p : presses) {
      bool found = false;
      for (const ui::Event& e : ui.ctx().input().events)
        found = found || (e.kind == ui::EventKind::key && e.pressed && e.key == p.key);
      out.left.push_back(found);
    }
  });
  return out;
}

std::vector<K> kinds(const ActionList& actions) {
  std::vector<K> out;
  for (const EditorAction& a : actions) out.push_back(a.kind);
  return out;
}

// Two outcomes without an action are kept apart. Saving without audio, or Undo in host input
// without history, still takes the press out of the input. Space, a digit or Ctrl+O in host input
// is left there untouched.
TEST(NattleCommands, ChordsAppendTheirActions) {
  CommandFrame no_audio;
  CommandFrame host = file_frame();
  host.host_input = true;
  const struct {
    const char* name;
    Press press;
    CommandFrame frame;
    std::vector<K> want;
    bool flag;  // of the first action
    bool left;  // the press stays in the input
  } cases[] = {
      {"save as", {Key::s, with(kCtrl, true, false)}, file_frame(), {K::SaveProject}, true, false},
      {"save", {Key::s, kCtrl}, file_frame(), {K::SaveProject}, false, false},
      {"save preset",
       {Key::s, with(kCtrl, false, true)},
       file_frame(),
       {K::OpenPresetDialog},
       false,
       false},
      {"save without audio", {Key::s, kCtrl}, no_audio, {}, false, false},
      {"space in host input", {Key::space, {}}, host, {}, false, true},
      {"digit in host input", {Key::num1, {}}, host, {}, false, true},
      {"open in host input", {Key::o, kCtrl}, host, {}, false, true},
      {"undo in host input", {Key::z, kCtrl}, host, {}, false, false},
      {"space plays", {Key::space, {}}, file_frame(), {K::PlayPause}, false, false},
  };
  for (const auto& c : cases) {
    const Outcome out = handle({c.press}, c.frame);
    EXPECT_EQ(kinds(out.actions), c.want) << c.name;
    // Rows that expect no action have no first action to read, so their `flag` column is not
    // checked.
    if (!out.actions.empty()) {
      EXPECT_EQ(out.actions[0].flag, c.flag) << c.name;
    }
    EXPECT_EQ(out.left[0], c.left) << c.name;
  }
  // The table compares only kinds and flags, so the chord runs once more to check which preset
  // dialog it asks for.
  const Outcome preset = handle({{Key::s, with(kCtrl, false, true)}}, file_frame());
  EXPECT_EQ(preset.actions.at(0).preset.kind, PresetDialogKind::SaveNew);
}

TEST(NattleCommands, EscapeDuringDodEderezEndsItAndNothingElse) {
  CommandFrame preview = file_frame();
  preview.preview_state = kPreviewShown;
  // Escape sits between two keys that are commands on their own. Only Escape acts and is taken; A
  // and Space neither run nor leave the input, even though they share its frame.
  Outcome out = handle({{Key::a, {}}, {Key::escape, {}}, {Key::space, {}}}, preview);
  EXPECT_EQ(kinds(out.actions), std::vector<K>{K::LeaveMixAssist});
  EXPECT_EQ(out.left, (std::vector<bool>{true, false, true}));

  // A running analysis is told through UiFlags, while the preview and the open panel are told
  // through the CommandFrame. Escape has to honour all three.
  UiFlags analysing;
  analysing.analysis_running = true;
  out = handle({{Key::escape, {}}}, file_frame(), analysing);
  EXPECT_EQ(kinds(out.actions), std::vector<K>{K::LeaveMixAssist});
  // Also while the panel still waits for audio to analyse.
  CommandFrame waiting = file_frame();
  waiting.assist_open = true;
  out = handle({{Key::escape, {}}}, waiting);
  EXPECT_EQ(kinds(out.actions), std::vector<K>{K::LeaveMixAssist});
  // Without Dod Ederez running, Escape is no command.
  out = handle({{Key::escape, {}}}, file_frame());
  EXPECT_TRUE(out.actions.empty());
  EXPECT_TRUE(out.left[0]);
}

// Each state must close the gate by itself, so every case sets one field and leaves the rest at
// their defaults. The key is A, which the last line shows does act when nothing is open; without
// that check the empty lists would prove nothing.
TEST(NattleCommands, OpenDialogsAndPopupsCloseTheGate) {
  // Takes a pointer to a member, so that one helper can raise any of the bool flags on a fresh
  // UiFlags.
  const auto flag = [](bool UiFlags::*member) {
    UiFlags f;
    f.*member = true;
    return f;
  };
  UiFlags failed;
  failed.failure = "File error";
  UiFlags prompt;
  prompt.unsaved_prompt = UnsavedPrompt::Closing;
  UiFlags choice;
  choice.save_choice = SaveChoice::SaveAs;
  const UiFlags closed[] = {flag(&UiFlags::settings_open),
                            flag(&UiFlags::export_open),
                            flag(&UiFlags::about_open),
                            flag(&UiFlags::notices_open),
                            flag(&UiFlags::shortcuts_open),
                            flag(&UiFlags::welcome_open),
                            failed,
                            prompt,
                            choice};
  for (const UiFlags& f : closed) {
    EXPECT_TRUE(handle({{Key::a, {}}}, file_frame(), f).actions.empty());
  }
  CommandFrame dialog = file_frame();
  dialog.preset_dialog_open = true;
  EXPECT_TRUE(handle({{Key::a, {}}}, dialog).actions.empty());
  CommandFrame loading = file_frame();
  loading.load_job_titled = true;
  EXPECT_TRUE(handle({{Key::a, {}}}, loading).actions.empty());
  EXPECT_EQ(kinds(handle({{Key::a, {}}}, file_frame()).actions), std::vector<K>{K::EditProgram});
}

TEST(NattleCommands, SpaceOnAFocusedButtonDoesNotTogglePlayback) {
  ui::Harness h;
  ui::Id button;
  bool pressed = false;
  ActionList actions;
  UiFlags flags;
  const CommandFrame frame = file_frame();
  // Button and handler share each frame, so both meet the same Space press. `pressed` latches,
  // because a click is reported in one frame only.
  const auto build = [&](ui::Ui& ui) {
    const ui::Response r = ostrel::Button::ghost("Reset").show(ui);
    button = r.id;
    pressed = pressed || r.clicked();
    handle_shortcuts(ui.ctx(), frame, flags, actions);
  };
  // The first frame exists to learn the button's id, which the focus request needs. The assertion
  // below confirms the focus before Space is sent; without it the test could pass with nothing
  // focused.
  h.step(build);
  h.ctx().request_focus(button);
  h.step(build);
  h.step(build);
  ASSERT_EQ(h.focused(), button);
  h.key_press(Key::space);
  h.step(build);
  EXPECT_TRUE(pressed);
  EXPECT_TRUE(actions.empty());
  // With nothing focused, Space plays.
  h.ctx().clear_focus();
  h.step(build);
  h.key_press(Key::space);
  h.step(build);
  // `actions` is not cleared between frames, so a single PlayPause also shows that the earlier
  // press on the button added nothing later.
  EXPECT_EQ(kinds(actions), std::vector<K>{K::PlayPause});
}

TEST(NattleCommands, EnabledRulesFollowTheFrame) {
  CommandFrame busy = file_frame();
  busy.busy = 1;
  CommandFrame live = file_frame();
  live.live_input = true;
  // The live frame has a soft passage and a current one, so the passage commands would have what
  // they need. They must still be disabled, which shows that live input decides.
  live.soft_passage = Passage{0.1f, 0.2f, -20.0f};
  live.passage = live.soft_passage;
  CommandFrame passages = file_frame();
  // Only the soft passage is found and none is current: Softer is enabled, while Louder lacks its
  // passage and Full song has nothing to leave.
  passages.soft_passage = Passage{0.1f, 0.2f, -20.0f};
  CommandFrame pending = file_frame();
  pending.preset_pending = true;
  const struct {
    const char* name;
    CommandFrame frame;
    std::vector<C> enabled, disabled;
  } cases[] = {
      {"file idle",
       file_frame(),
       {C::SaveProject, C::SaveProjectAs, C::Export, C::OpenReference, C::LoadPreset, C::SavePreset,
        C::PlayPause, C::MatchLevel},
       {C::Undo, C::Redo, C::SofterPassage, C::LouderPassage, C::FullSong}},
      {"no audio", CommandFrame{}, {C::OpenReference}, {C::SaveProject, C::Export}},
      {"busy",
       busy,
       {C::SavePreset, C::Settings},
       {C::SaveProject, C::SaveProjectAs, C::Export, C::OpenReference, C::LoadPreset}},
      {"live", live, {C::OpenReference}, {C::SaveProject, C::SofterPassage, C::FullSong}},
      {"passages found", passages, {C::SofterPassage}, {C::LouderPassage, C::FullSong}},
      {"preset pending", pending, {C::LoadPreset}, {C::SavePreset}},
  };
  // A command in neither list of a row is not checked for that frame. The lookup uses the table
  // outside host input and its result is dereferenced at once, so list only commands that have a
  // row there.
  for (const auto& c : cases) {
    for (C command : c.enabled)
      EXPECT_TRUE(command_enabled(*find_command(command, false), c.frame))
          << c.name << " " << int(command);
    for (C command : c.disabled)
      EXPECT_FALSE(command_enabled(*find_command(command, false), c.frame))
          << c.name << " " << int(command);
  }
}

TEST(NattleCommands, RowsShowTheirVariants) {
  CommandFrame preview = file_frame();
  preview.preview_state = kPreviewShown;
  UiFlags analysing;
  analysing.analysis_running = true;
  EXPECT_EQ(command_label(C::MixAssist, file_frame(), {}), "Dod Ederez");
  EXPECT_EQ(command_label(C::MixAssist, file_frame(), analysing), "Cancel");
  CommandFrame waiting = file_frame();
  // An open panel with no analysis running already reads "Cancel", the same as a running analysis.
  // Once the preview is shown the label becomes "End preview".
  waiting.assist_open = true;
  EXPECT_EQ(command_label(C::MixAssist, waiting, {}), "Cancel");
  EXPECT_EQ(command_label(C::MixAssist, preview, {}), "End preview");
  CommandFrame playing = file_frame();
  playing.playing = true;
  EXPECT_EQ(command_icon(C::PlayPause, playing), ostrel::Icon::Pause);
  EXPECT_EQ(command_icon(C::PlayPause, file_frame()), ostrel::Icon::Play);
  // A null result means that the command has no row in host-input mode. Callers must expect it
  // there, as Open audio shows.
  EXPECT_EQ(find_command(C::OpenAudio, true), nullptr);
  EXPECT_NE(find_command(C::OpenReference, true), nullptr);
}

TEST(NattleCommands, EveryCommandIsNamedAsItsTableRow) {
  // The catalog keys are listed by command index apart from the table: a key moved to
  // another command would name it wrongly in menus and the shortcuts dialog.
  for (const ShortcutEntry& entry : shortcut_table())
    EXPECT_EQ(command_text(entry.command, ostrel::Language::English), entry.label);
  CommandFrame german = file_frame();
  german.language = ostrel::Language::German;
  EXPECT_EQ(command_label(C::CompareB, german, {}), "Vergleich B");
  EXPECT_EQ(command_label(C::Undo, german, {}), "R\u00FCckg\u00E4ngig");
}

// Louder passage appends nothing until the frame has a loud passage. Full song uses the same
// LoopPassage action with an empty passage, so the kind alone does not tell the two apart. It is
// appended here although no current passage is set.
TEST(NattleCommands, PassageCommandsNeedTheirPassage) {
  CommandFrame frame = file_frame();
  ActionList actions;
  UiFlags flags;
  run_command(C::LouderPassage, frame, flags, actions);
  EXPECT_TRUE(actions.empty());
  frame.loud_passage = Passage{0.5f, 0.6f, -9.0f};
  run_command(C::LouderPassage, frame, flags, actions);
  run_command(C::FullSong, frame, flags, actions);
  ASSERT_EQ(kinds(actions), (std::vector<K>{K::LoopPassage, K::LoopPassage}));
  EXPECT_TRUE(same_passage(actions[0].passage, frame.loud_passage));
  EXPECT_FALSE(actions[1].passage.has_value());
  // Settings only raises a flag in UiFlags, so the list stays at the two actions from before.
  run_command(C::Settings, frame, flags, actions);
  EXPECT_TRUE(flags.settings_open);
  EXPECT_EQ(actions.size(), 2u);
}

TEST(NattleCommands, ShortcutsDialogListsOnlyWhatExists) {
  CommandFrame host;
  host.host_input = true;
  const auto labels = [](const std::vector<std::pair<std::string, std::string>>& entries) {
    std::vector<std::string> out;
    for (const auto& [keys, label] : entries) out.push_back(label);
    return out;
  };
  // The whole list is compared, so the order of the entries matters too. Host input keeps 4 of the
  // 8 listening entries and 7 of the 12 for files and editing.
  EXPECT_EQ(labels(shortcut_group_entries(ShortcutGroup::Listening, host)),
            (std::vector<std::string>{"Bypass", "Match level", "Compare A", "Compare B"}));
  const auto files = labels(shortcut_group_entries(ShortcutGroup::FileAndEditing, host));
  EXPECT_EQ(files, (std::vector<std::string>{"Open reference", "Load preset", "Save preset",
                                             "Settings", "Redo", "Undo", "Dod Ederez"}));
  const auto listen = shortcut_group_entries(ShortcutGroup::Listening, file_frame());
  ASSERT_EQ(listen.size(), 8u);
  EXPECT_EQ(listen[0], (std::pair<std::string, std::string>{"Space", "Play or pause"}));
  EXPECT_EQ(shortcut_group_entries(ShortcutGroup::FileAndEditing, file_frame()).size(), 12u);
}

// Rows drawn top-down in a 240-point column; clicks land on the row's middle.
struct MenuRows {
  ui::Harness h;
  ActionList actions;
  UiFlags flags;
  bool about = false, shortcuts = false;

  // Draws one frame of rows. A click is queued by click_row() and takes effect in the next draw,
  // so a test draws once to lay the rows out, clicks, and draws the same rows again.
  void draw(const std::vector<C>& rows, const CommandFrame& frame, bool help = false) {
    h.step([&](ui::Ui& ui) {
      ui::Ui menu = ui.child(ui::Rect::from_min_size({0, 0}, {240, 400}), ui::Layout::top_down());
      for (C command : rows) draw_command_row(command, menu, frame, flags, actions);
      if (help) draw_help_menu_rows(menu, about, shortcuts, frame.language);
    });
  }
  // Rows are 28 points high, so index 1 is clicked at y = 28 + 14 = 42. The index counts the rows
  // that were drawn, not the entries of the list passed to draw().
  void click_row(int index) { h.click_at({60.0f, 28.0f * index + 14.0f}); }
};

TEST(NattleCommands, MenuRowsRunTheirCommandsWhenEnabled) {
  MenuRows m;
  CommandFrame host = file_frame();
  host.host_input = true;
  // In host-input mode Open audio has no row: Undo is the first row drawn.
  const std::vector<C> rows{C::OpenAudio, C::Undo, C::Bypass};
  m.draw(rows, host);
  m.click_row(0);
  m.draw(rows, host);
  EXPECT_TRUE(m.actions.empty());  // Undo is greyed without history
  // Bypass is third in the list but second on screen, hence index 1. It arrives as a program edit
  // of the bypass parameter, not as a kind of its own.
  m.click_row(1);
  m.draw(rows, host);
  ASSERT_EQ(kinds(m.actions), std::vector<K>{K::EditProgram});
  EXPECT_EQ(m.actions[0].edit.id, kBypassParameter);
}

TEST(NattleCommands, HelpRowsSetTheirDialogFlags) {
  MenuRows m;
  // With no command rows above them, the help rows start at index 0: the shortcuts row, then the
  // about row.
  m.draw({}, file_frame(), true);
  m.click_row(1);
  m.draw({}, file_frame(), true);
  EXPECT_TRUE(m.about);
  EXPECT_FALSE(m.shortcuts);
  m.click_row(0);
  m.draw({}, file_frame(), true);
  EXPECT_TRUE(m.shortcuts);
}

}  // namespace
}  // namespace nattle::views
