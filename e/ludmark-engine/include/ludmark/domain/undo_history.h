#pragma once
// UndoHistory: the bounded undo and redo stacks of an open project. Each entry is
// a shared, immutable project state charged with the bytes it keeps alive; both
// stacks together stay within a number of entries and a byte budget, the oldest
// undo entries (then the oldest redo entries) giving way first. A state larger
// than the whole budget cannot be kept and clears the history. Owned by the
// project state and changed only under the project layer's lock. [any thread,
// under that lock]

#include <cstdint>
#include <deque>
#include <memory>

#include "ludmark/domain/project_state.h"

namespace ludmark {

class UndoHistory {
 public:
  using Snapshot = std::shared_ptr<const ProjectState>;

  // `max_entries` 0 switches the history off.
  UndoHistory(std::uint64_t max_entries, std::uint64_t byte_budget) noexcept
      : max_entries_(max_entries), byte_budget_(byte_budget) {}

  // Keeps `previous` (the state an edit replaces) and forgets every redo step.
  void record(Snapshot previous, std::uint64_t charge);
  // The state to go back to, `current` going onto the redo stack; null when
  // there is none.
  Snapshot undo(Snapshot current, std::uint64_t charge);
  // The state to go forward to, `current` going onto the undo stack; null when
  // there is none.
  Snapshot redo(Snapshot current, std::uint64_t charge);

  std::size_t undo_size() const noexcept { return undo_.size(); }
  std::size_t redo_size() const noexcept { return redo_.size(); }
  std::uint64_t bytes_in_use() const noexcept { return bytes_in_use_; }
  // Newest last.
  const Snapshot& undo_at(std::size_t i) const { return undo_[i].snapshot; }
  const Snapshot& redo_at(std::size_t i) const { return redo_[i].snapshot; }

 private:
  struct Entry {
    Snapshot snapshot;
    std::uint64_t charge = 0;
  };

  void clear();
  void clear_redo() noexcept;
  void add_bytes(std::uint64_t n);
  void evict();
  Snapshot step(std::deque<Entry>& from, std::deque<Entry>& to, Snapshot current,
                std::uint64_t charge);

  std::deque<Entry> undo_;  // oldest at the front
  std::deque<Entry> redo_;
  std::uint64_t max_entries_;
  std::uint64_t byte_budget_;
  std::uint64_t bytes_in_use_ = 0;
};

}  // namespace ludmark
