#pragma once
// Pure editing operations on bass notes: each returns a new note or list and leaves its
// input alone, so the editor can record the previous state before it swaps the result
// in. Pitch, string and fret keep agreeing on the tuning after every change. Times are
// milliseconds; sums saturate, differences clamp at 0.

#include <cstdint>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "grumbolt/domain/note/editor_note.h"
#include "grumbolt/domain/tuning/tuning.h"

namespace grumbolt {

// Grid divisions of a 4/4 bar: 4, 8, 16, 32.
enum class BassGrid : std::uint8_t { Quarter = 0, Eighth = 1, Sixteenth = 2, ThirtySecond = 3 };

// The shortest note an edit leaves behind.
inline constexpr std::uint64_t kMinEditedNoteMs = 25;

// The total order of note lists: start, then string, then pitch, then id byte by byte.
bool note_order(const EditorNote& a, const EditorNote& b) noexcept;
// Stable sort in note_order.
void sort_notes(std::vector<EditorNote>& notes);

// Increments the counter first, then names the new note: "note-1" for the first.
std::string format_next_counter(std::uint64_t& counter);

// Shifts by delta_ms keeping the length (at least 25 ms) and the note inside 0..limit_ms.
EditorNote move_note_in_time(const EditorNote& note, std::int64_t delta_ms, std::uint64_t limit_ms);
// The given fret (at most 24) on the note's own string (at most the last).
EditorNote set_note_fret(const EditorNote& note, std::uint8_t fret, Tuning tuning);
// The pitch moved by `semitones` within the tuning's range; stays on its string while
// that string reaches the new pitch.
EditorNote transpose_note(const EditorNote& note, std::int32_t semitones, Tuning tuning);
// Another string (clamped to the tuning) at the same fret; the pitch follows.
EditorNote shift_note_string(const EditorNote& note, std::int32_t delta, Tuning tuning);
// The same pitch at another position: direction 0 the next one (wrapping), < 0 the
// nearest higher-sounding string, > 0 the nearest lower-sounding string.
EditorNote cycle_note_position(const EditorNote& note, std::int32_t direction, Tuning tuning);

// time_ms rounded to the nearest multiple of step_ms; unchanged when step_ms is not a
// positive finite number.
std::uint64_t snap_to_grid(std::uint64_t time_ms, double step_ms) noexcept;

struct GridStep {
  double step_ms = 0.0;    // at least 10 ms
  double tempo_bpm = 0.0;  // the tempo the step was computed from
};
// One grid step at the tempo (clamped to 20..300, 120 when unknown or not a positive
// finite number): a Sixteenth at 120 BPM is 125 ms.
GridStep grid_step_ms(BassGrid grid, bool tempo_known, float tempo_bpm) noexcept;

// Snaps start and length of the selected notes (every note when the selection is empty)
// to the grid, keeps them within limit_ms and at least 25 ms long, sorts the list and
// trims a note that runs into the next later-starting note on its string.
std::vector<EditorNote> quantize_notes(std::span<const EditorNote> notes, BassGrid grid,
                                       bool tempo_known, float tempo_bpm,
                                       const std::set<std::string>& selection,
                                       std::uint64_t limit_ms);

}  // namespace grumbolt
