#pragma once
// The failures of the synthesizer's audio preparation (samples, grains) with their texts.

#include <cstdint>
#include <string>

namespace synth {

struct AudioError {
  enum class Kind : std::uint8_t {
    Io,
    Decode,
    Encode,
    UnsupportedSampleRate,
    InvalidInput,
    AllocationFailed,
    BackendUnavailable,
  };
  Kind kind = Kind::InvalidInput;
  std::string detail;                 // the text of every kind but the two below
  std::uint32_t rate = 0;             // UnsupportedSampleRate
  std::uint64_t requested_bytes = 0;  // AllocationFailed; `detail` is its context

  // "io error: {}", "decode failed: {}", "encode failed: {}", "unsupported sample rate: {}",
  // "invalid input: {}", "audio allocation failed for {} ({} bytes requested)",
  // "backend unavailable: {}". [any thread]
  std::string display() const;

  friend bool operator==(const AudioError&, const AudioError&) = default;
};

}  // namespace synth
