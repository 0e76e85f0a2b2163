// The checks of a saved reference alignment and the reference guide's pull.

#include <algorithm>
#include <cmath>

#include "pitch/voices/reference_alignment.h"

namespace pitch {

namespace {

bool within_unit(float x) noexcept {
  return x >= 0.0f && x <= 1.0f;
}  // NaN fails

// Octaves from the reference up to the recording, rounded half away from zero and
// limited to the 16-bit field.
std::int16_t octave_distance(PitchHz recording, PitchHz reference) {
  // A recording at 440 Hz over a reference at 110 Hz is 2400 cents, so 2; 100 Hz against 210 Hz is
  // about -1284 cents, so -1.
  const double cents =
      1200.0 * std::log2(static_cast<double>(recording.hz()) / static_cast<double>(reference.hz()));
  const double octaves = std::round(cents / 1200.0);
  // The clamp has to come before the cast, since converting an out-of-range double to an integer
  // is undefined.
  return static_cast<std::int16_t>(std::clamp(octaves, -32768.0, 32767.0));
}

}  // namespace

std::expected<void, AlignmentError> AlignmentConfig::validate() const {
  if (!within_unit(pitch_strength) || !within_unit(timing_strength) ||
      !within_unit(minimum_confidence) || band_notes < 1 || band_notes > 512 || max_cells < 1 ||
      max_cells > 16'000'000)
    return std::unexpected(
        AlignmentError::invalid("strength or confidence outside 0..=1, or invalid DTW limits"));
  return {};
}

// Observations must arrive in time order, each starting at or after the end of the last accepted
// one. The id is inserted last in the chain, so a refused observation leaves both the id set and
// the previous end unchanged.
bool ObservationChecker::accept(const MelodyObservation& o, std::uint64_t length) {
  if (o.id == 0 || o.span.end == o.span.start || o.span.end > length ||
      o.span.start < previous_end_ || !within_unit(o.confidence) || !ids_.insert(o.id).second)
    return false;
  previous_end_ = o.span.end;
  return true;
}

// Uses the same id set as accept, so an unmatched id cannot repeat one already taken by an
// accepted observation.
bool ObservationChecker::accept_unmatched(std::uint64_t id) {
  return id != 0 && ids_.insert(id).second;
}

bool ReferenceMatch::evidence_consistent(float minimum_confidence) const {
  if (!reference)
    return (status == MatchStatus::Unmatched || status == MatchStatus::ManualSkip) &&
           !octave_shift && !confidence;
  // The stored shift must equal the one computed anew from the two pitches.
  if (!octave_shift || *octave_shift != octave_distance(recording.pitch, reference->pitch))
    return false;
  // A manual match passes only without a confidence; one that carries a confidence is refused by
  // the next test.
  if (status == MatchStatus::Manual && !confidence) return true;
  if ((status != MatchStatus::Matched && status != MatchStatus::LowConfidence) || !confidence)
    return false;
  const float c = *confidence;
  if (!within_unit(c)) return false;
  // Zero is never confident, even with a minimum of 0. With a minimum of 0.5, a confidence of 0.5
  // must be Matched and 0.49 must be LowConfidence.
  const bool confident = c > 0.0f && c >= minimum_confidence;
  return (status == MatchStatus::Matched) == confident;
}

std::expected<void, std::string> check_saved_alignment(const SavedAlignment& alignment) {
  if (auto valid = alignment.config.validate(); !valid)
    return std::unexpected(error_text(valid.error()));
  // One checker per side: a recording and a reference may share an id, but each side must keep its
  // own time order across the matches, so matches cannot cross.
  ObservationChecker recordings, references;
  for (const ReferenceMatch& match : alignment.matches) {
    if (!recordings.accept(match.recording, alignment.source_frames))
      return std::unexpected("invalid recording observation in saved alignment");
    if (match.reference && !references.accept(*match.reference, alignment.reference_frames))
      return std::unexpected("invalid reference observation in saved alignment");
    if (!match.evidence_consistent(alignment.config.minimum_confidence))
      return std::unexpected("inconsistent match evidence in saved alignment");
  }
  // Runs after the matches so that the ids of matched references are already in the set.
  for (std::uint64_t id : alignment.unmatched_reference_ids)
    if (!references.accept_unmatched(id))
      return std::unexpected("invalid unmatched note in saved alignment");
  return {};
}

std::optional<PitchHz> reference_pull(const AlignmentConfig& config, const ReferenceMatch* match,
                                      PitchHz note_pitch) {
  if (match == nullptr || !match->reference ||
      (match->status != MatchStatus::Matched && match->status != MatchStatus::Manual))
    return std::nullopt;
  double cents = 1200.0 * std::log2(static_cast<double>(match->reference->pitch.hz()) /
                                    static_cast<double>(note_pitch.hz()));
  if (config.octaves == OctavePolicy::PreserveRecording) {
    if (!match->octave_shift) return std::nullopt;
    // Moves the reference into the recording's octave. For a 440 Hz note, a 225 Hz reference and a
    // shift of 1, -1161 cents become about 39; at strength 0.5 the target is about 445 Hz.
    cents += 1200.0 * *match->octave_shift;
  }
  // Zero strength still yields a pitch, the note's own, unlike the cases above that yield none.
  if (config.pitch_strength == 0.0f) return note_pitch;
  const double target = static_cast<double>(note_pitch.hz()) *
                        std::exp2(static_cast<double>(config.pitch_strength) * cents / 1200.0);
  return PitchHz::from_hz(static_cast<float>(target));
}

}  // namespace pitch
