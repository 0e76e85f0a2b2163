#pragma once
// Cutting a mono signal into overlapping, zero-padded frames for short-time
// analysis, and the symmetric Hann window those frames are weighted with.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace fft {

// Frame geometry shared by every list cut from one signal.
struct FrameParams {
  std::size_t frame_size = 0;     // samples per frame
  std::size_t hop = 0;            // samples between consecutive frame starts
  std::uint32_t sample_rate = 0;  // Hz
};

// One frame; owns a copy of its samples (never a view into the signal).
struct FrameSlice {
  std::vector<float> samples;  // exactly frame_size values; past the signal's end: 0
  std::size_t index = 0;       // position in the list, from 0
  std::size_t start = 0;       // offset of the first sample in the signal (index * hop)
  float time = 0.0f;           // start / sample_rate in seconds (f32); 0 when the rate is 0
};

// ceil(len / hop) frames starting at sample 0, the last ones zero-padded; empty for
// an empty signal, a zero frame size or a zero hop. [any thread]
std::vector<FrameSlice> slice_frames(std::span<const float> signal, const FrameParams& params);

// Symmetric Hann window of n points: w[0] = w[n-1] = 0; n = 1 gives [1]. [any thread]
std::vector<float> hann_window(std::size_t n);

}  // namespace fft
