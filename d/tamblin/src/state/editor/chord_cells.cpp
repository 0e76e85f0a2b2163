/*
 * Turns a session's chord timeline into named, non-overlapping time cells and marks the one under
 * the playhead. build_chord_cells does the full work; ChordCellCache::refresh calls it only when
 * its key changes and otherwise just moves the current mark. The mark's search relies on the
 * builder's ordering by start.
 */
#include "state/editor/chord_cells.h"

#include <algorithm>
#include <cmath>

#include "tamblin/harmony_notation.h"

namespace tamblin::editor {
namespace {

// Seconds to whole milliseconds, nothing when not finite; negative times are 0.
std::optional<std::uint64_t> ms_of(float seconds) {
  if (!std::isfinite(seconds)) return std::nullopt;
  const double ms = std::round(std::max(0.0, static_cast<double>(seconds) * 1000.0));
  // Casting a double too large for 64 bits is undefined, so values from 1.8e19 up are capped just
  // below that limit.
  return ms >= 1.8e19 ? std::uint64_t{18'000'000'000'000'000'000u} : static_cast<std::uint64_t>(ms);
}

}  // namespace

std::vector<ChordCell> build_chord_cells(const PracticeSession& session, ChordDisplay notation) {
  std::vector<ChordCell> cells;
  if (!session.chordTimeline) return cells;
  const std::uint64_t length = std::max<std::uint64_t>(session.duration_ms(), 1);
  const int semitones = rounded_semitones(session.pitchShift);
  std::optional<harmony::SpellingKey> spelling;
  if (session.keySignature) spelling = key_spelling(*session.keySignature, semitones);

  struct Start {
    const ChordTimelineEvent* event;
    std::uint64_t ms;
  };
  std::vector<Start> starts;
  for (const ChordTimelineEvent& e : *session.chordTimeline) {
    if (e.is_no_chord()) continue;
    if (const auto ms = ms_of(e.timestamp)) starts.push_back({&e, *ms});
  }
  // Chords with the same start keep their timeline order. The earlier one then ends where it
  // starts and is dropped below, so the last of them gets the cell.
  std::stable_sort(starts.begin(), starts.end(),
                   [](const Start& a, const Start& b) { return a.ms < b.ms; });
  for (std::size_t i = 0; i < starts.size(); ++i) {
    const ChordTimelineEvent& e = *starts[i].event;
    // A chord's own end can only shorten its cell: with a start of 1000, the next chord at 2500
    // and an own end of 1800, the cell is 1000 to 1800 and a gap follows.
    std::uint64_t end = i + 1 < starts.size() ? starts[i + 1].ms : length;
    if (e.endTimestamp) {
      if (const auto own = ms_of(*e.endTimestamp)) end = std::min(end, *own);
    }
    end = std::min(end, length);
    if (end <= starts[i].ms) continue;
    std::string name = notation == ChordDisplay::Degree
                           ? chord_degree_label(e, session.keySignature)
                           : std::string{};
    // An empty label falls through: degree, then absolute spelling, then the name stored in the
    // event.
    if (name.empty()) name = chord_absolute_label(e, semitones, spelling);
    if (name.empty()) name = e.chordName;
    cells.push_back({std::move(name), starts[i].ms, end, false});
  }
  return cells;
}

std::span<const ChordCell> ChordCellCache::refresh(const PracticeSession& session,
                                                   ChordDisplay notation,
                                                   std::uint64_t playhead_ms) {
  // The timeline is compared by address, not by content, so a changed timeline is noticed only
  // when it is a new object.
  const Key key{session.chordTimeline.get(), session.duration_ms(),
                rounded_semitones(session.pitchShift), session.keySignature, notation};
  if (!key_ || !(*key_ == key)) {
    cells_ = build_chord_cells(session, notation);
    timeline_ = session.chordTimeline;
    key_ = key;
    // The old index may lie past the end of the rebuilt list, so it must go before the mark is
    // cleared below.
    current_.reset();
    ++builds_;
  }
  if (current_) cells_[*current_].current = false;
  current_.reset();
  // The first cell that ends after the playhead is the only one that can hold it.
  const auto it = std::upper_bound(
      cells_.begin(), cells_.end(), playhead_ms,
      [](std::uint64_t at, const ChordCell& cell) { return at < cell.end_ms; });
  // The start check handles gaps: with cells 0 to 1000 and 1500 to 2000, a playhead at 1200 finds
  // the second cell, which has not started, and none is marked.
  if (it != cells_.end() && it->start_ms <= playhead_ms) {
    it->current = true;
    current_ = static_cast<std::size_t>(it - cells_.begin());
  }
  return cells_;
}

}  // namespace tamblin::editor
