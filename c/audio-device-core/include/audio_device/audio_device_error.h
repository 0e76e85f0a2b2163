#pragma once
// AudioDeviceError: what opening and configuring an output device can fail
// with. The same three variants, texts and order open playback::PlaybackError,
// into which they convert unchanged.

#include <cstdint>
#include <ostream>
#include <string>

#include "playback/playback_error.h"

namespace audio_device {

struct AudioDeviceError {
  enum class Kind : std::uint8_t { Device, Stream, StartTimedOut };
  Kind kind = Kind::Device;
  std::string text;                // Device, Stream
  std::uint64_t milliseconds = 0;  // StartTimedOut

  static AudioDeviceError device(std::string text) { return {Kind::Device, std::move(text), 0}; }
  static AudioDeviceError stream(std::string text) { return {Kind::Stream, std::move(text), 0}; }
  static AudioDeviceError start_timed_out(std::uint64_t ms) {
    return {Kind::StartTimedOut, {}, ms};
  }

  friend bool operator==(const AudioDeviceError&, const AudioDeviceError&) = default;
};

// "audio device error: {}", "audio stream error: {}",
// "audio stream start timed out after {} ms". [any thread]
std::string error_text(const AudioDeviceError& e);
playback::PlaybackError to_playback_error(const AudioDeviceError& e);
std::ostream& operator<<(std::ostream& os, const AudioDeviceError& e);

}  // namespace audio_device
