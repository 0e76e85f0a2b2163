/*
 * Edits notes in time, pitch and position, and snaps them to a tempo grid. The single-note edits
 * return a changed copy and leave their argument alone, so an edit that has no effect hands back
 * an equal note. Times are unsigned milliseconds and go through saturating arithmetic, while
 * strings and frets come from the tuning passed in. quantize_notes ties the rest together: it
 * takes its step from grid_step_ms, snaps with snap_to_grid, re-sorts, then trims overlaps on each
 * string.
 */
#include "grumbolt/domain/note/note_edits.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/saturate.h"
#include "base/tempo_range.h"

namespace grumbolt {
namespace {

// time + delta within 0..u64 max.
std::uint64_t offset_time(std::uint64_t time, std::int64_t delta) noexcept {
  if (delta >= 0) return base::saturating_add(time, static_cast<std::uint64_t>(delta));
  // -(delta + 1) + 1 avoids negating the most negative value.
  const std::uint64_t back = static_cast<std::uint64_t>(-(delta + 1)) + 1;
  return base::saturating_sub(time, back);
}

// string + delta clamped to 0..last.
std::size_t offset_string(std::size_t string, std::int32_t delta, std::size_t last) noexcept {
  std::size_t moved;
  if (delta >= 0) {
    const auto up = static_cast<std::size_t>(delta);
    // Comparing with the room left, instead of adding first, keeps the sum from wrapping; string
    // >= last is tested first so that last - string cannot wrap either.
    moved = string >= last || up >= last - string ? last : string + up;
  } else {
    // Widened before negation because the most negative 32-bit value has no positive counterpart.
    const auto down = static_cast<std::size_t>(-(std::int64_t{delta}));
    moved = string > down ? string - down : 0;
  }
  // Matters on the way down: string 9 with delta -1 and last 3 gives 8, which still has to come
  // back to 3.
  return std::min(moved, last);
}

}  // namespace

// Compares start, then string, pitch and id, so notes tie only when all four agree; sort_notes
// then keeps their input order.
bool note_order(const EditorNote& a, const EditorNote& b) noexcept {
  if (a.startMs != b.startMs) return a.startMs < b.startMs;
  if (a.string != b.string) return a.string < b.string;
  if (a.pitch != b.pitch) return a.pitch < b.pitch;
  // std::string compares its chars as unsigned bytes, a prefix first.
  return a.id < b.id;
}

void sort_notes(std::vector<EditorNote>& notes) {
  std::stable_sort(notes.begin(), notes.end(), note_order);
}

// The counter holds the last number handed out: 4 becomes 5 and yields "note-5".
std::string format_next_counter(std::uint64_t& counter) {
  ++counter;
  return "note-" + std::to_string(counter);
}

EditorNote move_note_in_time(const EditorNote& note, std::int64_t delta_ms,
                             std::uint64_t limit_ms) {
  // The length survives the move, except that a short or reversed note grows to the minimum.
  const std::uint64_t length =
      std::max(base::saturating_sub(note.endMs, note.startMs), kMinEditedNoteMs);
  // Latest start that keeps the whole note before the limit: length 500 and limit 10000 give 9500.
  // A note longer than the limit starts at 0 and runs past it.
  const std::uint64_t latest = base::saturating_sub(limit_ms, length);
  EditorNote out = note;
  out.startMs = std::min(offset_time(note.startMs, delta_ms), latest);
  out.endMs = base::saturating_add(out.startMs, length);
  return out;
}

EditorNote set_note_fret(const EditorNote& note, std::uint8_t fret, Tuning tuning) {
  EditorNote out = note;
  // The string is clamped first, since the pitch below is worked out from the final string and
  // fret.
  out.string = std::min(note.string, tuning.last_string());
  out.fret = std::min(fret, kMaxFret);
  out.pitch = tuning.fret_pitch(out.string, out.fret);
  return out;
}

EditorNote transpose_note(const EditorNote& note, std::int32_t semitones, Tuning tuning) {
  const auto [low, high] = tuning.pitch_range();
  // The sum is taken in 64 bits so that a huge semitone count clamps to the range instead of
  // overflowing.
  const auto target = static_cast<std::int32_t>(
      std::clamp<std::int64_t>(std::int64_t{note.pitch} + semitones, low, high));
  if (target == note.pitch) return note;
  // Stays on the current string when the target is within its frets, otherwise moves to the string
  // that needs the lowest fret.
  const FretPosition position = tuning.position_for_pitch(target, true, note.string);
  EditorNote out = note;
  out.string = position.string;
  out.fret = position.fret;
  out.pitch = target;
  return out;
}

EditorNote shift_note_string(const EditorNote& note, std::int32_t delta, Tuning tuning) {
  // Keeps the fret and lets the pitch follow: in standard tuning, fret 5 on string 0 is 48, and
  // one string on it is 43.
  const std::size_t string = offset_string(note.string, delta, tuning.last_string());
  if (string == note.string) return note;
  EditorNote out = note;
  out.string = string;
  out.pitch = tuning.fret_pitch(string, note.fret);
  return out;
}

EditorNote cycle_note_position(const EditorNote& note, std::int32_t direction, Tuning tuning) {
  // The pitch stays as it is; only string and fret change. Candidates come in ascending string
  // order, which the searches below depend on.
  const std::vector<FretPosition> candidates = tuning.candidate_positions(note.pitch);
  if (candidates.size() < 2) return note;
  const FretPosition* chosen = nullptr;
  if (direction == 0) {
    const auto here = std::find_if(candidates.begin(), candidates.end(),
                                   [&](const FretPosition& c) { return c.string == note.string; });
    if (here == candidates.end()) {
      chosen = &candidates[1];
    } else {
      // Direction 0 steps to the next candidate and wraps from the last to the first.
      const auto next = std::next(here);
      chosen = next == candidates.end() ? &candidates.front() : &*next;
    }
  } else if (direction < 0) {
    // No break here: the last match in ascending order is the nearest lower string index.
    for (const FretPosition& c : candidates) {
      if (c.string < note.string) chosen = &c;
    }
  } else {
    // Going up, the first match is the nearest, so the loop stops there.
    for (const FretPosition& c : candidates) {
      if (c.string > note.string) {
        chosen = &c;
        break;
      }
    }
  }
  if (chosen == nullptr) return note;
  EditorNote out = note;
  out.string = chosen->string;
  out.fret = chosen->fret;
  return out;
}

std::uint64_t snap_to_grid(std::uint64_t time_ms, double step_ms) noexcept {
  // Written as a negated test so that a NaN step is caught along with zero and negative ones.
  if (!(step_ms > 0.0) || !std::isfinite(step_ms)) return time_ms;
  // With a step of 125, time 310 is 2.48 steps, rounds to 2 and lands on 250.
  const double snapped = std::round(static_cast<double>(time_ms) / step_ms) * step_ms;
  // Negative results become 0, those beyond the u64 range saturate.
  return base::saturating_round<std::uint64_t>(snapped);
}

GridStep grid_step_ms(BassGrid grid, bool tempo_known, float tempo_bpm) noexcept {
  double tempo = base::kDefaultTempoBpm;
  if (tempo_known && std::isfinite(tempo_bpm) && tempo_bpm > 0.0f) {
    tempo = base::kScoreTempoRange.clamp(static_cast<double>(tempo_bpm));
  }
  double divisions = 16.0;
  switch (grid) {
    case BassGrid::Quarter:
      divisions = 4.0;
      break;
    case BassGrid::Eighth:
      divisions = 8.0;
      break;
    case BassGrid::Sixteenth:
      divisions = 16.0;
      break;
    case BassGrid::ThirtySecond:
      divisions = 32.0;
      break;
  }
  // A beat is 60000 / tempo and four beats are shared among the divisions: tempo 120 with
  // sixteenths gives 500 * 4 / 16 = 125 ms. The step never drops below 10 ms.
  return {std::max(60000.0 / tempo * 4.0 / divisions, 10.0), tempo};
}

std::vector<EditorNote> quantize_notes(std::span<const EditorNote> notes, BassGrid grid,
                                       bool tempo_known, float tempo_bpm,
                                       const std::set<std::string>& selection,
                                       std::uint64_t limit_ms) {
  const double step = grid_step_ms(grid, tempo_known, tempo_bpm).step_ms;
  const std::uint64_t min_length =
      std::max(base::saturating_round<std::uint64_t>(step), kMinEditedNoteMs);
  const std::uint64_t latest_start = base::saturating_sub(limit_ms, kMinEditedNoteMs);

  std::vector<EditorNote> out(notes.begin(), notes.end());
  for (EditorNote& note : out) {
    // An empty selection means all notes. Notes skipped here are still sorted and can still be
    // shortened by the overlap trim.
    if (!selection.empty() && !selection.contains(note.id)) continue;
    const std::uint64_t start = std::min(snap_to_grid(note.startMs, step), latest_start);
    // Measured before the fields are overwritten, so the length is snapped on its own and not from
    // the snapped start.
    const std::uint64_t length = note.endMs > note.startMs ? note.endMs - note.startMs : 1;
    const std::uint64_t snapped_length = std::max(snap_to_grid(length, step), min_length);
    std::uint64_t end =
        std::min(limit_ms, base::saturating_add(start, std::max(snapped_length, kMinEditedNoteMs)));
    // The limit may have cut the note too short; the minimum length wins over the limit.
    end = std::max(end, base::saturating_add(start, kMinEditedNoteMs));
    note.startMs = start;
    note.endMs = end;
  }
  // Snapping can change the order of notes, and the backward walk below needs them sorted by
  // start.
  sort_notes(out);

  // Overlap trim: a note runs at most into the first later-starting note on its string
  // (notes starting together are passed over). Walking backwards, each string remembers
  // the nearest later note's start and the answer that note had, which is the answer
  // for an earlier note starting at the same time.
  struct Later {
    std::size_t string;
    std::uint64_t start;
    std::optional<std::uint64_t> next_start;  // first later start greater than `start`
  };
  std::vector<Later> later;
  for (std::size_t i = out.size(); i-- > 0;) {
    EditorNote& note = out[i];
    auto it = std::find_if(later.begin(), later.end(),
                           [&](const Later& l) { return l.string == note.string; });
    std::optional<std::uint64_t> next;
    // With starts 0, 500, 500 on one string, the middle note passes over its twin and finds no
    // later start, while the first note gets 500.
    if (it != later.end()) next = it->start > note.startMs ? it->start : it->next_start;
    if (next && *next < note.endMs) {
      // The minimum length also wins over the trim, so very close notes may still overlap.
      note.endMs = std::max(*next, base::saturating_add(note.startMs, kMinEditedNoteMs));
    }
    if (it == later.end()) {
      later.push_back({note.string, note.startMs, next});
    } else {
      *it = {note.string, note.startMs, next};
    }
  }
  return out;
}

}  // namespace grumbolt
