/*
 * Converts device errors to playback errors and routes both the text and the stream output through
 * that conversion, so the wording is kept in one place. The names of the sample formats are
 * defined here too.
 */
#include "audio_device/audio_device_error.h"

#include "audio_device/sample_format.h"

namespace audio_device {

playback::PlaybackError to_playback_error(const AudioDeviceError& e) {
  switch (e.kind) {
    case AudioDeviceError::Kind::Device:
      return playback::PlaybackError::device(e.text);
    case AudioDeviceError::Kind::Stream:
      return playback::PlaybackError::stream(e.text);
    case AudioDeviceError::Kind::StartTimedOut:
      // A timeout carries only its duration across; e.text is not used for this kind.
      return playback::PlaybackError::start_timed_out(e.milliseconds);
  }
  // Reached only by a kind outside the three enumerators, which is then reported as a stream error
  // with its text kept.
  return playback::PlaybackError::stream(e.text);
}

// The three kinds open the playback error with the same texts: one formatter serves both.
std::string error_text(const AudioDeviceError& e) { return playback::error_text(to_playback_error(e)); }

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
