/*
 * Exercises undo and redo as two stacks of snapshots, each holding a label, notes, selection and
 * tuning. A push stores the state before an edit. Undo and redo take the present state as
 * arguments, hand back the stored one and keep the present on the opposite stack, so the caller
 * must pass what is really on screen. The tests cover the size limit, the round trip, the loss of
 * redo after a new edit, and calls on an empty history.
 */
#include "grumbolt/domain/history/edit_history.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "note_helpers.h"

namespace grumbolt {
namespace {

using test::note;

std::vector<EditorNote> notes_of(int count) {
  std::vector<EditorNote> notes;
  for (int i = 0; i < count; ++i) {
    // Notes of 80 ms every 100 ms with ids from note-1. The count alone makes two states differ,
    // which is what the comparisons rely on.
    notes.push_back(note("note-" + std::to_string(i + 1), 100u * i, 100u * i + 80, 40, 1, 2));
  }
  return notes;
}

TEST(EditHistory, KeepsThe128NewestSnapshots) {
  EditHistory h;
  // Two pushes more than the limit, so edit 0 and edit 1 are dropped from the old end.
  for (int i = 0; i < 130; ++i) h.push("edit " + std::to_string(i), notes_of(1), {}, {});
  EXPECT_EQ(h.undo_depth(), 128u);
  std::vector<std::string> labels;
  while (auto s = h.undo(notes_of(0), {}, {})) labels.push_back(s->label);
  ASSERT_EQ(labels.size(), 128u);
  EXPECT_EQ(labels.front(), "edit 129");
  EXPECT_EQ(labels.back(), "edit 2");
  // Everything moved to redo; the stacks together still hold 128.
  EXPECT_FALSE(h.can_undo());
  // The snapshot undone last is the first one to be redone.
  EXPECT_EQ(h.redo_label(), "edit 2");
}

TEST(EditHistory, UndoThenRedoRestoresThePresentWithItsLabel) {
  EditHistory h;
  const auto before = notes_of(2);
  const EditorSelection before_selection = {"note-1"};
  // The label names the edit about to happen, while the notes, selection and tuning are those from
  // before it.
  h.push("Set fret", before, before_selection, Tuning::Standard4);
  const auto after = notes_of(3);
  const EditorSelection after_selection = {"note-2", "note-3"};

  // The tuning differs from the pushed one, so the test notices if undo or redo mixes up the two
  // states.
  const auto undone = h.undo(after, after_selection, Tuning::Standard5);
  ASSERT_TRUE(undone);
  EXPECT_EQ(*undone, (EditSnapshot{"Set fret", before, before_selection, Tuning::Standard4}));
  EXPECT_EQ(h.redo_label(), "Set fret");
  EXPECT_EQ(h.undo_label(), std::nullopt);

  // Redo gets the restored state as its present, just as a caller would after applying the undo.
  const auto redone = h.redo(undone->notes, undone->selection, undone->tuning);
  ASSERT_TRUE(redone);
  EXPECT_EQ(*redone, (EditSnapshot{"Set fret", after, after_selection, Tuning::Standard5}));
  EXPECT_EQ(h.undo_label(), "Set fret");
  EXPECT_FALSE(h.can_redo());
  // Undo again gives the first state once more.
  EXPECT_EQ(h.undo(after, after_selection, Tuning::Standard5), undone);
}

TEST(EditHistory, APushAfterUndoDropsRedo) {
  EditHistory h;
  h.push("Add note", notes_of(0), {}, {});
  h.push("Move notes", notes_of(1), {}, {});
  ASSERT_TRUE(h.undo(notes_of(1), {}, {}));
  EXPECT_TRUE(h.can_redo());
  // A new edit starts another branch, and redoing Move notes on top of it would bring back a state
  // that doesn't follow from it.
  h.push("Transpose", notes_of(1), {}, {});
  EXPECT_FALSE(h.can_redo());
  EXPECT_EQ(h.redo(notes_of(1), {}, {}), std::nullopt);
  EXPECT_EQ(h.undo_label(), "Transpose");
}

TEST(EditHistory, EmptyHistoryHasNothingToGiveBack) {
  EditHistory h;
  EXPECT_EQ(h.undo_label(), std::nullopt);
  EXPECT_EQ(h.redo_label(), std::nullopt);
  EXPECT_FALSE(h.can_undo());
  // A present with real content is passed, so a snapshot stored by mistake would show in the
  // checks below.
  EXPECT_EQ(h.undo(notes_of(2), {"note-1"}, {}), std::nullopt);
  EXPECT_EQ(h.redo(notes_of(2), {"note-1"}, {}), std::nullopt);
  // Neither call recorded the present.
  EXPECT_FALSE(h.can_undo());
  EXPECT_FALSE(h.can_redo());
  h.push("Add note", {}, {}, {});
  EXPECT_EQ(h.undo_label(), "Add note");
}

}  // namespace
}  // namespace grumbolt
