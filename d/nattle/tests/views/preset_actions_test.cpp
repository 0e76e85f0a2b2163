/*
 * Runs the preset actions on two editor states that share one temporary folder, so that a change
 * made through one leaves the other with an outdated listing. An action opens a dialog, fills the
 * name field and confirms; the work is then done by a job whose reply has to be taken before the
 * outcome shows in the state. Hence the tests settle a state before they look at its listing,
 * notice or current preset. Two further tests use a relative folder path, which is refused, to
 * cover the ways out that need no job.
 */
#include "views/preset_actions.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <thread>

#include "views/editor_fixture.h"

namespace nattle::views {
namespace {

using testing::EditorFixture;

// A preset folder of its own per test, shared by the two windows.
class PresetWindows : public ::testing::Test {
 protected:
  // mkdtemp writes the chosen name over the X's, so the template has to be a writable array and
  // not a pointer to a literal. Both states get the folder before their first action.
  void SetUp() override {
    char folder_template[] = "/tmp/nattle-presets-XXXXXX";
    ASSERT_NE(mkdtemp(folder_template), nullptr);
    folder_ = folder_template;
    one_.state.presets.folder = folder_;
    two_.state.presets.folder = folder_;
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  // Takes replies until no preset job is left (a conflict sends one more).
  static void settle(EditorState& state) {
    // A state whose folder was refused has no worker, hence the test for null first. The condition
    // is read again after each reply, because taking one may have queued another job.
    while (state.presets.worker && state.presets.worker->pending()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      take_preset_reply(state);
    }
  }
  // Opening comes before the name is set, since opening a dialog can fill the field itself, as the
  // rename test shows. The state is settled on return, so callers can check it at once.
  static void save_new(EditorState& state, std::string_view name) {
    open_preset_dialog(state, {PresetDialogKind::SaveNew, {}});
    state.presets.name_field = name;
    confirm_preset_change(state, state.presets.dialog);
    settle(state);
  }
  // The reference points into the state's listing, so take a copy of the key, as the tests below
  // do, before anything refreshes that listing. With no entry, at() throws instead of reading past
  // the end.
  static const LibraryEntry& only_entry(const EditorState& state) {
    EXPECT_EQ(state.presets.listing.entries.size(), 1u);
    return state.presets.listing.entries.at(0);
  }

  std::filesystem::path folder_;
  EditorFixture one_;
  EditorFixture two_;
};

TEST_F(PresetWindows, ASavedPresetBecomesTheCurrentOne) {
  // The blanks around the name are there to be trimmed: the entry must read "Warm bus".
  save_new(one_.state, "  Warm bus ");
  const LibraryEntry& entry = only_entry(one_.state);
  EXPECT_EQ(entry.name, "Warm bus");
  EXPECT_EQ(testing::english(one_.state.status), "Saved");
  EXPECT_EQ(one_.state.presets.current_preset, entry.id);
  EXPECT_EQ(one_.state.presets.dialog.kind, PresetDialogKind::None);
  EXPECT_FALSE(one_.state.notice);
}

// Both states start from the same key. The first renames with it and succeeds, which makes the key
// outdated for the second, whose listing still shows the old name. The second rename must then
// change nothing: "Warmer bus" stays and "Hot bus" is never stored.
TEST_F(PresetWindows, AStaleRenameIsAConflict) {
  save_new(one_.state, "Warm bus");
  refresh_presets(two_.state);
  settle(two_.state);
  const PresetKey stale = only_entry(two_.state).key();

  open_preset_dialog(one_.state, {PresetDialogKind::Rename, stale});
  one_.state.presets.name_field = "Warmer bus";
  confirm_preset_change(one_.state, one_.state.presets.dialog);
  settle(one_.state);
  EXPECT_EQ(only_entry(one_.state).name, "Warmer bus");

  open_preset_dialog(two_.state, {PresetDialogKind::Rename, stale});
  ASSERT_EQ(two_.state.presets.dialog.kind, PresetDialogKind::Rename) << "still listed here";
  EXPECT_EQ(two_.state.presets.name_field, "Warm bus");
  two_.state.presets.name_field = "Hot bus";
  confirm_preset_change(two_.state, two_.state.presets.dialog);
  settle(two_.state);
  EXPECT_EQ(two_.state.presets.dialog.kind, PresetDialogKind::None);
  EXPECT_EQ(two_.state.notice, kPresetChanged);
  EXPECT_EQ(only_entry(two_.state).name, "Warmer bus") << "the listing was refreshed";
}

TEST_F(PresetWindows, FocusRefreshesAndARemovedPresetIsNotApplied) {
  save_new(one_.state, "Warm bus");
  refresh_presets(two_.state);
  settle(two_.state);
  const PresetKey removed = only_entry(two_.state).key();

  open_preset_dialog(one_.state, {PresetDialogKind::Remove, removed});
  confirm_preset_change(one_.state, one_.state.presets.dialog);
  settle(one_.state);
  EXPECT_TRUE(one_.state.presets.listing.entries.empty());

  // Focus that was already held must start no job, so pending is read without settling; the next
  // call, from unfocused to focused, does start one.
  note_focus(two_.state, true, true);
  EXPECT_FALSE(two_.state.presets.worker->pending()) << "only a gained focus refreshes";
  note_focus(two_.state, false, true);
  settle(two_.state);
  EXPECT_TRUE(two_.state.presets.listing.entries.empty());

  // A copy taken beforehand proves that the refused preset left the program untouched, not merely
  // that a notice appeared.
  const Program before = two_.state.program_state.program();
  apply_preset(two_.state, removed);
  EXPECT_EQ(two_.state.notice, kPresetChanged);
  EXPECT_EQ(two_.state.program_state.program(), before);
  EXPECT_FALSE(two_.state.presets.current_preset);
}

// "WARM BUS" collides with "Warm bus" because case is ignored, and the blank name has nothing left
// once trimmed. Either way the dialog is back with the text as typed, blanks included, and the
// listing still has one entry.
TEST_F(PresetWindows, RefusedNamesReopenTheDialog) {
  struct Case {
    std::string_view name;
    std::string_view notice;
  };
  const Case cases[] = {
      {"WARM BUS", "Name already in use"},
      {"   ", "Choose a different name"},
  };
  save_new(one_.state, "Warm bus");
  for (const Case& c : cases) {
    save_new(one_.state, c.name);
    EXPECT_EQ(testing::english(one_.state.notice), c.notice) << c.name;
    EXPECT_EQ(one_.state.presets.dialog.kind, PresetDialogKind::SaveNew) << c.name;
    EXPECT_EQ(one_.state.presets.name_field, c.name) << "the typed name stays";
    EXPECT_EQ(one_.state.presets.listing.entries.size(), 1u);
  }
}

TEST_F(PresetWindows, AppliesAListedPreset) {
  ASSERT_TRUE(one_.state.program_state.apply(ProgramCommand::load_factory_sound(5)));
  const fx::mixbus::Patch sound = one_.state.program_state.heard_patch();
  save_new(one_.state, "Five");
  refresh_presets(two_.state);
  settle(two_.state);
  const LibraryEntry& entry = only_entry(two_.state);
  // Without this difference the comparison after applying would hold even if nothing had been
  // applied.
  ASSERT_NE(two_.state.program_state.heard_patch(), sound);

  apply_preset(two_.state, entry.key());
  EXPECT_EQ(two_.state.program_state.heard_patch(), sound);
  EXPECT_EQ(two_.state.presets.current_preset, entry.id);
  EXPECT_TRUE(two_.state.program_state.view().can_undo);
}

// The refusal comes straight from the call, with no worker made, so there is nothing to settle.
TEST(PresetActions, AnUnusableFolderIsAFileError) {
  EditorFixture f;
  f.state.presets.folder = "relative/presets";
  refresh_presets(f.state);
  EXPECT_EQ(testing::english(f.state.notice), "File error");
  EXPECT_FALSE(f.state.presets.worker);
}

// The listing is empty, so the default key matches no entry and the dialog is turned down on
// opening.
TEST(PresetActions, AnActionOnAnUnlistedPresetSendsNoChange) {
  EditorFixture f;
  f.state.presets.folder = "relative/presets";  // any job would show "File error"
  open_preset_dialog(f.state, {PresetDialogKind::Replace, {}});
  EXPECT_EQ(f.state.presets.dialog.kind, PresetDialogKind::None);
  EXPECT_EQ(f.state.notice, kPresetChanged);
}

}  // namespace
}  // namespace nattle::views
