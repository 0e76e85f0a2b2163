#pragma once
// The YIN estimator (de Cheveigné and Kawahara) on one window: the difference
// function over lags below `padding`, each lag comparing size - padding sample
// pairs centred in the window, normalised by its cumulative mean. The first dip
// below 1 - clarity threshold (and within 0.1 of the deepest), followed to its
// minimum and refined by a parabola through the differences, is the period.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace pitch {

struct YinEstimate {
  float frequency_hz = 0.0f;
  float clarity = 0.0f;  // 1 - the normalised difference at the period, 0..=1
};

// Scratch for windows of `size` samples with `padding` lags; reused across frames
// so that estimating allocates nothing. [worker]
class YinEstimator {
 public:
  YinEstimator(std::size_t size, std::size_t padding);

  std::size_t size() const noexcept { return size_; }
  std::size_t padding() const noexcept { return padding_; }

 private:
  friend std::optional<YinEstimate> yin_estimate(YinEstimator&, std::span<const float>, std::size_t,
                                                 std::uint32_t, float, float, float, float);
  std::size_t size_;
  std::size_t padding_;
  std::vector<float> difference_;  // d(tau), one value per lag
  std::vector<float> normalized_;  // d'(tau)
};

// The pitch of `window` (its first `size` samples), or nothing when the window's
// energy (sum of squares) is below `power_threshold`, no lag dips below
// 1 - `clarity_threshold`, or the frequency lies outside min_hz..=max_hz. [worker]
std::optional<YinEstimate> yin_estimate(YinEstimator& estimator, std::span<const float> window,
                                        std::size_t size, std::uint32_t sample_rate, float min_hz,
                                        float max_hz, float power_threshold,
                                        float clarity_threshold);

}  // namespace pitch
