#pragma once
// The chord model's posterior frames: their class layout, the check that a list is
// well formed, and the rescoring of a spectral frame's candidates by the model.

#include <array>
#include <cstddef>
#include <expected>
#include <ostream>
#include <span>
#include <string>

#include "tonality/chord_candidate.h"

namespace tonality {

inline constexpr std::size_t kPosteriorClasses = 170;
inline constexpr std::size_t kModelQualities = 14;
inline constexpr std::size_t kSetAsideClass = 168;  // counts for neither chord nor none
inline constexpr std::size_t kNoChordClass = 169;

// One model window (172 floats). Class 14 * r + j is root r with model quality j.
struct PosteriorFrame {
  std::array<float, kPosteriorClasses> probabilities{};
  float start = 0.0f;  // seconds
  float end = 0.0f;    // seconds
  bool operator==(const PosteriorFrame&) const = default;
};
static_assert(sizeof(PosteriorFrame) == 172 * sizeof(float));

enum class PosteriorErrorKind {
  InvalidTimeInterval,
  UnorderedWindow,
  InvalidProbability,
  NotNormalized
};

struct PosteriorError {
  PosteriorErrorKind kind = PosteriorErrorKind::InvalidTimeInterval;
  std::size_t frame = 0;        // from 0
  std::size_t class_index = 0;  // InvalidProbability only
  bool operator==(const PosteriorError&) const = default;
};

std::string error_text(const PosteriorError& e);
std::ostream& operator<<(std::ostream& os, const PosteriorError& e);

// The model quality of a chord type (0 minor, 1 major, ...), or -1 when the model
// has none (Dominant7Sus4, Add9, the ninths and above, NoChord). [any thread]
int model_quality(ChordType type) noexcept;

// The frames unchanged when well formed, else the first failure. [any thread]
std::expected<std::span<const PosteriorFrame>, PosteriorError> validate_posterior(
    std::span<const PosteriorFrame> frames);

// Lets the model's average over the span t0 .. t1 correct the candidates' scores
// and confidences; frames must be validated (ordered). Without overlap, with almost
// all mass set aside, or without a real chord nothing changes. [any thread]
void rescore_with_posterior(float t0, float t1, std::span<ChordCandidate> candidates,
                            std::span<const PosteriorFrame> frames, const PitchProfile& chroma);

}  // namespace tonality
