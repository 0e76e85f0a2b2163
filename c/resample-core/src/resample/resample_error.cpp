/*
 * Builds resampler errors and turns them into text. The factories each start from a default
 * ResampleError and fill in the kind plus just the fields that kind uses, so a reader has to look
 * at the kind before trusting any other field. There are two renderings: error_text gives a
 * sentence for people, while debug_string gives a form with the kind's name, which the stream
 * operator also prints.
 */
#include "resample/resample_error.h"

#include "base/u128.h"

#include <algorithm>
#include <utility>

namespace resample {

ResampleError ResampleError::unsupported_sample_rate(std::uint32_t rate) {
  ResampleError e;
  e.kind = Kind::UnsupportedSampleRate;
  e.rate = rate;
  return e;
}

ResampleError ResampleError::unsupported_channel_layout(std::string text) {
  ResampleError e;
  e.kind = Kind::UnsupportedChannelLayout;
  e.text = std::move(text);
  return e;
}

ResampleError ResampleError::processing(std::string text) {
  ResampleError e;
  e.kind = Kind::Processing;
  e.text = std::move(text);
  return e;
}

ResampleError ResampleError::allocation_failed(std::string_view static_context,
                                               unsigned __int128 requested_bytes) {
  // The byte count is 128 bits wide so that callers can report a product such as frames × channels
  // × 4 that would wrap in 64 bits.
  ResampleError e;
  e.kind = Kind::AllocationFailed;
  e.context = static_context;
  e.requested_bytes = requested_bytes;
  return e;
}

ResampleError ResampleError::backend_unavailable(std::string text) {
  ResampleError e;
  e.kind = Kind::BackendUnavailable;
  e.text = std::move(text);
  return e;
}

std::string error_text(const ResampleError& e) {
  using Kind = ResampleError::Kind;
  switch (e.kind) {
    case Kind::UnsupportedSampleRate:
      return "unsupported sample rate: " + std::to_string(e.rate);
    case Kind::UnsupportedChannelLayout:
      return "unsupported channel layout: " + e.text;
    case Kind::Processing:
      return "resample failed: " + e.text;
    case Kind::AllocationFailed:
      return "audio allocation failed for " + std::string(e.context) + " (" +
             base::u128_to_string(e.requested_bytes) + " bytes requested)";
    case Kind::BackendUnavailable:
      return "backend unavailable: " + e.text;
  }
  // Reached only when kind holds a value outside the enumerators; with no default label above, a
  // compiler can warn when a new kind lacks a case.
  return "unknown resample error";
}

std::string_view debug_name(ResampleError::Kind kind) noexcept {
  using Kind = ResampleError::Kind;
  switch (kind) {
    case Kind::UnsupportedSampleRate:
      return "UnsupportedSampleRate";
    case Kind::UnsupportedChannelLayout:
      return "UnsupportedChannelLayout";
    case Kind::Processing:
      return "Processing";
    case Kind::AllocationFailed:
      return "AllocationFailed";
    case Kind::BackendUnavailable:
      return "BackendUnavailable";
  }
  return "Unknown";
}

namespace {

// Wraps text in double quotes and puts a backslash before each quote or backslash inside it, so
// a"b becomes "a\"b". Other characters, line breaks included, pass unchanged.
std::string quoted(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out.push_back('\\');
    out.push_back(c);
  }
  out.push_back('"');
  return out;
}

}  // namespace

std::string debug_string(const ResampleError& e) {
  using Kind = ResampleError::Kind;
  const std::string name(debug_name(e.kind));
  switch (e.kind) {
    case Kind::UnsupportedSampleRate:
      return name + "(" + std::to_string(e.rate) + ")";
    case Kind::AllocationFailed:
      return name + " { context: " + quoted(e.context) +
             ", requested_bytes: " + base::u128_to_string(e.requested_bytes) + " }";
    // The remaining kinds carry their detail in text alone; a new kind with other fields needs its
    // own case here.
    default:
      return name + "(" + quoted(e.text) + ")";
  }
}

std::ostream& operator<<(std::ostream& os, const ResampleError& e) {
  return os << debug_string(e);
}

}  // namespace resample
