// The shortcuts the workspace's shortcuts dialog lists, pressed as real key events into
// the editor's whole frame (title bar, page body, dialogs): each reaches its action,
// its view flag or its processor command; none while a dialog is open or a field holds
// the keyboard.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <utility>

#include "fake_bridge.h"
#include "ostrel/hosting/editor_plumbing.h"
#include "state/editor_state.h"
#include "ui/harness.h"
#include "views/workspace/frame.h"

namespace dovrel {
namespace {

using Tag = WorkspaceAction::Tag;
using testing::FakeBridge;

// The number that command_kinds() gives for the playback toggle; it has to follow any change in
// that numbering.
constexpr std::size_t kTogglePlayback = 14;
constexpr ui::Modifiers kCtrl = ui::Modifiers::command_only();
constexpr ui::Modifiers kCtrlShift{false, true, true, false, true};

Project two_notes() {
  Project p("keys");
  p.push_note({.start = 0, .end = 480, .pitch = 60, .velocity = 80});
  p.push_note({.start = 480, .end = 960, .pitch = 64, .velocity = 80});
  p.normalize();
  return p;
}

class Shortcuts : public ::testing::Test {
 protected:
  void SetUp() override {
    ostrel::prepare_kit_context(h_.ctx());
    state_ = EditorState::create(bridge_);
    frame();
  }
  // One editor frame drawn by the real workspace; the actions it pushed are kept.
  void frame() {
    // The drawn actions are both kept and returned, so the editor state also carries them out.
    // Each frame overwrites pushed_, which therefore describes the last one only.
    h_.step([&](ui::Ui& ui) {
      state_->update(ui, [&](ui::Ui& u, const WorkspaceFrameInput& f, EditorState& s) {
        pushed_ = draw_workspace(u, f, s);
        return pushed_;
      });
    });
  }
  // Gives nothing both for an empty list and for more than one action, so a key that pushed two
  // actions fails the comparison with its expected tag.
  std::optional<Tag> only_action() const {
    if (pushed_.size() != 1) return std::nullopt;
    return pushed_.front().tag;
  }

  ui::Harness h_{{1100, 700}};
  std::shared_ptr<FakeBridge> bridge_ = std::make_shared<FakeBridge>(two_notes());
  std::unique_ptr<EditorState> state_;
  ActionList pushed_;
};

TEST_F(Shortcuts, EveryListedKeyActsThroughTheEditorFrame) {
  struct Case {
    const char* what;
    ui::Key key;
    ui::Modifiers mods;
    std::optional<Tag> action;
  };
  const Case cases[] = {
      {"Space", ui::Key::space, ui::Modifiers::none(), Tag::Play},
      {"A", ui::Key::a, ui::Modifiers::none(), Tag::SetLoopStart},
      {"B", ui::Key::b, ui::Modifiers::none(), Tag::SetLoopEnd},
      {"L", ui::Key::l, ui::Modifiers::none(), Tag::ToggleLoop},
      {"K", ui::Key::k, ui::Modifiers::none(), std::nullopt},
      {"C", ui::Key::c, ui::Modifiers::none(), std::nullopt},
      {"Ctrl+O", ui::Key::o, kCtrl, Tag::OpenFileDialog},
      {"Ctrl+S", ui::Key::s, kCtrl, Tag::SaveProject},
  };
  for (const Case& c : cases) {
    // The cases run on one editor and the flags carry over, so each case compares with the values
    // just before its own key.
    const bool keyboard = state_->keyboard_strip_shown, chords = state_->chords_shown;
    bridge_->events.clear();
    h_.key_press(c.key, c.mods);
    frame();
    if (c.action) {
      EXPECT_EQ(only_action(), c.action) << c.what;
    } else {
      // Comparing only_action() with nullopt would also pass for two actions, so emptiness is
      // checked directly.
      EXPECT_TRUE(pushed_.empty()) << c.what;
    }
    // The inequality works as an exclusive or: the flag must flip for K and stay as it was for any
    // other key. From false, K expects false != true, which is true; A expects false != false,
    // which is false.
    EXPECT_EQ(state_->keyboard_strip_shown, keyboard != (c.key == ui::Key::k)) << c.what;
    EXPECT_EQ(state_->chords_shown, chords != (c.key == ui::Key::c)) << c.what;
    if (c.key == ui::Key::space) {
      EXPECT_EQ(bridge_->command_kinds(), std::vector<std::size_t>{kTogglePlayback})
          << "Space plays the preview";
    }
  }
}

TEST_F(Shortcuts, CtrlZUndoesAndCtrlShiftZRedoesTheScore) {
  WorkspaceAction grid;
  grid.tag = Tag::SetGrid;
  grid.kind = static_cast<std::uint8_t>(Grid::Eighth);
  // Sets the grid through a callback of its own instead of a key, which gives the undo below one
  // known edit to take back.
  h_.step([&](ui::Ui& ui) {
    state_->update(
        ui, [&](ui::Ui&, const WorkspaceFrameInput&, EditorState&) { return ActionList{grid}; });
  });
  ASSERT_EQ(bridge_->project.grid, Grid::Eighth);

  h_.key_press(ui::Key::z, kCtrl);
  frame();
  EXPECT_EQ(only_action(), Tag::Undo);
  EXPECT_EQ(bridge_->project.grid, Grid::Sixteenth) << "the processor holds the undone score";

  // Shift must change the meaning of the key: there is an undone edit to bring back only because
  // Ctrl+Z ran just before.
  h_.key_press(ui::Key::z, kCtrlShift);
  frame();
  EXPECT_EQ(only_action(), Tag::Redo);
  EXPECT_EQ(bridge_->project.grid, Grid::Eighth);
}

// The flag is set without drawing in between, so the keys must already be held back in the first
// frame that has the dialog open. Space would push an action and send a command, and K would flip
// a view flag, so the three checks cover each way a key can act.
TEST_F(Shortcuts, AnOpenDialogKeepsTheKeys) {
  state_->shortcuts_open = true;
  h_.key_press(ui::Key::space);
  h_.key_press(ui::Key::k);
  frame();
  EXPECT_TRUE(pushed_.empty());
  EXPECT_FALSE(state_->keyboard_strip_shown);
  EXPECT_TRUE(bridge_->command_kinds().empty());
}

}  // namespace
}  // namespace dovrel
