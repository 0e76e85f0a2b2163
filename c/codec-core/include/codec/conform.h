#pragma once
// Bringing a decoded buffer to a model's input format (layout, rate, optional
// peak normalisation) on a copy.

#include <cstdint>
#include <expected>
#include <optional>

#include "pcm/audio_buffer.h"
#include "resample/resample_error.h"

namespace codec {

struct AudioConformSpec {
  std::optional<pcm::ChannelLayout> layout;  // nothing: keep the buffer's layout
  bool resample = false;
  std::uint32_t sample_rate = 44100;  // target rate when `resample` is set
  bool normalize_peak = false;
};

// The separation model's input: stereo at 44100 Hz.
inline constexpr AudioConformSpec kSeparationInput{pcm::ChannelLayout::stereo(), true, 44100, false};
// The chord models' input: mono at 22050 Hz.
inline constexpr AudioConformSpec kChordModelInput{pcm::ChannelLayout::mono(), true, 22050, false};

// [worker]
std::expected<pcm::AudioBuffer, resample::ResampleError> conform_audio(
    const pcm::AudioBuffer& buffer, const AudioConformSpec& spec);

}  // namespace codec
