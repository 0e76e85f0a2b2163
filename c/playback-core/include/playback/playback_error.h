#pragma once
// PlaybackError: the playback core's error, reported by the output start-up,
// the output-rate track preparation and the renderer factory. Variant order is
// the discriminant; the device layer produces only the first three and
// InvalidInput.

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <system_error>

#include "resample/resample_error.h"

namespace playback {

struct PlaybackError {
  enum class Kind : std::uint8_t {
    Device,                    // text
    Stream,                    // text
    StartTimedOut,             // milliseconds
    InvalidInput,              // text
    Io,                        // system error
    UnsupportedChannelLayout,  // text
    UnsupportedSampleRate,     // rate
    ResampleFailed,            // text
    AllocationFailed,          // context, requested_bytes
    BackendUnavailable,        // text
  };

  Kind kind = Kind::Stream;
  std::string text;                // Device, Stream, InvalidInput, UnsupportedChannelLayout,
                                   // ResampleFailed, BackendUnavailable; AllocationFailed: context
  std::uint64_t milliseconds = 0;  // StartTimedOut
  std::uint32_t rate = 0;          // UnsupportedSampleRate
  std::error_code io;              // Io
  unsigned __int128 requested_bytes = 0;  // AllocationFailed

  static PlaybackError device(std::string text);
  static PlaybackError stream(std::string text);
  static PlaybackError start_timed_out(std::uint64_t milliseconds);
  static PlaybackError invalid_input(std::string text);
  static PlaybackError io_error(std::error_code code);
  static PlaybackError unsupported_channel_layout(std::string text);
  static PlaybackError unsupported_sample_rate(std::uint32_t rate);
  static PlaybackError resample_failed(std::string text);
  static PlaybackError allocation_failed(std::string context, unsigned __int128 requested_bytes);
  static PlaybackError backend_unavailable(std::string text);

  // The resampler's errors map onto the variants of the same name; its
  // processing failure becomes ResampleFailed.
  static PlaybackError from_resample(const resample::ResampleError& e);

  friend bool operator==(const PlaybackError&, const PlaybackError&) = default;
};

// Display text, e.g. "audio stream start timed out after 5000 ms". [any thread]
std::string error_text(const PlaybackError& e);
std::ostream& operator<<(std::ostream& os, const PlaybackError& e);

}  // namespace playback
