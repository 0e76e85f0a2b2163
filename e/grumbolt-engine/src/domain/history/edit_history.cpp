/*
 * Keeps two stacks of snapshots, each with its label, notes, selection and tuning. Callers push
 * the state before an edit; undo and redo hand back a snapshot for the caller to apply and store
 * the passed current state on the opposite stack.
 */
#include "grumbolt/domain/history/edit_history.h"

namespace grumbolt {

void EditHistory::push(std::string_view label, const std::vector<EditorNote>& notes,
                       const EditorSelection& selection, Tuning tuning) {
  if (undo_.size() >= kMaxUndo) undo_.pop_front();
  undo_.push_back({std::string(label), notes, selection, tuning});
  // A new edit starts another branch, so the undone states no longer follow from it.
  redo_.clear();
}

std::optional<EditSnapshot> EditHistory::undo(const std::vector<EditorNote>& notes,
                                              const EditorSelection& selection, Tuning tuning) {
  if (undo_.empty()) return std::nullopt;
  EditSnapshot entry = std::move(undo_.back());
  undo_.pop_back();
  redo_.push_back({entry.label, notes, selection, tuning});
  return entry;
}

std::optional<EditSnapshot> EditHistory::redo(const std::vector<EditorNote>& notes,
                                              const EditorSelection& selection, Tuning tuning) {
  if (redo_.empty()) return std::nullopt;
  EditSnapshot entry = std::move(redo_.back());
  redo_.pop_back();
  // No limit check is needed: redo only returns a place that undo freed.
  undo_.push_back({entry.label, notes, selection, tuning});
  return entry;
}

std::optional<std::string> EditHistory::undo_label() const {
  if (undo_.empty()) return std::nullopt;
  return undo_.back().label;
}

std::optional<std::string> EditHistory::redo_label() const {
  if (redo_.empty()) return std::nullopt;
  return redo_.back().label;
}

}  // namespace grumbolt
