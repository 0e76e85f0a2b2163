#pragma once
// ResampleError: the error value of the finite sample-rate conversions (the
// whole-buffer conversion, windowed re-rendering and chunked preparation).
// Variant order is the discriminant; wrapping errors extend it after the last one.

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

namespace resample {

struct ResampleError {
  enum class Kind : std::uint8_t {
    UnsupportedSampleRate,     // payload: rate
    UnsupportedChannelLayout,  // payload: text
    Processing,                // payload: text
    AllocationFailed,          // payload: context, requested_bytes
    BackendUnavailable,        // payload: text
  };

  Kind kind = Kind::Processing;
  std::uint32_t rate = 0;    // UnsupportedSampleRate
  std::string text;          // UnsupportedChannelLayout, Processing, BackendUnavailable
  std::string_view context;  // AllocationFailed: static text naming the buffer
  unsigned __int128 requested_bytes = 0;  // AllocationFailed

  static ResampleError unsupported_sample_rate(std::uint32_t rate);
  static ResampleError unsupported_channel_layout(std::string text);
  static ResampleError processing(std::string text);
  static ResampleError allocation_failed(std::string_view static_context,
                                         unsigned __int128 requested_bytes);
  static ResampleError backend_unavailable(std::string text);

  friend bool operator==(const ResampleError&, const ResampleError&) = default;
};

// Display text, e.g. "unsupported sample rate: 0". [any thread]
std::string error_text(const ResampleError& e);
// Variant name, e.g. "AllocationFailed". [any thread]
std::string_view debug_name(ResampleError::Kind kind) noexcept;
// Debug form naming the variant and its fields, e.g.
// AllocationFailed { context: "resampling window", requested_bytes: 40 }. [any thread]
std::string debug_string(const ResampleError& e);
// Writes the debug form (used by test printers).
std::ostream& operator<<(std::ostream& os, const ResampleError& e);


}  // namespace resample
