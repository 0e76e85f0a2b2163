#pragma once
// Undo and redo of note edits as whole snapshots of notes, selection and tuning. The
// editor pushes the state before each edit; undo hands back the newest snapshot and
// keeps the present for redo. [ui thread]

#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "grumbolt/domain/history/editor_selection.h"
#include "grumbolt/domain/note/editor_note.h"
#include "grumbolt/domain/tuning/tuning.h"

namespace grumbolt {

struct EditSnapshot {
  std::string label;  // what the edit was, e.g. "Move notes"
  std::vector<EditorNote> notes;
  EditorSelection selection;
  Tuning tuning;

  bool operator==(const EditSnapshot&) const = default;
};

class EditHistory {
 public:
  static constexpr std::size_t kMaxUndo = 128;

  // Records the state before an edit; the oldest snapshot goes beyond 128, redo empties.
  void push(std::string_view label, const std::vector<EditorNote>& notes,
            const EditorSelection& selection, Tuning tuning);
  // The state to return to, or none; the present goes onto the redo stack under the
  // returned snapshot's label.
  std::optional<EditSnapshot> undo(const std::vector<EditorNote>& notes,
                                   const EditorSelection& selection, Tuning tuning);
  // The mirror of undo.
  std::optional<EditSnapshot> redo(const std::vector<EditorNote>& notes,
                                   const EditorSelection& selection, Tuning tuning);

  std::optional<std::string> undo_label() const;
  std::optional<std::string> redo_label() const;
  bool can_undo() const noexcept { return !undo_.empty(); }
  bool can_redo() const noexcept { return !redo_.empty(); }
  std::size_t undo_depth() const noexcept { return undo_.size(); }

 private:
  std::deque<EditSnapshot> undo_;  // newest last
  std::vector<EditSnapshot> redo_;
};

}  // namespace grumbolt
