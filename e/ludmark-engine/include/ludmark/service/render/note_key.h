#pragma once
// The key of a clip estimated from its notes: each note's pitch, as a fractional
// MIDI number, is weighted by confidence times length and shared between the two
// neighbouring pitch classes; the 12 classes are then ranked against every major
// and minor key. [any thread]

#include <array>
#include <cstdint>
#include <expected>
#include <span>

#include "ludmark/api/engine_error.h"
#include "pitch/notes/sequence/note_sequence.h"
#include "tonality/melody_key.h"

namespace ludmark {

// What one note gives the estimate.
struct KeyEvidenceNote {
  float center_hz = 0.0f;
  float confidence = 0.0f;
  std::uint64_t start = 0;  // source frames, [start, end)
  std::uint64_t end = 0;
};
KeyEvidenceNote key_evidence_of(const pitch::Note& note) noexcept;

struct WeightedPitch {
  double midi = 0.0;
  double weight = 0.0;
};

// Pitch classes C..B.
using PitchClassProfile = std::array<double, 12>;

// Tonality (invalid evidence) for a pitch that is not finite or a weight that is
// not finite or is negative.
std::expected<PitchClassProfile, EngineError> pitch_class_profile(
    std::span<const WeightedPitch> pitches);

// The accepted key needs a confidence of at least this.
inline constexpr float kNoteKeyThreshold = 0.08f;

// The key of weighted MIDI pitches; Tonality for bad evidence.
std::expected<tonality::melody::KeyEstimate, EngineError> estimate_weighted_key(
    std::span<const WeightedPitch> pitches);

// Theory "frequency must be positive and finite" for the first centre that is
// not, before any evidence is weighed; then Tonality for bad evidence.
std::expected<tonality::melody::KeyEstimate, EngineError> estimate_note_key(
    std::span<const KeyEvidenceNote> notes, double a4);
std::expected<tonality::melody::KeyEstimate, EngineError> estimate_note_key(
    std::span<const pitch::Note> notes, double a4);

}  // namespace ludmark
