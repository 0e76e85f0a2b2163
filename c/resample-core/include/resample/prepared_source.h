#pragma once
// Preparing a decoded source for playback: reading any layout as left/right pairs,
// converting a whole source chunk by chunk (4096 frames, two channels) straight into
// left and right sequences at the output rate, and the windowed means that decimate
// a song for tempo analysis. Never on the audio thread: these allocate.

#include <cstdint>
#include <expected>
#include <vector>

#include "pcm/audio_buffer.h"
#include "resample/resample_error.h"

namespace resample {

inline constexpr std::size_t kPreparedChunkFrames = 4096;

struct StereoFrame {
  float left;
  float right;
};

// Frame `frame` as left/right: mono and Multi(1) duplicate; Multi(n ≥ 2) averages the
// even channels into left and the odd ones into right. The frame must exist. [any thread]
StereoFrame stereo_frame(const pcm::AudioBuffer& source, std::uint64_t frame) noexcept;

// Appends exactly `required_frames` frames of `source` converted to `target_rate` (Hz)
// to `left` and `right` (counts include what they already hold), converting in
// 4096-frame chunks and flushing with one chunk of zeros when the source ends first.
// The caller copies equal rates itself. On an error the sequences may hold part of
// the output. [worker]
std::expected<void, ResampleError> resample_to_stereo(const pcm::AudioBuffer& source,
                                                      std::uint32_t target_rate,
                                                      std::uint64_t required_frames,
                                                      std::vector<float>& left,
                                                      std::vector<float>& right);

// Appends to `out` the mean of all samples of all channels of each window
// [a, min(a + step, end)) for a = start, start + step, … below end (0 for a window
// with no sample). `step` below 1 counts as 1. [worker]
void window_means(const pcm::AudioBuffer& source, std::uint64_t start, std::uint64_t end,
                  std::uint64_t step, std::vector<float>& out);

}  // namespace resample
