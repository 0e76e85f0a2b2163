/*
 * Edits a drum score in place and keeps the snapshots that undo and redo step through. An edit
 * picks its hits by id, by bar or by adding new ones, and its return value tells the caller what
 * changed. Edits that add, remove, move or re-piece hits end in normalize(), while velocity and
 * articulation changes leave the order and timing alone. No edit records history itself: the
 * caller must copy the score before the edit and hand that copy to ScoreHistory::record.
 */
#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "base/saturate.h"
#include "zephyne/domain/edit.h"

namespace zephyne {
namespace {

using onset::DrumPiece;
using onset::DrumScore;
using onset::DrumScoreEvent;

// Holds views, not copies, of the selected ids, so the selection's strings must outlive the set.
// It is built once per edit, which spares a scan of the selection for each hit.
class IdSet {
 public:
  explicit IdSet(Selection selection) : ids_(selection.begin(), selection.end()) {}
  bool empty() const noexcept { return ids_.empty(); }
  bool holds(const DrumScoreEvent& e) const { return ids_.contains(e.id); }

 private:
  std::unordered_set<std::string_view> ids_;
};

// Keeps a hit audible, since MIDI reads a note-on at velocity 0 as a note-off: 0 becomes 1, 200
// becomes 127.
std::uint8_t midi_velocity(std::uint8_t velocity) {
  return std::clamp<std::uint8_t>(velocity, 1, 127);
}

// Applies `change` (which says whether it changed the hit) to every selected hit.
template <class Change>
bool change_selected(DrumScore& score, Selection selection, Change change) {
  const IdSet ids(selection);
  bool changed = false;
  for (DrumScoreEvent& e : score.events) {
    // The loop goes on after the first change, because every selected hit must be edited, not just
    // reported.
    if (ids.holds(e) && change(e)) changed = true;
  }
  return changed;
}

// A piece missing from the staff order gives kStaffOrder.size(), one past the last row; callers
// must clamp before indexing.
std::size_t staff_row(DrumPiece piece) {
  const auto& order = onset::kStaffOrder;
  return static_cast<std::size_t>(std::find(order.begin(), order.end(), piece) - order.begin());
}

}  // namespace

// The id is not checked against the score. Edits select by id, so two hits sharing one would be
// changed together.
std::string add_hit(DrumScore& score, std::string id, std::uint64_t timestamp_ms, DrumPiece piece,
                    onset::Articulation articulation, std::uint8_t velocity,
                    std::uint64_t duration_ms) {
  DrumScoreEvent e;
  e.id = id;
  e.timestampMs = timestamp_ms;
  // A shorter hit is lengthened, so a duration of 10 is stored as 40.
  e.durationMs = std::max<std::uint64_t>(duration_ms, 40);
  e.piece = piece;
  e.articulation = articulation;
  e.velocity = midi_velocity(velocity);
  e.confidence = 1.0f;
  e.source = onset::HitSource::manual;
  score.events.push_back(std::move(e));
  score.normalize();
  return id;
}

std::size_t delete_hits(DrumScore& score, Selection selection) {
  const IdSet ids(selection);
  const std::size_t removed =
      std::erase_if(score.events, [&](const DrumScoreEvent& e) { return ids.holds(e); });
  score.normalize();
  return removed;
}

std::size_t clear_bar(DrumScore& score, std::uint64_t bar) {
  // At least 1 ms, so the range below is never empty; fmax also replaces a NaN bar length with 1.
  const double length = std::fmax(score.bar_ms(), 1.0);
  const double from = static_cast<double>(bar) * length;
  const double to = (static_cast<double>(bar) + 1.0) * length;
  const std::size_t removed = std::erase_if(score.events, [&](const DrumScoreEvent& e) {
    const double t = static_cast<double>(e.timestampMs);
    // Half-open, so a hit on a barline belongs to the bar it starts. With 2000 ms bars, bar 1
    // loses the hits from 2000 to 3999; an earlier hit that rings into it stays.
    return from <= t && t < to;
  });
  score.normalize();
  return removed;
}

std::vector<std::string> duplicate_hits(DrumScore& score, Selection selection,
                                        std::uint64_t offset_ms, std::string_view prefix) {
  const IdSet ids(selection);
  // Collected apart first: appending to score.events inside the loop could reallocate it under
  // `source` and would make the loop visit its own copies.
  std::vector<DrumScoreEvent> copies;
  for (std::size_t n = 0; n < score.events.size(); ++n) {
    const DrumScoreEvent& source = score.events[n];
    if (!ids.holds(source)) continue;
    DrumScoreEvent copy = source;
    // The index is the source's place before the copies are added, so ids differ within one call:
    // prefix "dup" and hit 3 give "dup-3". A later call needs another prefix to stay distinct.
    copy.id = std::string(prefix) + "-" + std::to_string(n);
    copy.timestampMs = base::saturating_add(source.timestampMs, offset_ms);
    copy.source = onset::HitSource::manual;
    copy.confidence = 1.0f;
    copies.push_back(std::move(copy));
  }
  std::vector<std::string> added;
  added.reserve(copies.size());
  for (DrumScoreEvent& copy : copies) {
    added.push_back(copy.id);
    score.events.push_back(std::move(copy));
  }
  if (!added.empty()) score.normalize();
  return added;
}

bool set_piece(DrumScore& score, Selection selection, DrumPiece piece) {
  const bool changed = change_selected(score, selection, [&](DrumScoreEvent& e) {
    if (e.piece == piece) return false;
    e.piece = piece;
    return true;
  });
  if (changed) score.normalize();
  return changed;
}

bool shift_piece(DrumScore& score, Selection selection, std::int32_t rows) {
  if (rows == 0) return false;
  const std::int64_t last = static_cast<std::int64_t>(onset::kStaffOrder.size()) - 1;
  const bool changed = change_selected(score, selection, [&](DrumScoreEvent& e) {
    // Positive rows move towards the front of the staff order: row 4 shifted by 1 lands on row 3.
    // Working in 64 bits keeps the subtraction from overflowing, and hits at either end stay
    // there.
    const std::int64_t row =
        std::clamp<std::int64_t>(static_cast<std::int64_t>(staff_row(e.piece)) - rows, 0, last);
    const DrumPiece moved = onset::kStaffOrder[static_cast<std::size_t>(row)];
    if (moved == e.piece) return false;
    e.piece = moved;
    return true;
  });
  if (changed) score.normalize();
  return changed;
}

bool nudge_hits(DrumScore& score, Selection selection, std::int64_t delta_ms) {
  if (delta_ms == 0) return false;
  // The magnitude as unsigned, so that the most negative delta stays exact.
  const std::uint64_t magnitude = delta_ms < 0 ? 0 - static_cast<std::uint64_t>(delta_ms)
                                               : static_cast<std::uint64_t>(delta_ms);
  const bool changed = change_selected(score, selection, [&](DrumScoreEvent& e) {
    // Saturates rather than wraps: a hit at 30 ms nudged by -50 stops at 0. Selected hits that
    // reach the limit lose their spacing.
    const std::uint64_t moved = delta_ms < 0 ? base::saturating_sub(e.timestampMs, magnitude)
                                             : base::saturating_add(e.timestampMs, magnitude);
    if (moved == e.timestampMs) return false;
    e.timestampMs = moved;
    return true;
  });
  if (changed) score.normalize();
  return changed;
}

bool set_velocity(DrumScore& score, Selection selection, std::uint8_t velocity) {
  const std::uint8_t v = midi_velocity(velocity);
  return change_selected(score, selection, [&](DrumScoreEvent& e) {
    if (e.velocity == v) return false;
    e.velocity = v;
    return true;
  });
}

bool set_articulation(DrumScore& score, Selection selection, onset::Articulation articulation) {
  return change_selected(score, selection, [&](DrumScoreEvent& e) {
    if (e.articulation == articulation) return false;
    e.articulation = articulation;
    // Moves the velocity only if it does not suit the new articulation: an accent at 107 jumps to
    // 118, one at 108 stays. A hit that already has the articulation returned above, so its
    // velocity is kept.
    if (articulation == onset::Articulation::accent && e.velocity <= 107) e.velocity = 118;
    if (articulation == onset::Articulation::ghost && e.velocity > 58) e.velocity = 44;
    return true;
  });
}

void ScoreHistory::record(Snapshot before) {
  while (undo_.size() >= kMaxUndo) undo_.pop_front();
  undo_.push_back(std::move(before));
  // A new edit starts another branch, so the undone states no longer follow from the score.
  redo_.clear();
}

ScoreHistory::Snapshot ScoreHistory::undo(const DrumScore& current) {
  if (undo_.empty()) return std::nullopt;
  Snapshot top = std::move(undo_.back());
  undo_.pop_back();
  // An empty snapshot is used up without a redo entry, and the caller keeps its current score.
  if (!top) return std::nullopt;
  redo_.push_back(current);
  return top;
}

ScoreHistory::Snapshot ScoreHistory::redo(const DrumScore& current) {
  if (redo_.empty()) return std::nullopt;
  Snapshot top = std::move(redo_.back());
  redo_.pop_back();
  if (!top) return std::nullopt;
  // No limit check is needed here, as the entry just taken from redo_ makes up for this one.
  undo_.push_back(current);
  return top;
}

}  // namespace zephyne
