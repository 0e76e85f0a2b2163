#include "audio_device/audio_device_error.h"

#include "audio_device/sample_format.h"

namespace audio_device {

std::string error_text(const AudioDeviceError& e) {
  switch (e.kind) {
    case AudioDeviceError::Kind::Device:
      return "audio device error: " + e.text;
    case AudioDeviceError::Kind::Stream:
      return "audio stream error: " + e.text;
    case AudioDeviceError::Kind::StartTimedOut:
      return "audio stream start timed out after " + std::to_string(e.milliseconds) + " ms";
  }
  return {};
}

playback::PlaybackError to_playback_error(const AudioDeviceError& e) {
  switch (e.kind) {
    case AudioDeviceError::Kind::Device:
      return playback::PlaybackError::device(e.text);
    case AudioDeviceError::Kind::Stream:
      return playback::PlaybackError::stream(e.text);
    case AudioDeviceError::Kind::StartTimedOut:
      return playback::PlaybackError::start_timed_out(e.milliseconds);
  }
  return playback::PlaybackError::stream(e.text);
}

std::ostream& operator<<(std::ostream& os, const AudioDeviceError& e) {
  return os << error_text(e);
}

std::string_view sample_format_name(SampleFormat f) noexcept {
  switch (f) {
    case SampleFormat::F32:
      return "f32";
    case SampleFormat::F64:
      return "f64";
    case SampleFormat::I8:
      return "i8";
    case SampleFormat::U8:
      return "u8";
    case SampleFormat::I16:
      return "i16";
    case SampleFormat::U16:
      return "u16";
    case SampleFormat::I32:
      return "i32";
    case SampleFormat::U32:
      return "u32";
    case SampleFormat::I64:
      return "i64";
    case SampleFormat::U64:
      return "u64";
  }
  return "?";
}

}  // namespace audio_device
