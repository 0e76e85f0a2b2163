// The keys the drum editor's menus and shortcut sheet show, pressed as real key events
// into the editor's whole frame (top row, page, modals) with the frame's commands
// handled: each reaches its entry's command once; a disabled entry's key, a key under an open
// dialog and a key typed into a focused field do nothing.

#include <gtest/gtest.h>

#include <variant>

#include "ui/context.h"
#include "views/shell/editor_root.h"
#include "views/view_fixture.h"

namespace zephyne::editor {
namespace {

// Modifiers passed to press() apply both to the key event and to the held state, so each test
// names the full combination it wants.
constexpr ui::Modifiers kNone = ui::Modifiers::none();
constexpr ui::Modifiers kCtrl = ui::Modifiers::command_only();
constexpr ui::Modifiers kCtrlShift{false, true, true, false, true};
constexpr ui::Modifiers kShift{false, false, true, false, false};

// A key travels from press() through the harness into draw(), where the editor root pushes
// commands and the state applies them. Tests can therefore check both the commands pushed and the
// score that results.
class Shortcuts : public zephyne::testing::ViewFrames {
 protected:
  // The hits lie on beats, since one beat at 120 BPM is 500 ms. The tests select "b", the one at
  // 1000 ms, and count from three hits. Two frames run here so that the first key meets a view
  // that has already been drawn.
  Shortcuts() : ViewFrames({1100.0f, 700.0f}) {
    onset::DrumScore score = onset::DrumScore::blank("Groove", 120.0f, 2);
    score.events.push_back({.id = "a", .timestampMs = 500});
    score.events.push_back({.id = "b", .timestampMs = 1000, .piece = onset::DrumPiece::snare});
    score.events.push_back({.id = "c", .timestampMs = 1500});
    load(std::move(score));
    frames(2);
  }
  // The order matters: the root draws from a snapshot taken first, and its commands are handled
  // last. An edit made by a command is therefore drawn from the next frame's snapshot.
  void draw(ui::Ui& ui) {
    state_.take_snapshot();
    show_editor_root(ui, state_, "VST3", commands_);
    state_.handle(commands_);
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) {
      h_.advance(0.05);
      frame([&](ui::Ui& ui) { draw(ui); });
    }
  }
  // Presses the key in one frame; the commands that frame pushed.
  std::vector<EditorCommand> press(ui::Key key, ui::Modifiers mods) {
    h_.set_modifiers(mods);
    h_.key_press(key, mods);
    frames(1);
    // The held modifiers are released before the settling frame, so a Ctrl or Shift from this
    // press can't leak into the next one.
    h_.set_modifiers(kNone);
    // The list is copied before the settling frame draws the root again with the same commands_.
    // By this point draw() has already handled the commands, so their effects are in place when
    // the caller gets the copy.
    std::vector<EditorCommand> pushed = commands_;
    frames(1);
    return pushed;
  }
  // Takes its own snapshot so that edits handled after the last draw are counted. Without a score
  // the count is 0.
  std::size_t hits() {
    state_.take_snapshot();
    return state_.snapshot().score ? state_.snapshot().score->events.size() : 0;
  }
};

// The size is tested first, so an empty list gives false without reading pushed[0]. Two commands
// also fail, even if the first has the right type.
template <class T>
bool only(const std::vector<EditorCommand>& pushed) {
  return pushed.size() == 1 && std::holds_alternative<T>(pushed[0]);
}

TEST_F(Shortcuts, EveryShownKeyReachesItsEntrysCommandOnce) {
  struct Case {
    const char* what;
    ui::Key key;
    ui::Modifiers mods;
    bool selected;
    // Points to an instance of only<T>, which lets each row of one table expect a different
    // command type.
    bool (*pushed)(const std::vector<EditorCommand>&);
  };
  // All rows run on the same editor, so edits from one row are still there for the next. The check
  // covers the command's type, not its contents: G, A and X all expect SetHitsArticulation.
  const Case cases[] = {
      {"Space", ui::Key::space, kNone, false, only<cmd::TogglePlay>},
      {"Home", ui::Key::home, kNone, false, only<cmd::Seek>},
      {"F", ui::Key::f, kNone, false, only<cmd::ToggleFollow>},
      {"Q", ui::Key::q, kNone, false, only<cmd::Quantize>},
      {"Ctrl+A", ui::Key::a, kCtrl, false, only<cmd::SelectAll>},
      {"Ctrl+E", ui::Key::e, kCtrl, false, only<cmd::ExportPdf>},
      {"Ctrl+C", ui::Key::c, kCtrl, true, only<cmd::CopyHits>},
      {"Ctrl+D", ui::Key::d, kCtrl, true, only<cmd::DuplicateHits>},
      {"G", ui::Key::g, kNone, true, only<cmd::SetHitsArticulation>},
      {"A", ui::Key::a, kNone, true, only<cmd::SetHitsArticulation>},
      {"X", ui::Key::x, kNone, true, only<cmd::SetHitsArticulation>},
      {"Left", ui::Key::arrow_left, kNone, true, only<cmd::NudgeHits>},
      {"Shift+Right", ui::Key::arrow_right, kShift, true, only<cmd::NudgeHits>},
      {"Up", ui::Key::arrow_up, kNone, true, only<cmd::ShiftPieceRows>},
      {"Shift+Down", ui::Key::arrow_down, kShift, true, only<cmd::SetHitsVelocity>},
      {"Delete (last: the hit goes)", ui::Key::delete_, kNone, true, only<cmd::DeleteHits>},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The selection is set anew for each row because the previous command may have changed it. The
    // frame after it lets the entries be drawn with that selection before the key arrives.
    state_.set_selection(c.selected ? std::vector<std::string>{"b"} : std::vector<std::string>{});
    frames(1);
    EXPECT_TRUE(c.pushed(press(c.key, c.mods)));
  }
}

TEST_F(Shortcuts, DeleteThenUndoAndRedoByKeysEditTheScore) {
  state_.set_selection({"b"});
  frames(1);
  press(ui::Key::delete_, kNone);
  // The counts show that the commands were applied as well as pushed: 3 hits become 2, undo
  // restores 3 and redo removes the hit again.
  EXPECT_EQ(hits(), 2u);
  EXPECT_TRUE(only<cmd::Undo>(press(ui::Key::z, kCtrl)));
  EXPECT_EQ(hits(), 3u);
  EXPECT_TRUE(only<cmd::Redo>(press(ui::Key::z, kCtrlShift)));
  EXPECT_EQ(hits(), 2u);
}

TEST_F(Shortcuts, TheSheetsHitKeysEditTheSelectedHits) {
  // Returns a copy, because the next call replaces the snapshot the event was read from. An
  // unknown id records a failure and yields a default event, so the test carries on.
  const auto hit = [&](const std::string& id) {
    state_.take_snapshot();
    for (const onset::DrumScoreEvent& e : state_.snapshot().score->events)
      if (e.id == id) return e;
    ADD_FAILURE() << id;
    return onset::DrumScoreEvent{};
  };
  state_.set_selection({"b"});
  frames(1);
  press(ui::Key::g, kNone);
  EXPECT_EQ(hit("b").articulation, onset::Articulation::ghost);
  press(ui::Key::x, kNone);
  EXPECT_EQ(hit("b").articulation, onset::Articulation::accent) << "X cycles to the next one";
  press(ui::Key::arrow_right, kShift);
  // With Shift the arrow moves the hit by 10 ms instead of a grid step, from 1000 to 1010. The
  // plain Left that follows takes off 125 ms and ends at 885, so the nudge doesn't snap to the
  // grid.
  EXPECT_EQ(hit("b").timestampMs, 1010u);
  press(ui::Key::arrow_left, kNone);
  EXPECT_EQ(hit("b").timestampMs, 1010u - 125u) << "one 1/16 step at 120 BPM";
  const int velocity = hit("b").velocity;
  press(ui::Key::arrow_down, kShift);
  EXPECT_EQ(hit("b").velocity, velocity - 10);
  press(ui::Key::escape, kNone);
  EXPECT_TRUE(state_.selection().empty()) << "Esc closes the hit bar";
  EXPECT_TRUE(press(ui::Key::g, kNone).empty()) << "without a selection the keys are off";
}

TEST_F(Shortcuts, CopyAndPasteByKeysInsertTheCopiesAsOneStep) {
  EXPECT_TRUE(press(ui::Key::v, kCtrl).empty()) << "nothing copied: Paste is off";
  state_.set_selection({"b"});
  frames(1);
  EXPECT_TRUE(only<cmd::CopyHits>(press(ui::Key::c, kCtrl)));
  EXPECT_TRUE(only<cmd::PasteHits>(press(ui::Key::v, kCtrl)));
  // One hit was copied, so 3 becomes 4, and a single Ctrl+Z must bring it back to 3.
  EXPECT_EQ(hits(), 4u);
  press(ui::Key::z, kCtrl);
  EXPECT_EQ(hits(), 3u);
}

TEST_F(Shortcuts, ADisabledEntrysKeyAndAnOpenDialogKeepTheKeys) {
  // No selection: Delete, Copy and Duplicate are off; no step: Undo is off.
  for (const auto& [key, mods] : {std::pair{ui::Key::delete_, kNone},
                                  {ui::Key::c, kCtrl},
                                  {ui::Key::d, kCtrl},
                                  {ui::Key::z, kCtrl}})
    EXPECT_TRUE(press(key, mods).empty());
  // Space and Q work without a selection, so here it is the open dialog that keeps them from
  // acting.
  state_.set_dialog(Dialog::About);
  frames(1);
  EXPECT_TRUE(press(ui::Key::space, kNone).empty());
  EXPECT_TRUE(press(ui::Key::q, kNone).empty());
}

TEST_F(Shortcuts, AKeyTypedIntoAFocusedFieldStaysWithTheField) {
  state_.set_selection({"b"});
  frames(2);
  const ui::AccessNode* field = nullptr;
  for (const ui::AccessNode& n : h_.output().accessibility->nodes)
    if (n.role == ui::Role::slider && field == nullptr) field = &n;
  // An assertion that ends the test is needed because the pointer is dereferenced next. It points
  // into the last frame's output, so the centre is read before another frame runs.
  ASSERT_NE(field, nullptr) << "the hit bar shows the velocity field";
  h_.click_at(field->bounds.center());
  frames(2);
  ASSERT_TRUE(h_.ctx().text_input_focused()) << "a click on the value types into it";
  // The hit stays selected, so Delete would have something to remove if it got past the field.
  // Only these four command types are ruled out; others may still be pushed.
  for (const auto& [key, mods] : {std::pair{ui::Key::delete_, kNone},
                                  {ui::Key::space, kNone},
                                  {ui::Key::q, kNone},
                                  {ui::Key::a, kCtrl}})
    for (const EditorCommand& c : press(key, mods))
      EXPECT_FALSE(std::holds_alternative<cmd::DeleteHits>(c) ||
                   std::holds_alternative<cmd::TogglePlay>(c) ||
                   std::holds_alternative<cmd::Quantize>(c) ||
                   std::holds_alternative<cmd::SelectAll>(c));
  EXPECT_EQ(hits(), 3u);
}

}  // namespace
}  // namespace zephyne::editor
