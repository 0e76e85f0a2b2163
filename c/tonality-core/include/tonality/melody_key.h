#pragma once
// The key of a sung melody: all 24 major and minor keys ranked against a 12-bin
// pitch-class evidence vector, and the best one accepted when enough classes are
// present and its margin over the second is large enough.

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <ostream>
#include <string_view>
#include <vector>

#include "harmony/pitch_class.h"
#include "tonality/key_estimation.h"

namespace tonality::melody {

// Major or Minor only (the song tracker's None never occurs here).
using tonality::KeyMode;

struct KeyCandidate {
  harmony::PitchClass tonic = 0;
  KeyMode mode = KeyMode::Major;
  float score = 0.0f;
  bool operator==(const KeyCandidate&) const = default;
};

struct KeyEstimate {
  std::vector<KeyCandidate> candidates;  // all 24, best first; empty for all-zero evidence
  std::optional<KeyCandidate> key;       // the accepted key
  float confidence = 0.0f;               // relative margin of the best over the second, 0..=1
  bool operator==(const KeyEstimate&) const = default;
};

enum class KeyError : std::uint8_t {
  InvalidEvidence,   // "pitch-class evidence must be finite and nonnegative"
  InvalidThreshold,  // "key confidence threshold must be in 0..=1"
};

std::string_view error_text(KeyError e) noexcept;
std::ostream& operator<<(std::ostream& os, KeyError e);

// `evidence` per pitch class C..B (any scale: it is normalised); `threshold` is
// the least confidence of an accepted key (the engine uses 0.08). [any thread]
std::expected<KeyEstimate, KeyError> infer_key(const std::array<float, 12>& evidence,
                                               float threshold);

}  // namespace tonality::melody
