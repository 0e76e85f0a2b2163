#pragma once
// Shared steps of the single and batched windowed-sinc reads.

#include <cstdint>
#include <span>

#include "dsp/sample_sinc/reader.h"

namespace dsp {

// Aborts unless the left channel holds a sample and the right one is at least as long.
void check_sinc_channels(std::span<const float> left, std::span<const float> right) noexcept;

// Whether the 64 samples from start lie inside a channel of that length.
bool window_inside(std::size_t length, std::int64_t start) noexcept;

// The window in place when it lies inside the left channel, else gathered into scratch.
SincWindowPair select_sinc_window(std::span<const float> left, std::span<const float> right,
                                  std::int64_t start, bool wrap, float* scratch) noexcept;

}  // namespace dsp
