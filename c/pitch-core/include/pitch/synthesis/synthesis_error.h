#pragma once
// SynthesisError: the one error of source preparation, render geometry, change
// spans and both resynthesis algorithms.

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

#include "pcm/audio_buffer.h"

namespace pitch {

struct SynthesisError {
  // In the documented order.
  enum class Kind : std::uint8_t {
    Pcm,           // the PCM error's own text
    InvalidInput,  // "invalid synthesis input: {}"
    Cancelled,     // "synthesis cancelled"
    TooLarge,      // "synthesis result is too large to allocate"
    NonFinite,     // "synthesis produced nonfinite PCM"
  };

  Kind kind = Kind::Cancelled;
  pcm::PcmError pcm = pcm::PcmError::InvalidFormat;  // Pcm
  std::string_view message;                          // InvalidInput: a static text

  static SynthesisError pcm_failed(pcm::PcmError e) { return {Kind::Pcm, e, {}}; }
  static SynthesisError invalid_input(std::string_view text) {
    return {Kind::InvalidInput, {}, text};
  }
  static SynthesisError cancelled() { return {Kind::Cancelled, {}, {}}; }
  static SynthesisError too_large() { return {Kind::TooLarge, {}, {}}; }
  static SynthesisError non_finite() { return {Kind::NonFinite, {}, {}}; }

  friend bool operator==(const SynthesisError&, const SynthesisError&) = default;
};

// The display text, e.g. "invalid synthesis input: invalid rate ratio". [any thread]
std::string error_text(const SynthesisError& e);
std::ostream& operator<<(std::ostream& os, const SynthesisError& e);

}  // namespace pitch
