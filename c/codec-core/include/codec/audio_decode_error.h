#pragma once
// AudioDecodeError: the codec layer's error, shared by decoding, the whole-buffer
// transforms and the WAV export writer. Each kind has a fixed English message.

#include <ostream>
#include <string>
#include <string_view>

namespace codec {

struct AudioDecodeError {
  enum class Kind {
    Io,
    Decode,
    Encode,
    UnsupportedChannelLayout,
    InvalidInput,
    LimitExceeded,
    Allocation,
    BackendUnavailable,
  };

  Kind kind = Kind::Decode;
  std::string text;               // Io: the OS error text; text kinds: the phrase
  std::string_view quantity;      // LimitExceeded: quantity name; Allocation: context
  unsigned __int128 actual = 0;   // LimitExceeded: actual; Allocation: requested bytes
  unsigned __int128 limit = 0;    // LimitExceeded: limit

  static AudioDecodeError with_text(Kind kind, std::string text) {
    AudioDecodeError e;
    e.kind = kind;
    e.text = std::move(text);
    return e;
  }
  static AudioDecodeError io(std::string text) { return with_text(Kind::Io, std::move(text)); }
  static AudioDecodeError decode(std::string text) { return with_text(Kind::Decode, std::move(text)); }
  static AudioDecodeError encode(std::string text) { return with_text(Kind::Encode, std::move(text)); }
  static AudioDecodeError unsupported_channel_layout(std::string text) {
    return with_text(Kind::UnsupportedChannelLayout, std::move(text));
  }
  static AudioDecodeError invalid_input(std::string text) {
    return with_text(Kind::InvalidInput, std::move(text));
  }
  static AudioDecodeError limit_exceeded(std::string_view quantity, unsigned __int128 actual,
                                         unsigned __int128 limit) {
    return {Kind::LimitExceeded, {}, quantity, actual, limit};
  }
  static AudioDecodeError allocation(std::string_view context, unsigned __int128 requested) {
    return {Kind::Allocation, {}, context, requested, 0};
  }
  static AudioDecodeError backend_unavailable(std::string text) {
    return with_text(Kind::BackendUnavailable, std::move(text));
  }

  // The display text, e.g. "audio decoded channel count exceeds its limit (6 > 2)".
  std::string message() const;
};

std::ostream& operator<<(std::ostream& os, const AudioDecodeError& e);

}  // namespace codec
