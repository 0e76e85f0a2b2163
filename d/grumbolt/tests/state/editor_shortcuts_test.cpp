// The keys the bass editor's menus and shortcut sheet show, pressed as real key events
// into the editor's whole frame: each reaches its row's command once; a disabled row's
// key, a key while a dialog is open and a key typed into a focused field do nothing.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <variant>

#include "ostrel/hosting/editor_plumbing.h"
#include "state/app_rig.h"
#include "state/editor/editor_app.h"
#include "state/note_fixture.h"
#include "state/recording_bridge.h"
#include "ui/accessibility.h"
#include "ui/context.h"
#include "ui/harness.h"

namespace grumbolt {
namespace {

using testing::note_at;
using testing::RecordingBridge;

constexpr ui::Modifiers kNone = ui::Modifiers::none();
constexpr ui::Modifiers kCtrl = ui::Modifiers::command_only();
constexpr ui::Modifiers kCtrlShift{false, true, true, false, true};

// The whole editor over a recording bridge, with three notes that leave room to move. Strings
// count from 0, so "a" on string 3 lies on the lowest of the four and "b" on string 2 has a row
// above and below it.
struct Rig : testing::AppRig {
  Rig() {
    // Notes, their count and the content end are set by hand before the first frames, so those
    // frames already show the full session. The end at 8000 ms keeps a note pushed right from
    // being stopped by it.
    bridge->engine.notes = {note_at("a", 500, 1500, 3, 0), note_at("b", 2000, 2600, 2, 5),
                            note_at("c", 3000, 3400, 1, 7)};
    bridge->engine.note_count = bridge->engine.notes.size();
    bridge->engine.content_end_ms = 8000;
    frames(2);
  }
  // Replaces the selection rather than adding to it. The command is pushed and two frames run
  // before returning, so the next key press finds the selection in place.
  void select(std::vector<std::string> ids) {
    EditorSelection s;
    for (std::string& id : ids) s.insert(std::move(id));
    app.push(edit::SetSelection{std::move(s)});
    frames(2);
  }
  // Presses the key in one frame; the engine commands it sent.
  std::vector<EngineCommand> press(ui::Key key, ui::Modifiers mods) {
    // Commands sent while a case was being set up are dropped here, so the returned list holds
    // what this press caused and nothing older.
    bridge->commands.clear();
    h.set_modifiers(mods);
    h.key_press(key, mods);
    frame();
    // The modifiers are released before one more frame runs: the next press starts without a held
    // Ctrl, and a command sent a second time in the following frame would still be counted.
    h.set_modifiers(kNone);
    frames(1);
    return bridge->commands;
  }
  // Counts one kind of command and ignores the rest, so an undo that also sends a tuning still
  // counts as a single note list.
  template <class T>
  static std::size_t count(const std::vector<EngineCommand>& sent) {
    std::size_t n = 0;
    for (const EngineCommand& c : sent) n += std::holds_alternative<T>(c) ? 1 : 0;
    return n;
  }
  // Empty when there is no step to undo, which is how the tests below tell that a key edited
  // nothing.
  std::optional<std::string> undo_label() const { return app.session().history.undo_label(); }
};

TEST(Shortcuts, EveryShownKeyReachesItsRowsCommandOnce) {
  struct Case {
    const char* what;
    ui::Key key;
    ui::Modifiers mods;
    // Brings the editor to the state in which the row is enabled. It runs before press(), whose
    // clearing keeps its commands out of the check.
    std::function<void(Rig&)> before;
    std::function<void(Rig&, const std::vector<EngineCommand>&)> check;
  };
  const auto nothing = [](Rig&) {};
  const auto select_a = [](Rig& r) { r.select({"a"}); };
  // The check shared by the keys that edit notes: exactly one note list reaches the engine, and
  // the newest undo step carries the row's label. A key handled twice would send two lists.
  const auto note_edit = [](const char* label) {
    return [label](Rig& r, const std::vector<EngineCommand>& sent) {
      EXPECT_EQ(Rig::count<command::ReplaceNotes>(sent), 1u);
      EXPECT_EQ(r.undo_label(), label);
    };
  };
  const Case cases[] = {
      {"Space", ui::Key::space, kNone, nothing,
       [](Rig&, const auto& sent) { EXPECT_EQ(Rig::count<command::TogglePreview>(sent), 1u); }},
      {"Home", ui::Key::home, kNone, nothing,
       [](Rig&, const auto& sent) {
         // Has to stop the case on failure: the next line reads the last command, and an empty
         // list has none.
         ASSERT_EQ(Rig::count<command::SeekPreview>(sent), 1u);
         EXPECT_EQ(std::get<command::SeekPreview>(sent.back()).ms, 0u);
       }},
      {"Delete", ui::Key::delete_, kNone, select_a, note_edit("Delete notes")},
      {"Ctrl+D", ui::Key::d, kCtrl, select_a, note_edit("Duplicate notes")},
      {"Q", ui::Key::q, kNone, nothing, note_edit("Quantize")},
      {"S", ui::Key::s, kNone, select_a, note_edit("Switch string")},
      {"Ctrl+C", ui::Key::c, kCtrl, select_a,
       [](Rig& r, const auto& sent) {
         // Copying is the editor's own business: the clipboard fills, but the engine hears
         // nothing.
         EXPECT_TRUE(sent.empty());
         ASSERT_EQ(r.app.session().clipboard.size(), 1u);
         EXPECT_EQ(r.app.session().clipboard[0].id, "a");
       }},
      {"Ctrl+X", ui::Key::x, kCtrl, select_a, note_edit("Cut notes")},
      {"Ctrl+V", ui::Key::v, kCtrl,
       [](Rig& r) {
         // Paste is disabled while nothing is copied, so the note is copied first. The copy sends
         // no command and leaves no undo step, so the label checked afterwards can come from the
         // paste alone.
         r.select({"a"});
         r.app.push(edit::CopyNotes{});
         r.frames(1);
       },
       note_edit("Paste notes")},
      {"Ctrl+A", ui::Key::a, kCtrl, nothing,
       [](Rig& r, const auto&) { EXPECT_EQ(r.app.session().selection.size(), 3u); }},
      {"Ctrl+E", ui::Key::e, kCtrl, nothing,
       [](Rig& r, const auto&) { EXPECT_TRUE(r.app.session().export_open); }},
      {"F", ui::Key::f, kNone,
       [](Rig& r) {
         // Zoomed in first, so that a zoom of 1 after the key shows that the key did the fitting.
         r.app.push(edit::SetZoom{3.0f});
         r.frames(1);
       },
       [](Rig& r, const auto&) { EXPECT_EQ(r.app.state().zoom(), 1.0f); }},
      {"Ctrl+Z", ui::Key::z, kCtrl,
       [](Rig& r) {
         // Gives Ctrl+Z one step to take back. The list sent by the quantize is cleared by
         // press(), so the one counted is the undo's, and the history is empty afterwards.
         r.app.push(edit::Quantize{});
         r.frames(1);
       },
       [](Rig& r, const auto& sent) {
         EXPECT_EQ(Rig::count<command::ReplaceNotes>(sent), 1u);
         EXPECT_FALSE(r.undo_label());
       }},
      {"Ctrl+Shift+Z", ui::Key::z, kCtrlShift,
       [](Rig& r) {
         // Redo needs a step that was undone: quantize, then undo. After the key the label is
         // back, so the step has returned to the undo side.
         r.app.push(edit::Quantize{});
         r.frames(1);
         r.app.push(edit::Undo{});
         r.frames(1);
       },
       [](Rig& r, const auto& sent) {
         EXPECT_EQ(Rig::count<command::ReplaceNotes>(sent), 1u);
         EXPECT_EQ(r.undo_label(), "Quantize");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new editor per case, so no selection, clipboard or history leaks from one key into the
    // next.
    Rig rig;
    c.before(rig);
    // The press runs before the check is entered, and the rig goes in by reference, so the check
    // sees the editor as the key left it.
    c.check(rig, rig.press(c.key, c.mods));
  }
}

TEST(Shortcuts, ADisabledRowsKeyAndAnOpenDialogKeepTheEngineStill) {
  struct Case {
    const char* what;
    ui::Key key;
    ui::Modifiers mods;
    bool dialog_open;
  };
  // The first four keys lack what their row needs: a selection, a copied note or an undo step.
  // Space and Q need none of these, as the test above shows, so under the sheet only the open
  // dialog can hold them back.
  const Case cases[] = {
      {"Delete without a selection", ui::Key::delete_, kNone, false},
      {"Ctrl+D without a selection", ui::Key::d, kCtrl, false},
      {"Ctrl+V with nothing copied", ui::Key::v, kCtrl, false},
      {"Ctrl+Z without a step", ui::Key::z, kCtrl, false},
      {"Space under the shortcuts sheet", ui::Key::space, kNone, true},
      {"Q under the shortcuts sheet", ui::Key::q, kNone, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rig rig;
    if (c.dialog_open) {
      rig.app.push(edit::ShowShortcuts{true});
      rig.frames(2);
    }
    // The whole list must be empty here, not just free of note lists, so a stray transport command
    // fails the case too.
    EXPECT_TRUE(rig.press(c.key, c.mods).empty());
    EXPECT_FALSE(rig.undo_label());
  }
}

// The sheet's keys for the selected notes: digits set the fret, two in quick succession
// a two-digit fret up to 24; Up / Down move one string row; Left / Right one grid step
// (1/16 at 120 BPM: 125 ms). One undo step and one note list to the engine per key.
TEST(Shortcuts, TheSelectionKeysEditTheSelectedNotesOneStepPerKey) {
  struct Press {
    ui::Key key;
    double wait = 0.0;             // seconds before the press, beyond the frames between presses
    const char* select = nullptr;  // a note selected instead just before the press
  };
  struct Case {
    const char* what;
    const char* note;  // the selected note
    std::vector<Press> keys;
    std::size_t string;
    std::uint8_t fret;
    std::uint64_t start;
    const char* label;
  };
  using K = ui::Key;
  // Digits join only while the result is a fret: 2 then 4 gives 24, but 2 then 5 would be 25, so
  // the 5 starts over as fret 5. A third digit, a pause of 1.5 s or another selected note also
  // starts over: 1 on "a" and then 2 on "b" leaves "b" at 2, not 12. Up lowers the string index,
  // as row 0 is the top one.
  const Case cases[] = {
      {"3", "a", {{K::num3}}, 3, 3, 500, "Set fret"},
      {"1 then 2", "a", {{K::num1}, {K::num2}}, 3, 12, 500, "Set fret"},
      {"2 then 4", "a", {{K::num2}, {K::num4}}, 3, 24, 500, "Set fret"},
      {"2 then 5 (past 24)", "a", {{K::num2}, {K::num5}}, 3, 5, 500, "Set fret"},
      {"1, 2, then 3 anew", "a", {{K::num1}, {K::num2}, {K::num3}}, 3, 3, 500, "Set fret"},
      {"1, a pause, 2", "a", {{K::num1}, {K::num2, 1.5}}, 3, 2, 500, "Set fret"},
      {"1, another note, 2",
       "b",
       {{K::num1, 0.0, "a"}, {K::num2, 0.0, "b"}},
       2,
       2,
       2000,
       "Set fret"},
      {"Up", "b", {{K::arrow_up}}, 1, 5, 2000, "Move notes"},
      {"Down", "b", {{K::arrow_down}}, 3, 5, 2000, "Move notes"},
      {"Left", "b", {{K::arrow_left}}, 2, 5, 1875, "Move notes"},
      {"Right", "b", {{K::arrow_right}}, 2, 5, 2125, "Move notes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rig rig;
    rig.select({c.note});
    std::size_t lists = 0;
    for (const Press& p : c.keys) {
      // Selecting runs frames of its own, so it comes before the wait and the press and sends no
      // note list that would upset the count.
      if (p.select) rig.select({p.select});
      rig.h.advance(p.wait);
      lists += Rig::count<command::ReplaceNotes>(rig.press(p.key, kNone));
    }
    // The second digit of a two-digit fret is an edit of its own: 1 then 2 sends fret 1 and then
    // fret 12, which makes two lists and two undo steps.
    EXPECT_EQ(lists, c.keys.size());
    EXPECT_EQ(rig.app.session().history.undo_depth(), c.keys.size());
    EXPECT_EQ(rig.undo_label(), c.label);
    const std::vector<EditorNote> notes = rig.bridge->last_notes();
    const auto it = std::ranges::find(notes, std::string(c.note), &EditorNote::id);
    ASSERT_NE(it, notes.end());
    EXPECT_EQ(it->string, c.string);
    EXPECT_EQ(it->fret, c.fret);
    // The pitch has to follow string and fret in the same edit. On string 3, whose open pitch is
    // 28, fret 12 must give 40.
    EXPECT_EQ(it->pitch, Tuning(Tuning::Standard4).fret_pitch(c.string, c.fret));
    EXPECT_EQ(it->startMs, c.start);
  }
}

TEST(Shortcuts, TheSelectionKeysDoNothingWithoutASelectionOrUnderADialog) {
  for (const bool dialog : {false, true}) {
    SCOPED_TRACE(dialog ? "under the shortcuts sheet" : "without a selection");
    Rig rig;
    if (dialog) {
      // With a note selected these keys would edit it, so in this pass only the dialog can keep
      // them from the engine.
      rig.select({"a"});
      rig.app.push(edit::ShowShortcuts{true});
      rig.frames(2);
    }
    for (const ui::Key key : {ui::Key::num1, ui::Key::num2, ui::Key::arrow_up, ui::Key::arrow_down,
                              ui::Key::arrow_left, ui::Key::arrow_right})
      EXPECT_TRUE(rig.press(key, kNone).empty());
    // One look at the end covers all six keys, since they share a rig and any edit among them
    // would have left a step.
    EXPECT_FALSE(rig.undo_label());
  }
}

TEST(Shortcuts, AKeyTypedIntoAFocusedFieldStaysWithTheField) {
  // Each key into a field just clicked into: an arrow the field leaves alone moves the
  // keyboard focus away, and the next key would then be the timeline's.
  for (const auto& [key, mods] : {std::pair{ui::Key::delete_, kNone},
                                  {ui::Key::space, kNone},
                                  {ui::Key::q, kNone},
                                  {ui::Key::num1, kNone},
                                  {ui::Key::arrow_up, kNone},
                                  {ui::Key::arrow_down, kNone},
                                  {ui::Key::arrow_left, kNone},
                                  {ui::Key::arrow_right, kNone},
                                  {ui::Key::z, kCtrl}}) {
    SCOPED_TRACE(static_cast<int>(key));
    Rig rig;
    rig.select({"a"});
    std::optional<ui::Rect> field;
    // Takes the first slider in the tree and keeps it; later ones are passed over.
    for (const ui::AccessNode& n : rig.out.accessibility->nodes)
      if (n.role == ui::Role::slider && !field) field = n.bounds;
    ASSERT_TRUE(field) << "the inspector shows the note's number fields";
    rig.h.click_at(field->center());
    rig.frames(2);
    // Without the focus the key would go to the timeline and the checks below would be about
    // something else, so the case stops here.
    ASSERT_TRUE(rig.h.ctx().text_input_focused()) << "a click on the value types into it";
    const std::vector<EngineCommand> sent = rig.press(key, mods);
    // These are the two commands the keys would send from the timeline: Space toggles the preview,
    // the others edit the selected note.
    EXPECT_EQ(Rig::count<command::ReplaceNotes>(sent) + Rig::count<command::TogglePreview>(sent),
              0u);
    EXPECT_FALSE(rig.undo_label());
  }
}

}  // namespace
}  // namespace grumbolt
