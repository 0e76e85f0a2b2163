#pragma once
// Turning a decoded source into the two planar channels at the output rate
// that the tracks play from. Allocates: never on the audio thread.

#include <cstdint>
#include <expected>
#include <vector>

#include "pcm/audio_buffer.h"
#include "resample/resample_error.h"

namespace playback {

struct PlaybackFrames {
  std::vector<float> left;
  std::vector<float> right;
};

// ceil(frames x T / S) frames per side, T = max(target_rate, 1): resampled with
// the chunked sinc converter when the rates differ, copied otherwise (mono is
// duplicated, more channels averaged even/odd). A trailing partial frame is
// ignored. Errors: rate 0, Multi(0), sizes that overflow or cannot be
// reserved, and the converter's own. [worker]
std::expected<PlaybackFrames, resample::ResampleError> prepare_playback_frames(
    const pcm::AudioBuffer& source, std::uint32_t target_rate);

}  // namespace playback
