#pragma once
// Whole-buffer pitch shift (duration kept) and time stretch (pitch kept) over the
// offline phase vocoder, all channels in one (their image kept); the output keeps
// the input's level second by second, interleaved and clamped to [-1, 1].

#include <expected>

#include "codec/audio_decode_error.h"
#include "pcm/audio_buffer.h"

namespace codec {

// Semitones clamped to -24..24; non-finite acts as 0. [worker]
std::expected<pcm::AudioBuffer, AudioDecodeError> pitch_shift_buffer(const pcm::AudioBuffer& buffer,
                                                                     float semitones);
// Duration ratio clamped to 0.25..4; non-finite acts as 1. [worker]
std::expected<pcm::AudioBuffer, AudioDecodeError> time_stretch_buffer(const pcm::AudioBuffer& buffer,
                                                                      float ratio);

}  // namespace codec
