/*
 * Cuts a signal into zero-padded frames one hop apart and builds a Hann window whose two ends
 * reach zero.
 */
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>

#include "base/saturate.h"
#include "fft/frame_slicing.h"

namespace fft {

namespace {

// A frame or window too large for the address space is a capacity overflow that
// ends the process, like any failed allocation.
void check_capacity(std::size_t n) {
  if (n > std::vector<float>().max_size()) {
    std::fputs("capacity overflow: frame of too many samples\n", stderr);
    std::abort();
  }
}

}  // namespace

std::vector<FrameSlice> slice_frames(std::span<const float> signal, const FrameParams& params) {
  std::vector<FrameSlice> frames;
  const std::size_t len = signal.size();
  if (len == 0 || params.frame_size == 0 || params.hop == 0) return frames;
  check_capacity(params.frame_size);
  // Room for every frame: with len 10 and hop 4 the starts are 0, 4 and 8, and 10 / 4 + 1 = 3.
  frames.reserve(len / params.hop + 1);
  std::size_t start = 0;
  do {
    FrameSlice frame;
    frame.samples.assign(params.frame_size, 0.0f);
    // start is below len here, so the subtraction cannot wrap; a frame running past the end keeps
    // zeros in its tail.
    const std::size_t count = std::min(params.frame_size, len - start);
    std::copy_n(signal.begin() + static_cast<std::ptrdiff_t>(start), count, frame.samples.begin());
    frame.index = frames.size();
    frame.start = start;
    frame.time = params.sample_rate == 0
                     ? 0.0f
                     : static_cast<float>(start) / static_cast<float>(params.sample_rate);
    frames.push_back(std::move(frame));
    // Saturating keeps a huge hop from wrapping to an earlier start, which would loop again.
    start = base::saturating_add(start, params.hop);
  } while (start < len);
  return frames;
}

std::vector<float> hann_window(std::size_t n) {
  if (n == 0) return {};
  if (n == 1) return {1.0f};
  check_capacity(n);
  // Dividing by n - 1 makes the window symmetric: n = 5 gives about 0, 0.5, 1, 0.5, 0.
  const float denominator = static_cast<float>(n - 1);
  std::vector<float> window(n);
  for (std::size_t i = 0; i < n; ++i) {
    window[i] =
        0.5f *
        (1.0f - std::cos(2.0f * std::numbers::pi_v<float> * static_cast<float>(i) / denominator));
  }
  return window;
}

}  // namespace fft
