#pragma once
// The rules every part of the engine applies to a score: normalising a score that
// comes from outside, the strict validity check, the effective tempo, the loop-region
// rule, bend sampling, polyphony measures, and how a bend curve follows its note.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "brisquel/domain/score.h"

namespace brisquel {

struct ScoreNormalizeStats {
  std::uint64_t removed_invalid = 0;       // non-finite times, or end not after start
  std::uint64_t removed_out_of_range = 0;  // pitch above 127
  std::uint64_t velocities_fixed = 0;
  std::uint64_t overlaps_resolved = 0;
  friend bool operator==(const ScoreNormalizeStats&, const ScoreNormalizeStats&) = default;
};

struct PolyphonyStats {
  double poly_seconds = 0.0;
  double poly_ratio = 0.0;
  double sounding_seconds = 0.0;
  std::uint8_t max_span = 0;  // semitones
};

// Start and end in seconds.
struct LoopRegion {
  double start = 0.0;
  double end = 0.0;
};

// The most notes a clean score holds, and the latest time a clean note may end.
inline constexpr std::size_t kMaxScoreNotes = 100000;
inline constexpr double kMaxScoreSeconds = 3600.0;
inline constexpr std::uint64_t kInvalidNoteId = ~std::uint64_t{0};

SingleTrackScore score_new(std::vector<MidiNote> notes, double source_duration_s,
                           std::string transcription_version, std::string source_fingerprint);
// The tempo when present and within 20..300 BPM, else 120.
double effective_tempo(const SingleTrackScore& score);
bool loop_region_usable(const LoopRegion& region);
std::size_t note_count(const SingleTrackScore& score);
bool is_empty(const SingleTrackScore& score);
const MidiNote* find_note(const SingleTrackScore& score, std::uint64_t id);
MidiNote* find_note(SingleTrackScore& score, std::uint64_t id);

// Makes the note list consistent (valid times, pitches, velocities, ordered, no
// same-pitch overlaps, ids 0..n-1); bends are left as they are.
ScoreNormalizeStats normalize_score(SingleTrackScore& score);
bool is_clean_score(std::span<const MidiNote> notes);

// Why a score cannot be one the engine holds, the first of these limits it breaks:
// "The melody holds more than 100,000 notes.", "A note of the melody ends after
// 3600 seconds.", "A pitch bend of the melody lies outside its note." (a point not
// finite, before the previous one or the note's start, or after its end), "A pitch
// bend of the melody exceeds 2 semitones.", "The melody's tempo lies outside 20 to
// 300 BPM." and "A text of the melody contains a NUL character."; nothing when it
// keeps them all. The rest of a clean score (ids, order, velocities, same-pitch
// overlaps) is what normalize_score repairs.
std::optional<std::string_view> score_limit_violation(const SingleTrackScore& score);

double bend_value_at(const MidiNote& note, double t);
PolyphonyStats polyphony_stats(std::span<const MidiNote> notes, std::size_t min_pitches);
double longest_polyphonic_span(std::span<const MidiNote> notes);

// Sorts notes by start (total order), ties by pitch, keeping equal notes in order.
void sort_notes(std::vector<MidiNote>& notes);

// --- Bend curves -----------------------------------------------------------------

struct BendRepairStats {
  std::uint64_t points_removed = 0;
  std::uint64_t points_clamped = 0;
  std::uint64_t notes_centred = 0;
  friend bool operator==(const BendRepairStats&, const BendRepairStats&) = default;
};

// Shortest note kept by pruning, by profile (0 is the transcription road's).
double prune_min_length(std::uint8_t profile);

// Sets pitch and span and moves the curve with the note; `start <= end`.
void shift_note(MidiNote& note, std::uint8_t pitch, double start, double end);
// Sets the span and cuts the curve to it, keeping the value at a cut edge.
void trim_note(MidiNote& note, double start, double end);
BendRepairStats normalize_bends(std::vector<MidiNote>& notes, float range_semitones,
                                bool apply_channel_rule);
// Removes notes too short to be heard as notes (unless bent); answers how many.
std::uint64_t prune_notes(std::vector<MidiNote>& notes, double duration_limit,
                          std::uint8_t profile);

// --- One MIDI channel for every note ---------------------------------------------

// Start and end in seconds of a stretch where two or more pitches sound.
struct OverlapRange {
  double start = 0.0;
  double end = 0.0;
  friend bool operator==(const OverlapRange&, const OverlapRange&) = default;
};

// The stretches where notes of two or more pitches sound together; empty when no
// note is bent (nothing would need holding).
std::vector<OverlapRange> channel_overlap_ranges(std::span<const MidiNote> notes);
// The note's bend points with the curve held at 0 through every overlap range.
std::vector<PitchPoint> channel_bend_curve(const MidiNote& note,
                                           std::span<const OverlapRange> ranges);

// The names the editor shell calls these by.
inline std::vector<OverlapRange> overlap_intervals(std::span<const MidiNote> notes) {
  return channel_overlap_ranges(notes);
}
inline std::vector<PitchPoint> effective_bend(std::span<const OverlapRange> ranges,
                                              const MidiNote& note) {
  return channel_bend_curve(note, ranges);
}

}  // namespace brisquel
