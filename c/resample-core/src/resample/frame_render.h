#pragma once
// The per-frame loop every converter runs: advance the position by one step (a
// single double addition, never a product), locate it in the kernel and evaluate
// each channel at that point (both channels of a stereo source in one pass).

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>

#include "resample/sinc_kernel.h"

namespace resample::detail {

struct SourceWindow {
  std::span<const float* const> channels;  // channel c, index j = source frame origin + j
  __int128 origin;                         // source frame of index 0
  std::uint64_t length;                    // frames present from the origin on
};

struct RenderedFrames {
  std::size_t frames;  // frames written (and additions committed to the position)
  bool outside;        // stopped at a frame whose support starts before the window
};

// Writes up to `max_frames` frames to out[c][k × stride], stopping before the first
// frame whose support [base, base + 257) is not inside `window`. [any thread]
inline RenderedFrames render_frames(const SincKernel& kernel, const SourceWindow& window,
                                    double& position, double step, std::span<float* const> out,
                                    std::size_t stride, std::size_t max_frames) noexcept {
  const std::size_t channels = out.size();
  if (window.length < kSincSupport) return {0, false};
  const auto last_index = static_cast<__int128>(window.length - kSincSupport);
  // Frame k from the source frames at `index` (both channels of a stereo source
  // in one pass).
  const auto emit = [&](std::size_t k, std::size_t index, const KernelPoint& point) {
    if (channels == 2) {
      kernel.interpolate_pair(window.channels[0] + index, window.channels[1] + index, point,
                              out[0][k * stride], out[1][k * stride]);
    } else {
      for (std::size_t c = 0; c < channels; ++c)
        out[c][k * stride] = kernel.interpolate(window.channels[c] + index, point);
    }
  };
  std::size_t k = 0;
  // While every frame base lies in a range where doubles hold whole frame counts
  // exactly, the point is taken apart in 64-bit arithmetic (the values
  // kernel_point gives) and the window test is two compares.
  constexpr __int128 kExact = __int128{1} << 52;
  if (window.origin > -kExact && window.origin + last_index < kExact) {
    const auto origin = static_cast<std::int64_t>(window.origin);
    const double lowest = static_cast<double>(origin);
    const double highest = static_cast<double>(origin + static_cast<std::int64_t>(last_index));
    for (; k < max_frames; ++k) {
      const double next = position + step;
      const double base = std::floor(next);
      if (!(base >= lowest && base <= highest)) break;  // the general path decides
      const double scaled = next * 256.0;
      KernelPoint point;
      point.base = static_cast<std::int64_t>(base);
      point.phase = static_cast<std::uint32_t>((next - base) * 256.0);  // exact, 0..255
      point.frac = static_cast<float>(scaled - std::floor(scaled));
      const auto index = static_cast<std::size_t>(static_cast<std::int64_t>(base) - origin);
      emit(k, index, point);
      position = next;
    }
  }
  for (; k < max_frames; ++k) {
    const double next = position + step;
    const KernelPoint point = kernel_point(next);
    if (point.base < window.origin) return {k, true};
    __int128 offset;
    if (__builtin_sub_overflow(point.base, window.origin, &offset) || offset > last_index)
      return {k, false};
    const auto index = static_cast<std::size_t>(offset);
    emit(k, index, point);
    position = next;
  }
  return {k, false};
}

}  // namespace resample::detail
