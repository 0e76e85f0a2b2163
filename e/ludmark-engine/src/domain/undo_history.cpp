/*
 * Keeps undo and redo as two deques of snapshots, newest at the back, under one entry cap and one
 * byte budget that both share. Recording a new state drops the redo side, while a step takes the
 * newest snapshot from one side, returns it, and stores the caller's current one on the other.
 * bytes_in_use_ has to equal the sum of the charges in both deques, so every push and pop adjusts
 * it.
 */
#include "ludmark/domain/undo_history.h"

#include "base/saturate.h"

namespace ludmark {

void UndoHistory::clear() {
  undo_.clear();
  redo_.clear();
  bytes_in_use_ = 0;
}

void UndoHistory::clear_redo() noexcept {
  for (const Entry& e : redo_) bytes_in_use_ -= e.charge;
  redo_.clear();
}

// A count that would wrap means the bookkeeping can no longer be trusted: start
// over rather than keep a wrong total.
void UndoHistory::add_bytes(std::uint64_t n) {
  if (bytes_in_use_ > UINT64_MAX - n) clear();
  bytes_in_use_ += n;
}

void UndoHistory::evict() {
  while (!undo_.empty() || !redo_.empty()) {
    const std::uint64_t entries = base::saturating_add<std::uint64_t>(undo_.size(), redo_.size());
    if (entries <= max_entries_ && bytes_in_use_ <= byte_budget_) break;
    // The oldest undo entry goes first, and redo entries go only once undo is empty. An entry just
    // pushed survives, since callers have already refused a charge above the budget and a cap of
    // zero.
    std::deque<Entry>& from = undo_.empty() ? redo_ : undo_;
    bytes_in_use_ -= from.front().charge;
    from.pop_front();
  }
}

void UndoHistory::record(Snapshot previous, std::uint64_t charge) {
  if (max_entries_ == 0 || charge > byte_budget_) {
    clear();
    return;
  }
  clear_redo();
  add_bytes(charge);
  undo_.push_back({std::move(previous), charge});
  evict();
}

UndoHistory::Snapshot UndoHistory::step(std::deque<Entry>& from, std::deque<Entry>& to,
                                        Snapshot current, std::uint64_t charge) {
  if (max_entries_ == 0 || charge > byte_budget_) {
    clear();
    return nullptr;
  }
  // With nothing to step to, the history stays as it is and the caller's snapshot is not stored.
  if (from.empty()) return nullptr;
  Entry taken = std::move(from.back());
  from.pop_back();
  bytes_in_use_ -= taken.charge;
  add_bytes(charge);
  to.push_back({std::move(current), charge});
  evict();
  return std::move(taken.snapshot);
}

UndoHistory::Snapshot UndoHistory::undo(Snapshot current, std::uint64_t charge) {
  return step(undo_, redo_, std::move(current), charge);
}

UndoHistory::Snapshot UndoHistory::redo(Snapshot current, std::uint64_t charge) {
  return step(redo_, undo_, std::move(current), charge);
}

}  // namespace ludmark
