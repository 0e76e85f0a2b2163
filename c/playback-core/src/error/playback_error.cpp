/*
 * Builds playback error values and turns them into readable text. Each factory sets a kind plus
 * only the fields that kind uses, and error_text later switches on the kind to pick those same
 * fields, so a factory and its case must change together. Errors from the resampler enter through
 * from_resample, which maps them onto the same factories. The stream operator prints whatever
 * error_text returns.
 */
#include "playback/playback_error.h"

#include <utility>

#include "base/u128.h"

namespace playback {

namespace {
// Shared by the factories whose kind carries a string; the remaining fields keep the defaults of
// PlaybackError.
PlaybackError with_text(PlaybackError::Kind kind, std::string text) {
  PlaybackError e;
  e.kind = kind;
  e.text = std::move(text);
  return e;
}
}  // namespace

PlaybackError PlaybackError::device(std::string text) {
  return with_text(Kind::Device, std::move(text));
}
PlaybackError PlaybackError::stream(std::string text) {
  return with_text(Kind::Stream, std::move(text));
}
PlaybackError PlaybackError::start_timed_out(std::uint64_t milliseconds) {
  PlaybackError e;
  e.kind = Kind::StartTimedOut;
  e.milliseconds = milliseconds;
  return e;
}
PlaybackError PlaybackError::invalid_input(std::string text) {
  return with_text(Kind::InvalidInput, std::move(text));
}
PlaybackError PlaybackError::io_error(std::error_code code) {
  PlaybackError e;
  e.kind = Kind::Io;
  e.io = code;
  return e;
}
PlaybackError PlaybackError::unsupported_channel_layout(std::string text) {
  return with_text(Kind::UnsupportedChannelLayout, std::move(text));
}
PlaybackError PlaybackError::unsupported_sample_rate(std::uint32_t rate) {
  PlaybackError e;
  e.kind = Kind::UnsupportedSampleRate;
  e.rate = rate;
  return e;
}
PlaybackError PlaybackError::resample_failed(std::string text) {
  return with_text(Kind::ResampleFailed, std::move(text));
}
// The context goes into the common text field, so error_text reads it from there and not from a
// field of its own.
PlaybackError PlaybackError::allocation_failed(std::string context,
                                               unsigned __int128 requested_bytes) {
  PlaybackError e = with_text(Kind::AllocationFailed, std::move(context));
  e.requested_bytes = requested_bytes;
  return e;
}
PlaybackError PlaybackError::backend_unavailable(std::string text) {
  return with_text(Kind::BackendUnavailable, std::move(text));
}

// Keeps the detail of each resampler kind: the rate, the text, or the context with its byte count.
PlaybackError PlaybackError::from_resample(const resample::ResampleError& e) {
  using R = resample::ResampleError::Kind;
  switch (e.kind) {
    case R::UnsupportedSampleRate:
      return unsupported_sample_rate(e.rate);
    case R::UnsupportedChannelLayout:
      return unsupported_channel_layout(e.text);
    case R::Processing:
      return resample_failed(e.text);
    case R::AllocationFailed:
      return allocation_failed(std::string(e.context), e.requested_bytes);
    case R::BackendUnavailable:
      return backend_unavailable(e.text);
  }
  // Reached only when the kind holds a value outside the cases above; the text is still kept, as a
  // general resample failure.
  return resample_failed(e.text);
}

std::string error_text(const PlaybackError& e) {
  using Kind = PlaybackError::Kind;
  switch (e.kind) {
    case Kind::Device:
      return "audio device error: " + e.text;
    case Kind::Stream:
      return "audio stream error: " + e.text;
    case Kind::StartTimedOut:
      // A value from start_timed_out(1500) reads "audio stream start timed out after 1500 ms".
      return "audio stream start timed out after " + std::to_string(e.milliseconds) + " ms";
    case Kind::InvalidInput:
      return "invalid input: " + e.text;
    case Kind::Io:
      return "io error: " + e.io.message();
    case Kind::UnsupportedChannelLayout:
      return "unsupported channel layout: " + e.text;
    case Kind::UnsupportedSampleRate:
      return "unsupported sample rate: " + std::to_string(e.rate);
    case Kind::ResampleFailed:
      return "resample failed: " + e.text;
    case Kind::AllocationFailed:
      // std::to_string has no overload for a 128-bit integer, hence the separate helper.
      return "audio allocation failed for " + e.text + " (" +
             base::u128_to_string(e.requested_bytes) + " bytes requested)";
    case Kind::BackendUnavailable:
      return "backend unavailable: " + e.text;
  }
  // A kind outside the listed cases gives an empty string.
  return {};
}

std::ostream& operator<<(std::ostream& os, const PlaybackError& e) {
  return os << error_text(e);
}

}  // namespace playback
