/*
 * Turns a grid of 88 activations per frame into pitch bend points for one note. Frame times rise
 * with the frame number, so a binary search finds the frames inside the note's time span. Each of
 * those frames gives at most one point, the activation-weighted mean offset of the bins around the
 * note.
 */
#include "synth/pitch_bends.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace synth {
namespace {

constexpr std::size_t kBins = 88;

// The smallest frame in [lo, hi) whose time passes the test, or hi.
template <typename Pred>
std::size_t first_frame(std::size_t lo, std::size_t hi, Pred passes) {
  while (lo < hi) {
    const std::size_t mid = lo + (hi - lo) / 2;
    if (passes(model_frame_time_ms(mid))) {
      hi = mid;
    } else {
      lo = mid + 1;
    }
  }
  return lo;
}

}  // namespace

std::uint64_t model_frame_time_ms(std::uint64_t frame) noexcept {
  // Each full 172 frames take off about 10.3 ms, less than the 11.6 ms a frame adds, so times
  // still rise as first_frame needs: frame 171 is at 1985 ms, frame 172 at 1987.
  const float steps = static_cast<float>(frame / 172);
  float x = static_cast<float>(frame) * 256.0f / 22050.0f - steps * 0.010326076f;
  x = std::max(x, 0.0f);
  const float ms = std::round(x * 1000.0f);
  if (!(ms > 0.0f)) return 0;
  // The limit is 2^64, from which the cast would be undefined.
  if (ms >= 1.8446744e19f) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(ms);
}

std::vector<PitchBendPoint> note_pitch_bends(std::span<const float> activations, std::uint8_t pitch,
                                             std::uint64_t start_ms, std::uint64_t end_ms) {
  std::vector<PitchBendPoint> points;
  if (pitch <= 20 || pitch - 21 >= static_cast<int>(kBins) || start_ms >= end_ms) return points;
  const int d = pitch - 21;
  const std::size_t frames = activations.size() / kBins;
  const std::size_t first = first_frame(0, frames, [&](std::uint64_t t) { return t >= start_ms; });
  // A frame exactly at end_ms is still included.
  const std::size_t last = first_frame(first, frames, [&](std::uint64_t t) { return t > end_ms; });
  const int lo = std::max(d - 2, 0);
  const int hi = std::min(d + 2, static_cast<int>(kBins) - 1);
  for (std::size_t f = first; f < last; ++f) {
    float sum = 0.0f;
    float total = 0.0f;
    for (int b = lo; b <= hi; ++b) {
      const std::size_t at = f * kBins + static_cast<std::size_t>(b);
      float v = at < activations.size() ? activations[at] : 0.0f;
      // Written negated so that NaN also counts as silence.
      if (!(v > 0.05f)) v = 0.0f;
      if (v != 0.0f) {
        sum += static_cast<float>(b - d) * v;
        total += v;
      }
    }
    // Silent frames give no point, which also avoids dividing by zero. Activations 0.3 at the note
    // and 0.1 one bin above give 0.1 / 0.4 = 0.25.
    if (total > 0.0f)
      points.push_back({model_frame_time_ms(f), std::clamp(sum / total, -2.0f, 2.0f)});
  }
  return points;
}

}  // namespace synth
