/*
 * Turns a position and ratio into a table row, two blend weights and a window start, then finds
 * the 64 samples per channel that the kernel multiplies. A window wholly inside the samples is
 * used in place; otherwise it is gathered into scratch, either wrapping round the ends or
 * repeating the end samples. SincWindow::address runs the whole path for one read, and the batch
 * reads use the same steps. Positions of 2^63 and beyond must go through reduce_position before
 * locate, or their place in a wrapped signal is lost.
 */
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "base/cpu_features.h"
#include "base/saturate.h"
#include "dsp/invariant.h"
#include "dsp/sample_sinc/reader.h"
#include "sample_sinc/window/channels.h"

namespace dsp {

namespace {

// 2^53: from here on every double is a whole number, and below it the cast in locate is exact for
// the integer part.
constexpr double kTwo53 = 9007199254740992.0;
constexpr double kTwo63 = 9223372036854775808.0;
constexpr std::int64_t kInt64Max = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kInt64Min = std::numeric_limits<std::int64_t>::min();

// Stops at the smallest value, since a plain subtraction would overflow there.
std::int64_t minus_31(std::int64_t i) noexcept {
  return i < kInt64Min + 31 ? kInt64Min : i - 31;
}

// b must not be negative, or the test itself would overflow.
std::int64_t plus(std::int64_t a, std::int64_t b) noexcept {
  return a > kInt64Max - b ? kInt64Max : a + b;
}

}  // namespace

// A longer right channel is accepted; the left length decides where both end.
void check_sinc_channels(std::span<const float> left, std::span<const float> right) noexcept {
  if (left.empty()) invariant_failure("a windowed-sinc read needs at least one left sample");
  if (right.size() < left.size()) {
    invariant_failure("the right channel of a windowed-sinc read is shorter than the left one");
  }
}

// The length is tested before the subtraction, which would wrap round for fewer than 64 samples.
// With 100 samples the last start inside is 36, covering 36 to 99.
bool window_inside(std::size_t length, std::int64_t start) noexcept {
  return start >= 0 && length >= 64 && static_cast<std::uint64_t>(start) <= length - 64;
}

// Level 2 needs AVX2 as well as AVX-512F; without AVX2 the answer is 1 or 0, depending on AVX.
int simd_level(std::uint32_t features) noexcept {
  if ((features & base::kCpuAvx2) && (features & base::kCpuAvx512f)) return 2;
  return (features & base::kCpuAvx) ? 1 : 0;
}

int simd_level() noexcept {
  return simd_level(base::cpu_features());
}

std::int64_t clamp_index(std::int64_t index, std::int64_t upper) noexcept {
  if (upper < 0) invariant_failure("an index clamp needs an upper limit that is not negative");
  return index < 0 ? 0 : (index > upper ? upper : index);
}

// NaN, infinity and magnitudes below 2^63 come back unchanged. The length is not checked here:
// with wrap and an empty channel, the remainder is NaN.
double SincWindow::reduce_position(double position, std::size_t left_length, bool wrap) noexcept {
  if (!std::isfinite(position) || std::abs(position) < kTwo63) return position;
  const double length = static_cast<double>(left_length);
  if (wrap) {
    const double r = std::fmod(position, length);
    // fmod keeps the sign of the position: -2^63 with three samples leaves -2, which becomes 1.
    return r < 0.0 ? r + length : r;
  }
  // Far enough out that the window holds only the first or only the last sample: -64 starts it at
  // -95 and ends it at -32.
  return position < 0.0 ? -64.0 : length + 64.0;
}

// Position -0.5 has floor -1 and fraction 0.5, so row 256 with weight 0 and start -32. Ratio 3 is
// limited to 2, giving block 31 with weight 1.
SincAddress SincWindow::locate(const SincTable& table, double position, double ratio) noexcept {
  std::int64_t i;
  double f;
  // For positive values truncation equals floor, so the slower branch is left to zero, negative,
  // huge and NaN positions.
  if (position > 0.0 && position < kTwo53) {
    i = static_cast<std::int64_t>(position);
    f = static_cast<double>(i);
  } else {
    f = std::floor(position);
    i = base::saturating_cast<std::int64_t>(f);
  }
  const double fraction = position - f;

  const double x = fraction * 512.0;
  // Capped at 511 because the kernels also read row m + 1. A tiny negative position can round the
  // fraction up to 1, so x is 512; row 511 with weight 1 then selects row 512.
  const std::size_t m = x >= 511.0 ? 511 : (x > 0.0 ? static_cast<std::size_t>(x) : 0);
  const double phase_weight = x - static_cast<double>(m);

  const double widened = (ratio > 1.0 ? ratio : 1.0) - 1.0;  // a NaN ratio counts as 1
  const double y = std::min(1.0, std::max(0.0, widened)) * 32.0;
  const std::size_t o = y >= 31.0 ? 31 : (y > 0.0 ? static_cast<std::size_t>(y) : 0);
  const double band_weight = y - static_cast<double>(o);

  return {{table.row(o, m), phase_weight, band_weight}, minus_31(i)};
}

// scratch needs room for two windows, left then right, and must outlive the returned pointers.
SincWindowPair SincWindow::gather_wrapped(std::span<const float> left, std::span<const float> right,
                                          std::int64_t start, bool wrap, float* scratch) noexcept {
  if (!wrap) return gather_clamped(left, right, start, scratch);
  check_sinc_channels(left, right);
  const auto length = static_cast<std::int64_t>(left.size());
  // The remainder takes the sign of start: -21 with 50 samples gives -21, moved up to 29.
  std::int64_t d = start % length;
  if (d < 0) d += length;
  float* const l = scratch;
  float* const r = scratch + kSincTaps;
  std::size_t copied = std::min<std::size_t>(left.size() - static_cast<std::size_t>(d), kSincTaps);
  std::memcpy(l, left.data() + d, copied * sizeof(float));
  std::memcpy(r, right.data() + d, copied * sizeof(float));
  // Starting at 29 of 50 samples, 21 are copied above and 43 here from the beginning. A channel
  // shorter than the window is repeated as often as needed.
  while (copied < kSincTaps) {
    const std::size_t run = std::min(kSincTaps - copied, left.size());
    std::memcpy(l + copied, left.data(), run * sizeof(float));
    std::memcpy(r + copied, right.data(), run * sizeof(float));
    copied += run;
  }
  return {l, r};
}

SincWindowPair SincWindow::gather_clamped(std::span<const float> left, std::span<const float> right,
                                          std::int64_t start, float* scratch) noexcept {
  check_sinc_channels(left, right);
  float* const l = scratch;
  float* const r = scratch + kSincTaps;
  const std::size_t length = left.size();
  if (start > kInt64Max - 64) {
    // start + 63 would overflow: sample by sample (all of them the last one).
    const auto upper = static_cast<std::int64_t>(length) - 1;
    for (std::size_t j = 0; j < kSincTaps; ++j) {
      const auto k = static_cast<std::size_t>(clamp_index(plus(start, std::int64_t(j)), upper));
      l[j] = left[k];
      r[j] = right[k];
    }
    return {l, r};
  }
  // Counts the taps before sample 0. Testing for -64 first avoids negating the smallest integer,
  // which would overflow.
  const std::size_t before =
      start >= 0 ? 0 : (start < -64 ? kSincTaps : static_cast<std::size_t>(-start));
  std::fill_n(l, before, left[0]);
  std::fill_n(r, before, right[0]);
  std::size_t j = before;
  const auto from = static_cast<std::uint64_t>(std::max<std::int64_t>(start, 0));
  // With start -21 and 30 samples, 21 taps repeat the first sample, 30 are copied and 13 repeat
  // the last. A start past the end copies nothing.
  if (j < kSincTaps && from < length) {
    const std::size_t run = std::min<std::uint64_t>(kSincTaps - j, length - from);
    std::memcpy(l + j, left.data() + from, run * sizeof(float));
    std::memcpy(r + j, right.data() + from, run * sizeof(float));
    j += run;
  }
  std::fill(l + j, l + kSincTaps, left[length - 1]);
  std::fill(r + j, r + kSincTaps, right[length - 1]);
  return {l, r};
}

// Callers must have checked the channels, as only the left length is tested here. The result
// points into the caller's samples or into scratch, so both must stay alive while it is used.
SincWindowPair select_sinc_window(std::span<const float> left, std::span<const float> right,
                                  std::int64_t start, bool wrap, float* scratch) noexcept {
  if (window_inside(left.size(), start)) {
    return {left.data() + start, right.data() + start};
  }
  return SincWindow::gather_wrapped(left, right, start, wrap, scratch);
}

SincSample SincWindow::address(const SincKernels& kernels, std::span<const float> left,
                               std::span<const float> right, double position, double ratio,
                               bool wrap) noexcept {
  check_sinc_channels(left, right);
  const SincAddress a = locate(*kernels.table, reduce_position(position, left.size(), wrap), ratio);
  float scratch[2 * kSincTaps];
  const SincWindowPair w = select_sinc_window(left, right, a.start, wrap, scratch);
  return kernels.read1(a.read, w.left, w.right);
}

// No wrap flag is needed, because a window wholly inside is the same in both modes; an empty
// result tells the caller to gather.
std::optional<SincWindowPair> SincWindow::direct_window(
    std::span<const SincReadRequest, 8> requests, const std::int64_t* starts,
    std::size_t lane) noexcept {
  const SincReadRequest& q = requests[lane];
  const std::int64_t start = starts[lane];
  if (!window_inside(q.left.size(), start)) return std::nullopt;
  if (!window_inside(q.right.size(), start)) {
    invariant_failure("the right channel of a windowed-sinc read is shorter than the left one");
  }
  return SincWindowPair{q.left.data() + start, q.right.data() + start};
}

}  // namespace dsp
