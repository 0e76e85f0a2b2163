#pragma once
// Chord templates of the recognizer's 21 chord types, the score of one chord on one
// frame, and the candidate record the scoring, decoding and alternatives share.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "harmony/chord_type.h"
#include "harmony/pitch_class.h"
#include "tonality/frame_analysis.h"
#include "tonality/spectral_chord_config.h"

namespace tonality {

using harmony::ChordType;
using harmony::PitchClass;

inline constexpr std::size_t kRecognizedChordTypes = 21;  // ChordType 0 .. 20

// One chord of a frame's candidate list (12 bytes).
struct ChordCandidate {
  float score = 0.0f;
  float confidence = 0.0f;  // 0 .. 1
  ChordType chord_type = ChordType::NoChord;
  PitchClass root = 0;  // 0 .. 11
  bool operator==(const ChordCandidate&) const = default;
};

struct ChordTone {
  std::uint8_t interval = 0;  // semitones above the root
  float weight = 0.0f;
};

// Tones of a chord type in template order (root first) and its extra penalty.
struct ChordTemplate {
  std::array<ChordTone, 7> tones{};
  std::size_t count = 0;
  float extra_penalty = 0.0f;
  std::span<const ChordTone> view() const noexcept { return {tones.data(), count}; }
};

// The template of types 0 .. 20; NoChord (and anything beyond) has no tones. [any thread]
const ChordTemplate& chord_template(ChordType type) noexcept;

// Sum of the chroma at the template's pitch classes above root. [any thread]
float template_tone_sum(const PitchProfile& chroma, PitchClass root, ChordType type) noexcept;

// How well (root, type) explains the frame's chroma and bass, >= 0; NoChord 0.
// [any thread]
float candidate_score(const FrameAnalysis& frame, PitchClass root, ChordType type,
                      const SpectralChordConfig& config) noexcept;

// The value candidates are ranked and decoded by: score + 0.18 * confidence, the
// score alone for NoChord. [any thread]
float candidate_emission(const ChordCandidate& candidate) noexcept;

// Stable sort by emission, highest first, in total order (NaN above every number).
// [any thread]
void sort_by_emission(std::span<ChordCandidate> candidates);

}  // namespace tonality
