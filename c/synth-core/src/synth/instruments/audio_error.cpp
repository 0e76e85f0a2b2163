/*
 * Builds the message for an audio error from its kind plus the field that kind uses: detail, rate
 * or requested_bytes.
 */
#include "synth/audio_error.h"

namespace synth {

std::string AudioError::display() const {
  switch (kind) {
    case Kind::Io:
      return "io error: " + detail;
    case Kind::Decode:
      return "decode failed: " + detail;
    case Kind::Encode:
      return "encode failed: " + detail;
    case Kind::UnsupportedSampleRate:
      return "unsupported sample rate: " + std::to_string(rate);
    case Kind::InvalidInput:
      return "invalid input: " + detail;
    case Kind::AllocationFailed:
      return "audio allocation failed for " + detail + " (" + std::to_string(requested_bytes) +
             " bytes requested)";
    case Kind::BackendUnavailable:
      return "backend unavailable: " + detail;
  }
  // A kind that matches no case is reported as invalid input, so a string is returned on every
  // path.
  return "invalid input: " + detail;
}

}  // namespace synth
