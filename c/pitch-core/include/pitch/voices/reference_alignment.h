#pragma once
// The reference guide's records: how a clip's recorded melody was aligned to a
// reference melody (AlignmentConfig), the evidence per recorded note
// (ReferenceMatch of MelodyObservations) kept as a SavedAlignment, and the checks a
// saved alignment passes before a document keeps it. [any thread]

#include <cstdint>
#include <expected>
#include <optional>
#include <set>
#include <string_view>
#include <vector>

#include "pitch/contour/pitch_hz.h"
#include "pitch/notes/sequence/note_sequence.h"
#include "pitch/voices/alignment_error.h"

namespace pitch {

enum class AlignmentMode : std::uint8_t { PitchOnly, PitchAndDuration };
// Keep the recording's octave (a match must then say by how many octaves the
// reference lies apart), or take the reference's exact octave.
enum class OctavePolicy : std::uint8_t { PreserveRecording, ExactReference };

struct AlignmentConfig {
  AlignmentMode mode = AlignmentMode::PitchOnly;
  OctavePolicy octaves = OctavePolicy::PreserveRecording;
  float pitch_strength = 1.0f;          // 0..=1
  float timing_strength = 1.0f;         // 0..=1
  float minimum_confidence = 0.55f;     // 0..=1: below it a pairing is only low-confidence
  std::uint32_t band_notes = 48;        // 1..=512: DTW band width in notes
  std::uint64_t max_cells = 4'000'000;  // 1..=16,000,000 DTW lattice cells

  // The ranges above (NaN failing): Invalid "strength or confidence outside 0..=1, or
  // invalid DTW limits".
  std::expected<void, AlignmentError> validate() const;

  friend bool operator==(const AlignmentConfig&, const AlignmentConfig&) = default;
};

// One observed note of the recording or of the reference, on its side's clock.
struct MelodyObservation {
  std::uint64_t id = 0;  // nonzero, unique on its side
  SampleSpan span;       // non-empty, within its side
  PitchHz pitch;
  float confidence = 0.0f;  // 0..=1

  friend bool operator==(const MelodyObservation&, const MelodyObservation&) = default;
};

enum class MatchStatus : std::uint8_t { Matched, LowConfidence, Unmatched, Manual, ManualSkip };

// The evidence for one recording note.
struct ReferenceMatch {
  MelodyObservation recording;
  std::optional<MelodyObservation> reference;  // its partner, if any
  MatchStatus status = MatchStatus::Unmatched;
  std::optional<float> confidence;
  // How many octaves the recording lies above the reference.
  std::optional<std::int16_t> octave_shift;

  // Status, confidence and octave shift agree with one another and with the
  // observations: with a reference, the octave shift is the rounded octave distance
  // of the two pitches and the match is "manual" without a confidence, or
  // "matched" exactly when its confidence (0..=1) is above 0 and at least the
  // minimum, "low-confidence" otherwise; without one it is "unmatched" or
  // "manual-skip" and carries neither confidence nor octave shift.
  bool evidence_consistent(float minimum_confidence) const;

  friend bool operator==(const ReferenceMatch&, const ReferenceMatch&) = default;
};

struct SavedAlignment {
  std::uint32_t source_rate = 0;        // Hz of the recording side, not 0
  std::uint64_t source_frames = 0;      // length of the recording side
  std::uint32_t reference_rate = 0;     // Hz of the reference side, not 0
  std::uint64_t reference_frames = 0;   // length of the reference side
  AlignmentConfig config;               // what the alignment was made with
  std::vector<ReferenceMatch> matches;  // in time order of their recording observations
  std::vector<std::uint64_t> unmatched_reference_ids;  // reference notes no match uses

  friend bool operator==(const SavedAlignment&, const SavedAlignment&) = default;
};

// The observations of one side seen so far while a saved alignment is checked.
class ObservationChecker {
 public:
  // True when `observation` has a nonzero id not seen before, a non-empty span
  // ending within `length` and starting at or after the previous one's end, and a
  // confidence in 0..=1; it is then recorded.
  bool accept(const MelodyObservation& observation, std::uint64_t length);
  // Records a reference id that no match uses; false for 0 or an id already seen.
  bool accept_unmatched(std::uint64_t id);

 private:
  std::set<std::uint64_t> ids_;
  std::uint64_t previous_end_ = 0;
};

// The checks a saved alignment passes when it is read, in order: the config, then
// every match's recording and reference observations and evidence, then the
// unmatched reference ids. The first failure's text: "invalid reference alignment:
// strength or confidence outside 0..=1, or invalid DTW limits", "invalid recording
// observation in saved alignment", "invalid reference observation in saved
// alignment", "inconsistent match evidence in saved alignment" or "invalid
// unmatched note in saved alignment".
std::expected<void, std::string> check_saved_alignment(const SavedAlignment& alignment);

// The pitch the reference guide pulls a matched lead note towards: only for a
// match ("matched" or "manual") with a reference observation; keeping the
// recording's octave needs the match's octave shift. The note pitch moves by
// pitch_strength of the cents to the (octave-shifted) reference pitch; nothing
// when that is not a positive finite 32-bit float.
std::optional<PitchHz> reference_pull(const AlignmentConfig& config, const ReferenceMatch* match,
                                      PitchHz note_pitch);

}  // namespace pitch
