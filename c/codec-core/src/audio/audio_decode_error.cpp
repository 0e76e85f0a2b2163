/*
 * Turns a decode error into one line of display text, chosen by its kind; the stream operator
 * prints that same line.
 */
#include "codec/audio_decode_error.h"

#include "base/u128.h"
#include <fmt/format.h>

namespace codec {

std::string AudioDecodeError::message() const {
  switch (kind) {
    case Kind::Io: return fmt::format("io error: {}", text);
    case Kind::Decode: return fmt::format("decode failed: {}", text);
    case Kind::Encode: return fmt::format("encode failed: {}", text);
    case Kind::UnsupportedChannelLayout: return fmt::format("unsupported channel layout: {}", text);
    case Kind::InvalidInput: return fmt::format("invalid input: {}", text);
    // Both figures go through u128_to_string because a frames × channels product can exceed 64
    // bits. Nine channels against a limit of eight read "audio decoded channel count exceeds its
    // limit (9 > 8)".
    case Kind::LimitExceeded:
      return fmt::format("audio {} exceeds its limit ({} > {})", quantity, base::u128_to_string(actual),
                         base::u128_to_string(limit));
    case Kind::Allocation:
      return fmt::format("audio allocation failed for {} ({} bytes requested)", quantity,
                         base::u128_to_string(actual));
    case Kind::BackendUnavailable: return fmt::format("backend unavailable: {}", text);
  }
  // Reached when kind holds a value outside the cases above.
  return "unknown audio error";
}

std::ostream& operator<<(std::ostream& os, const AudioDecodeError& e) { return os << e.message(); }

}  // namespace codec
