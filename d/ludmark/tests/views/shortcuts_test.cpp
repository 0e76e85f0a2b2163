// The workspace key table: which key acts in which editor state, the order in which
// rows are tried and what ends the table, fresh presses against repeats, and the keys
// that change the view state instead of appending commands.

#include "views/shell/shortcuts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/harness.h"
#include "ui/text_edit.h"
#include "ui/ui.h"

namespace ludmark::editor {
namespace {

using base::Language;
using ui::Key;

// Sets ctrl and command together, so a Ctrl shortcut is met whichever of the two flags the key
// table tests.
ui::Modifiers mods(bool ctrl, bool shift = false, bool alt = false) {
  ui::Modifiers m;
  m.ctrl = m.command = ctrl;
  m.shift = shift;
  m.alt = alt;
  return m;
}
// Builds a key-down event; no key-up is sent in these tests. The repeat flag marks the further
// events of a held key.
ui::Event press(Key key, ui::Modifiers m = {}, bool repeat = false) {
  return ui::Event::key_event(key, true, m, repeat);
}
const ui::Modifiers kCtrl = mods(true);
const ui::Modifiers kShift = mods(false, true);

// Notes 1 to 3 start at 0, 1 and 2 seconds and last half a second each, in ten seconds of audio.
// The pitch 64.37 lies between semitones, so a nudge that rounded where it should add would be
// seen.
EditorSnapshot three_notes() {
  EditorSnapshot s;
  s.analysis_present = true;
  s.analysis.duration = 10.0;
  const float pitches[] = {60.0f, 64.37f, 67.0f};
  for (std::uint64_t i = 0; i < 3; ++i) {
    NoteDisplay n;
    n.id = i + 1;
    n.start = static_cast<double>(i);
    n.end = n.start + 0.5;
    n.pitch = pitches[i];
    s.analysis.notes.push_back(n);
  }
  return s;
}

// One row of the key table: the state before, the keys, and the commands and selection expected
// after. Rows fill the fields by position, so a row that changes a late field has to spell out all
// those before it. The defaults are notes 1 and 2 selected, file mode, idle, with undo, redo and
// paste available.
struct Case {
  const char* name;
  // The outer list is frames and the inner one the events within a frame. Keys in one frame test
  // which row wins; keys in separate frames are handled one after the other.
  std::vector<std::vector<ui::Event>> frames;  // the key events of each frame
  std::vector<std::uint8_t> tags;              // the commands appended, in order
  std::vector<NoteId> selection = {1, 2};      // before
  std::vector<NoteId> selection_after = {1, 2};
  std::uint32_t host_mode = kFileHostMode;
  std::uint8_t busy = kBusyIdle;
  UndoAvailability history{true, true};
  bool playing = false;
  bool notes_copied = true;
  bool text_field = false;  // a focused text field
  bool dialog = false;      // the settings dialog open
  Tool tool = Tool::Select;
};

struct Outcome {
  PendingCommands commands;
  WorkspaceViewState view;
};

// Plays one row on a new snapshot, view state and harness, so rows cannot affect each other. The
// snapshot is fixed for the whole run: an undo does not use up the history, which is why a held
// Ctrl+Z can undo twice.
Outcome run(const Case& c) {
  EditorSnapshot s = three_notes();
  s.host_mode = c.host_mode;
  s.busy = c.busy;
  s.playback_running = c.playing;
  s.notes_copied = c.notes_copied;
  Outcome out{{}, WorkspaceViewState::initial(Language::English)};
  out.view.selection = c.selection;
  out.view.open.settings = c.dialog;
  ui::Harness h;
  std::string text = "take";
  bool focus = c.text_field;
  const auto build = [&](ui::Ui& ui) {
    // The shortcuts run before the text field is built, so within a frame they can only know a
    // focus that was set earlier.
    workspace_shortcuts(ui, s, c.history, out.view, out.commands);
    if (c.text_field) {
      const ui::Response field = ui::text_edit_singleline(ui, text);
      // The exchange clears the flag as it reads it, so focus is requested once and not again in
      // each frame.
      if (std::exchange(focus, false)) ui.ctx().request_focus(field.id);
    }
  };
  // Two frames without keys come first: the first builds the field and asks for focus, so the
  // focus is in place before any key arrives.
  h.step(build);
  h.step(build);
  for (const auto& events : c.frames) {
    for (const ui::Event& e : events) h.push(e);
    h.step(build);
  }
  return out;
}

// Reduces the commands to their tags in the order they were appended, so a row can be compared as
// a plain list of numbers.
std::vector<std::uint8_t> tags(const PendingCommands& commands) {
  std::vector<std::uint8_t> out;
  for (const EditorCommand& c : commands) out.push_back(c.tag());
  return out;
}

constexpr std::uint8_t kSetPitches = 4;  // the canvas event's place in its list

TEST(WorkspaceShortcuts, KeyTable) {
  // Copy and paste can also arrive as window events with no key press. They have to give the same
  // tags as the keys, 68 for copy and 69 for paste.
  const ui::Event copy = ui::Event::of(ui::EventKind::copy);
  const ui::Event paste = ui::Event::of(ui::EventKind::paste);
  // Two rows put a second key into the same frame to show that the table has ended. Delete alone
  // would give 51, so the empty list after Ctrl+Z means that Ctrl+Z took the turn even with
  // nothing to undo. Right alone would give 36 and select note 1, and after a repeated Ctrl+A it
  // does neither. In the analysing rows edits and copying are off, while moving the selection
  // still works.
  const Case cases[] = {
      {"Shift+Up nudges a cent", {{press(Key::arrow_up, kShift)}}, {36, kSetPitches}},
      {"Shift+Alt+Up takes the Shift row",
       {{press(Key::arrow_up, mods(false, true, true))}},
       {36, kSetPitches}},
      {"Ctrl+Up nudges nothing", {{press(Key::arrow_up, kCtrl)}}, {}},
      {"Up without selection does nothing", {{press(Key::arrow_up)}}, {}, {}, {}},
      {"Ctrl+Z with nothing to undo ends the table",
       {{press(Key::z, kCtrl), press(Key::delete_)}},
       {},
       {1, 2},
       {1, 2},
       kFileHostMode,
       kBusyIdle,
       {false, true}},
      {"held Ctrl+Z undoes per repeat",
       {{press(Key::z, kCtrl)}, {press(Key::z, kCtrl, true)}},
       {20, 20}},
      {"Ctrl+Shift+Z redoes and never undoes", {{press(Key::z, mods(true, true))}}, {21}},
      {"Ctrl+Y redoes", {{press(Key::y, kCtrl)}}, {21}},
      {"Ctrl+A selects every note", {{press(Key::a, kCtrl)}}, {}, {}, {1, 2, 3}},
      {"a held Ctrl+A's repeat is consumed without effect and ends the table",
       {{press(Key::a, kCtrl, true), press(Key::arrow_right)}},
       {},
       {},
       {}},
      {"Ctrl+S saves in file mode", {{press(Key::s, kCtrl)}}, {22}},
      {"Ctrl+S inside a host does nothing", {{press(Key::s, kCtrl)}}, {}, {1, 2}, {1, 2}, 0},
      {"Ctrl+Shift+S does not save", {{press(Key::s, mods(true, true))}}, {}},
      {"Ctrl+C copies", {{press(Key::c, kCtrl)}}, {68}},
      {"the window's copy event copies", {{copy}}, {68}},
      {"the window's paste event pastes", {{paste}}, {69}},
      {"paste with nothing copied does nothing",
       {{press(Key::v, kCtrl)}},
       {},
       {1, 2},
       {1, 2},
       kFileHostMode,
       kBusyIdle,
       {true, true},
       false,
       false},
      {"Space plays in file mode", {{press(Key::space)}}, {28}},
      {"Space pauses while playing",
       {{press(Key::space)}},
       {29},
       {1, 2},
       {1, 2},
       kFileHostMode,
       kBusyIdle,
       {true, true},
       true},
      {"Space inside a host does nothing", {{press(Key::space)}}, {}, {1, 2}, {1, 2}, 0},
      {"Enter stops", {{press(Key::enter)}}, {30}},
      {"Shift+B acts like B", {{press(Key::b, kShift)}}, {35}},
      {"L toggles the loop", {{press(Key::l)}}, {33}},
      {"R records in file mode", {{press(Key::r)}}, {82}},
      {"Ctrl+Backspace resets", {{press(Key::backspace, kCtrl)}}, {52}},
      {"Delete deletes", {{press(Key::delete_)}}, {51}},
      {"Delete with no selection goes on to nothing", {{press(Key::delete_)}}, {}, {}, {}},
      {"Delete in a focused text field deletes no note",
       {{press(Key::delete_)}},
       {},
       {1, 2},
       {1, 2},
       kFileHostMode,
       kBusyIdle,
       {true, true},
       false,
       true,
       true},
      {"an open dialog keeps every key",
       {{press(Key::delete_)}},
       {},
       {1, 2},
       {1, 2},
       kFileHostMode,
       kBusyIdle,
       {true, true},
       false,
       true,
       false,
       true},
      {"analysing: Delete does nothing",
       {{press(Key::delete_)}},
       {},
       {1, 2},
       {1, 2},
       kFileHostMode,
       2},
      {"analysing: Ctrl+C and the nudges do nothing",
       {{press(Key::c, kCtrl)}, {press(Key::arrow_up)}},
       {},
       {1, 2},
       {1, 2},
       kFileHostMode,
       2},
      {"analysing: Right still moves the selection",
       {{press(Key::arrow_right)}},
       {36},
       {1, 2},
       {2},
       kFileHostMode,
       2},
      {"Right with no selection picks the first note", {{press(Key::arrow_right)}}, {36}, {}, {1}},
      {"Left with no selection picks the last note", {{press(Key::arrow_left)}}, {36}, {}, {3}},
      {"Right on the last note stays and auditions it again",
       {{press(Key::arrow_right)}},
       {36},
       {3},
       {3}},
      {"Alt+Right navigates like Right",
       {{press(Key::arrow_right, mods(false, false, true))}},
       {36},
       {1},
       {2}},
  };
  for (const Case& c : cases) {
    // Puts the row's name into any failure below, as all rows share the same two checks.
    SCOPED_TRACE(c.name);
    const Outcome out = run(c);
    EXPECT_EQ(tags(out.commands), c.tags);
    // Checked for every row, so a key that should only post a command also fails if it moves the
    // selection.
    EXPECT_EQ(out.view.selection, c.selection_after);
  }
}

TEST(WorkspaceShortcuts, NudgesAuditionTheFirstNewPitchAndCommitEveryPitch) {
  struct Nudge {
    ui::Modifiers m;
    float first, second;
  };
  // Shift moves by a cent, 0.01, Alt by 0.1 and no modifier by a whole semitone. With both held
  // Shift wins, so its two rows expect the same pitches. Each note keeps its own fraction: 64.37
  // becomes 65.37 and not 65.
  for (const Nudge& n :
       {Nudge{kShift, 60.01f, 64.38f}, Nudge{mods(false, true, true), 60.01f, 64.38f},
        Nudge{mods(false, false, true), 60.1f, 64.47f}, Nudge{{}, 61.0f, 65.37f}}) {
    // Uses the default selection of notes 1 and 2. The tag list stays empty because this test
    // reads the commands themselves.
    Case c{"nudge", {{press(Key::arrow_up, n.m)}}, {}};
    const Outcome out = run(c);
    ASSERT_EQ(out.commands.size(), 2u);
    // The audition comes first and plays only the first selected note, while the edit after it
    // carries both.
    EXPECT_FLOAT_EQ(out.commands[0].get<command::AuditionPitch>()->pitch, n.first);
    const auto* edit = out.commands[1].get<EditorCommand::CanvasEdit>();
    ASSERT_NE(edit, nullptr);
    const auto* set = edit->get<ostrel::pitch::CanvasEvent::SetPitches>();
    ASSERT_NE(set, nullptr);
    // A key press has no drag to follow it, so its one edit must already be the final one.
    EXPECT_TRUE(set->final);
    ASSERT_EQ(set->pitches.size(), 2u);
    EXPECT_EQ(set->pitches[0].id, 1u);
    EXPECT_FLOAT_EQ(set->pitches[0].pitch, n.first);
    EXPECT_EQ(set->pitches[1].id, 2u);
    // Floats near 64 lie about 0.0000076 apart, so the tolerance allows for one step of rounding
    // in the sum.
    EXPECT_NEAR(set->pitches[1].pitch, n.second, 1e-5f);
  }
}

TEST(WorkspaceShortcuts, ViewKeysChangeToolsAndZoomWithoutCommands) {
  struct ToolCase {
    ui::Event key;
    Tool tool;
  };
  for (const ToolCase& t :
       {ToolCase{press(Key::num7), Tool::Warp}, ToolCase{press(Key::h), Tool::Pan},
        ToolCase{press(Key::num8), Tool::Pan}, ToolCase{press(Key::f3), Tool::Formant},
        ToolCase{press(Key::num1, kShift), Tool::Select}}) {
    Case c{"tool", {{press(Key::num2), t.key}}, {}};
    // Replaces the list above so that the two keys fall into separate frames. The 2 is then
    // handled first, and the tool checked is the one set by the second key.
    c.frames = {{press(Key::num2)}, {t.key}};
    const Outcome out = run(c);
    EXPECT_EQ(out.view.tool, t.tool);
    EXPECT_TRUE(out.commands.empty());
  }
  // = zooms the time axis by 1.35 about the middle, Ctrl+= too; 0 fits it again.
  Case zoom{"zoom", {{press(Key::equals)}, {press(Key::equals, kCtrl)}}, {}};
  Outcome out = run(zoom);
  // Both presses count, so Ctrl+= zooms just as = does: 1.35 * 1.35 = 1.8225.
  EXPECT_DOUBLE_EQ(out.view.time_view.zoom, 1.35 * 1.35);
  // The view keeps its middle at 5 seconds. About 10 / 1.8225 = 5.49 seconds stay visible, so it
  // starts at 5 - 2.74 = 2.26.
  EXPECT_NEAR(out.view.time_view.start, 5.0 - 0.5 * 10.0 / (1.35 * 1.35), 1e-9);
  // Adds a third frame to the same case. The run starts again from a new view, so both zooms are
  // replayed before the 0 undoes them.
  zoom.frames.push_back({press(Key::num0)});
  out = run(zoom);
  EXPECT_DOUBLE_EQ(out.view.time_view.zoom, 1.0);
  EXPECT_DOUBLE_EQ(out.view.time_view.start, 0.0);
  // Shift+= grows the pitch rows by 1.16; Z fits the selected notes.
  Case rows{"rows", {{press(Key::equals, kShift)}}, {}};
  out = run(rows);
  // A single press from the initial height, so the result is the default times 1.16. Shift is what
  // turns the key from the time axis to the rows.
  EXPECT_FLOAT_EQ(out.view.pitch_row_height, ostrel::pitch::kDefaultRowHeight * 1.16f);
  Case fit{"fit", {{press(Key::z)}}, {}, {2}, {2}};
  out = run(fit);
  // Only note 2 is selected, half a second out of ten, so fitting it has to zoom in. The exact
  // factor is left open.
  EXPECT_GT(out.view.time_view.zoom, 1.0);
  EXPECT_TRUE(out.commands.empty());
}

}  // namespace
}  // namespace ludmark::editor
