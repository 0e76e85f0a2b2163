// Note edits. Every edit checks in one order (the sequence, the track, the same
// recording, the id, the range, overlaps, id allocation), builds every new note
// before it touches the list, and so leaves the sequence unchanged on any error.

#include <algorithm>
#include <limits>

#include "pitch/notes/sequence/note_builder.h"
#include "pitch/notes/sequence/note_sequence.h"

namespace pitch {

namespace {

using Unexpected = std::unexpected<NoteAnalysisError>;

// Never handed out: an edit stores the new id plus one in next_id, and one past this value would
// wrap to 0.
constexpr std::uint64_t kLastId = std::numeric_limits<std::uint64_t>::max();

Unexpected invalid(std::string_view text) {
  return Unexpected(NoteAnalysisError::invalid(text));
}

// The sequence and the track it is edited with.
std::expected<void, NoteAnalysisError> check_edit(const NoteSequence& sequence,
                                                  const PitchTrack& track) {
  // Comes first because the binary searches below rely on what it proves: notes in source order,
  // without overlap and with unique ids.
  if (auto valid = sequence.validate(); !valid) return valid;
  if (!track.validate()) return invalid("invalid source pitch track");
  // Rate and length are what tie a track to the sequence, so that a sample position means the same
  // moment in both.
  if (track.source_rate != sequence.rate || track.source_frames != sequence.source_frames) {
    return invalid("edit uses a different source pitch track");
  }
  return {};
}

// Half-open, so end may equal source_frames, while an empty or reversed range is refused.
bool range_inside(const NoteSequence& sequence, std::uint64_t start, std::uint64_t end) {
  return start < end && end <= sequence.source_frames;
}

// The id an insert or split hands out: next_id, unless it is 0 or the last one.
std::expected<std::uint64_t, NoteAnalysisError> allocate_id(std::uint64_t next_id) {
  if (next_id == 0 || next_id == kLastId) return Unexpected(NoteAnalysisError::exhausted());
  return next_id;
}

// Gives notes.size() when the id is absent, which callers must test before indexing. The search is
// linear because ids do not follow source order: the right half of a split gets a newer id than
// the notes after it.
std::size_t index_of(const std::vector<Note>& notes, NoteId id) {
  return static_cast<std::size_t>(
      std::find_if(notes.begin(), notes.end(), [&](const Note& n) { return n.id == id; }) -
      notes.begin());
}

// [first, last) of the notes that intersect `span` (half-open on both sides).
std::pair<std::size_t, std::size_t> intersecting(const std::vector<Note>& notes, SampleSpan span) {
  // Needs sorted, disjoint notes, so that starts and ends both rise. With notes 0-100, 100-200 and
  // 300-400 and a span of 100-300, the first note ends at 100 and is skipped, and the third starts
  // at 300 and is left out, which gives [1, 2).
  const auto first = std::partition_point(notes.begin(), notes.end(),
                                          [&](const Note& n) { return n.range.end <= span.start; });
  const auto last = std::partition_point(first, notes.end(),
                                         [&](const Note& n) { return n.range.start < span.end; });
  return {static_cast<std::size_t>(first - notes.begin()),
          static_cast<std::size_t>(last - notes.begin())};
}

// Notes that only touch give 0. Comparing before subtracting keeps the unsigned difference from
// wrapping.
std::uint64_t overlap_of(SampleSpan a, SampleSpan b) {
  const std::uint64_t start = std::max(a.start, b.start), end = std::min(a.end, b.end);
  return end > start ? end - start : 0;
}

}  // namespace

// Widens a selection so that it cuts no note. With notes 100-200 and 300-400, the selection
// 150-250 becomes 100-250. One pass is enough: a widened edge lies on the border of a note, and
// notes do not overlap, so it cannot reach into another one.
std::expected<SampleSpan, NoteAnalysisError> NoteSequence::expand_selection(
    SampleSpan selection) const {
  if (auto valid = validate(); !valid) return Unexpected(valid.error());
  if (!range_inside(*this, selection.start, selection.end)) {
    return invalid("note analysis selection is outside the source");
  }
  const auto [first, last] = intersecting(notes, selection);
  // Besides leaving a selection without notes as it is, this keeps last - 1 below from wrapping
  // when last is 0.
  if (first == last) return selection;
  return SampleSpan{std::min(selection.start, notes[first].range.start),
                    std::max(selection.end, notes[last - 1].range.end)};
}

// Swaps the notes that intersect the region for copies of the replacement's. The ids in the
// replacement are discarded: a copy takes over the id of an old note or gets a fresh one. Old
// notes go as a whole even if they reach past the region, so a region from expand_selection keeps
// its neighbours intact. An empty replacement just clears the region.
std::expected<void, NoteAnalysisError> NoteSequence::replace_region(
    SampleSpan region, const NoteSequence& replacement) {
  if (auto valid = validate(); !valid) return valid;
  if (auto valid = replacement.validate(); !valid) return valid;
  const bool fits =
      replacement.rate == rate && replacement.source_frames == source_frames &&
      std::all_of(replacement.notes.begin(), replacement.notes.end(), [&](const Note& n) {
        return n.range.start >= region.start && n.range.end <= region.end;
      });
  if (!fits) return invalid("replacement note region does not match existing analysis");
  if (!range_inside(*this, region.start, region.end)) {
    return invalid("note range must be inside the source");
  }

  const auto [first, last] = intersecting(notes, region);
  // An old id may pass to one copy only, since validate() rejects duplicates.
  std::vector<bool> used(last - first, false);
  std::vector<Note> copies = replacement.notes;
  // Counted on the side and stored at the end, so running out of ids halfway leaves next_id and
  // the notes as they were.
  std::uint64_t fresh = next_id;
  // Copies choose in source order, so an earlier copy can claim an id that a later one overlaps
  // more. If an old note 0-100 comes back as 0-40 and 40-100, the first copy keeps the id (overlap
  // 40, needed 20) and the second gets a fresh one.
  for (Note& copy : copies) {
    // An old note passes its id on when it overlaps the copy by at least half of
    // the shorter of the two (rounded up); of several, the largest overlap, the
    // later one on ties.
    std::optional<std::size_t> choice;
    std::uint64_t choice_overlap = 0;
    for (std::size_t k = first; k < last; ++k) {
      if (used[k - first]) continue;
      const std::uint64_t shorter = std::min(copy.range.length(), notes[k].range.length());
      const std::uint64_t overlap = overlap_of(copy.range, notes[k].range);
      // For a shorter length of 5 the overlap must reach 5 - 2 = 3, for 4 it must reach 2. Ranges
      // are never empty here, so the bound is at least 1 and a note that merely touches cannot
      // match.
      if (overlap < shorter - shorter / 2) continue;
      if (!choice || overlap >= choice_overlap) {
        choice = k;
        choice_overlap = overlap;
      }
    }
    if (choice) {
      used[*choice - first] = true;
      copy.id = notes[*choice].id;
    } else {
      auto id = allocate_id(fresh);
      if (!id) return Unexpected(id.error());
      copy.id = NoteId{*id};
      fresh = *id + 1;
    }
  }
  // The gap left by the erase is the right place for the copies: they lie inside the region and
  // the remaining notes outside it, so source order holds without sorting.
  const auto at = notes.erase(notes.begin() + static_cast<std::ptrdiff_t>(first),
                              notes.begin() + static_cast<std::ptrdiff_t>(last));
  notes.insert(at, std::make_move_iterator(copies.begin()), std::make_move_iterator(copies.end()));
  next_id = fresh;
  return {};
}

// With a center given, the range may hold no voiced frame at all; without one, build_note needs at
// least one.
std::expected<NoteId, NoteAnalysisError> NoteSequence::insert_note(const PitchTrack& track,
                                                                   std::uint64_t start,
                                                                   std::uint64_t end,
                                                                   std::optional<PitchHz> center) {
  if (auto ok = check_edit(*this, track); !ok) return Unexpected(ok.error());
  if (!range_inside(*this, start, end)) return invalid("note range must be inside the source");
  // The first note that starts at or after the new one. As notes are disjoint, only this note and
  // the one before it can collide with the range, and touching either is allowed.
  const std::size_t index = static_cast<std::size_t>(
      std::partition_point(notes.begin(), notes.end(),
                           [&](const Note& n) { return n.range.start < start; }) -
      notes.begin());
  if ((index > 0 && notes[index - 1].range.end > start) ||
      (index < notes.size() && notes[index].range.start < end)) {
    return Unexpected(NoteAnalysisError::overlap());
  }
  auto id = allocate_id(next_id);
  if (!id) return Unexpected(id.error());
  auto note = build_note(track, NoteId{*id}, start, end, center);
  if (!note) return Unexpected(note.error());
  // The note is complete by now, and next_id moves only after it is in the list, so a failed
  // insert uses up no id.
  notes.insert(notes.begin() + static_cast<std::ptrdiff_t>(index), std::move(*note));
  next_id = *id + 1;
  return NoteId{*id};
}

// Takes no track because no note is rebuilt. next_id stays put, so the removed id is not handed
// out again.
std::expected<void, NoteAnalysisError> NoteSequence::remove_note(NoteId id) {
  const std::size_t k = index_of(notes, id);
  if (k == notes.size()) return Unexpected(NoteAnalysisError::missing());
  notes.erase(notes.begin() + static_cast<std::ptrdiff_t>(k));
  return {};
}

// The left half keeps the id and the right half, which begins at the split point, gets a new one.
// Both centers are measured again, so a manually chosen center is lost and each half needs a
// voiced frame of its own.
std::expected<NoteId, NoteAnalysisError> NoteSequence::split_note(const PitchTrack& track,
                                                                  NoteId id, std::uint64_t at) {
  if (auto ok = check_edit(*this, track); !ok) return Unexpected(ok.error());
  const std::size_t k = index_of(notes, id);
  if (k == notes.size()) return Unexpected(NoteAnalysisError::missing());
  const SampleSpan range = notes[k].range;
  // Strict at both ends, otherwise one half would be empty.
  if (!(at > range.start && at < range.end)) return invalid("split point must be inside the note");
  auto right_id = allocate_id(next_id);
  if (!right_id) return Unexpected(right_id.error());
  auto left = build_note(track, id, range.start, at, std::nullopt);
  if (!left) return Unexpected(left.error());
  auto right = build_note(track, NoteId{*right_id}, at, range.end, std::nullopt);
  if (!right) return Unexpected(right.error());
  // Both halves exist before the old note is overwritten, so an error in either leaves it whole.
  notes[k] = std::move(*left);
  notes.insert(notes.begin() + static_cast<std::ptrdiff_t>(k + 1), std::move(*right));
  next_id = *right_id + 1;
  return NoteId{*right_id};
}

// The merged note keeps the first id, the second id disappears, and any gap between the two
// becomes part of the note. Its outer edges do not move, so no overlap check is needed.
std::expected<void, NoteAnalysisError> NoteSequence::merge_notes(const PitchTrack& track,
                                                                 NoteId first, NoteId second) {
  if (auto ok = check_edit(*this, track); !ok) return ok;
  const std::size_t k = index_of(notes, first);
  if (k == notes.size()) return Unexpected(NoteAnalysisError::missing());
  // Also the answer when the second id does not exist or the two are given in reverse order.
  if (k + 1 >= notes.size() || notes[k + 1].id != second) {
    return invalid("merge requires consecutive notes in source order");
  }
  auto merged =
      build_note(track, first, notes[k].range.start, notes[k + 1].range.end, std::nullopt);
  if (!merged) return Unexpected(merged.error());
  notes[k] = std::move(*merged);
  notes.erase(notes.begin() + static_cast<std::ptrdiff_t>(k + 1));
  return {};
}

// The note may move as well as stretch, but only between its neighbours: if they end at 100 and
// start at 500, any non-empty range within 100-500 will do. The id stays, while center, curve and
// expression are measured anew.
std::expected<void, NoteAnalysisError> NoteSequence::resize_note(const PitchTrack& track, NoteId id,
                                                                 std::uint64_t start,
                                                                 std::uint64_t end) {
  if (auto ok = check_edit(*this, track); !ok) return ok;
  const std::size_t k = index_of(notes, id);
  if (k == notes.size()) return Unexpected(NoteAnalysisError::missing());
  if (!range_inside(*this, start, end)) return invalid("note range must be inside the source");
  if ((k > 0 && notes[k - 1].range.end > start) ||
      (k + 1 < notes.size() && notes[k + 1].range.start < end)) {
    return Unexpected(NoteAnalysisError::overlap());
  }
  auto rebuilt = build_note(track, id, start, end, std::nullopt);
  if (!rebuilt) return Unexpected(rebuilt.error());
  notes[k] = std::move(*rebuilt);
  return {};
}

}  // namespace pitch
