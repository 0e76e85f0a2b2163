#pragma once
// Runs a sample-shaping function at 1x, 2x or 4x the block's rate: half-band
// interpolation up, the shaper in place, a half-band (4x) and a 79-tap low-pass
// decimation down. The linear-phase path delays the signal by 30.5 (2x) or
// 41.75 (4x) base-rate samples and does not compensate it.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace fx {

enum class OversampleFactor : std::uint8_t { X1 = 0, X2 = 1, X4 = 2 };

// A byte from settings as a factor: values above 2 count as 4x.
OversampleFactor oversample_factor_from(std::uint8_t value) noexcept;
// 1, 2 or 4.
unsigned rate_multiplier(OversampleFactor factor) noexcept;

class Oversampler {
 public:
  static constexpr std::size_t kFinalTaps = 79;
  static constexpr std::size_t kHalfBandTaps = 24;  // the odd-offset taps of a 47-tap half-band

  // Designs both filters; histories zero, scratch empty. [any thread]
  explicit Oversampler(OversampleFactor factor);

  // Grows the scratch for blocks of up to `max_frames` (never shrinks); allocates.
  // Should memory run out, the scratch keeps its size. [any thread] but the audio thread
  void prepare(std::size_t max_frames) noexcept;

  // Processes `block` in place; `shaper(std::span<float>)` rewrites the samples
  // at the working rate. A block longer than prepared grows the scratch first
  // (allocation); should that fail it is processed in pieces that fit, which
  // gives the same output. [audio thread] once prepared
  template <class Shaper>
  void process(std::span<float> block, Shaper&& shaper) noexcept {
    if (block.empty()) return;
    if (factor_ == OversampleFactor::X1) {
      shaper(block);
      return;
    }
    if (capacity() < block.size()) grow(block.size(), factor_);
    const std::size_t piece = capacity();
    if (piece == 0) {  // no memory at all: silence rather than a crash
      for (float& x : block) x = 0.0f;
      return;
    }
    for (std::size_t at = 0; at < block.size(); at += piece) {
      const std::span<float> part = block.subspan(at, std::min(piece, block.size() - at));
      shaper(raise(part));
      lower(part);
    }
  }

  // Zeroes every history; taps, factor and scratch stay. [audio thread]
  void reset() noexcept;
  // A different factor is stored and the histories zeroed; the same one keeps them.
  // [audio thread]
  void set_factor(OversampleFactor factor) noexcept;
  OversampleFactor factor() const noexcept { return factor_; }

  const std::array<float, kFinalTaps>& final_taps() const noexcept { return final_taps_; }
  const std::array<float, kHalfBandTaps>& half_band_taps() const noexcept { return half_band_; }

 private:
  // Each filter keeps the newest input samples it still needs in front of the
  // next block's, in linear arrays, so that many outputs are computed side by
  // side; every output sums its taps in the same order as one at a time.
  static constexpr std::size_t kHalfBandHistory = kHalfBandTaps - 1;  // 23
  static constexpr std::size_t kFinalHistory = kFinalTaps / 2;        // 39 per phase

  // Offsets into the one scratch buffer for a block of n base-rate frames.
  struct Layout {
    std::size_t input, sums, twice, raised, four, even4, odd4, even, odd, total;
  };
  static Layout layout(std::size_t n, OversampleFactor factor) noexcept;

  // Grows the scratch for n frames at `factor`, zero-filled; keeps the old size
  // when memory runs out.
  void grow(std::size_t n, OversampleFactor factor) noexcept;
  // Frames per block the scratch holds at the current factor.
  std::size_t capacity() const noexcept;
  std::span<float> raise(std::span<float> block) noexcept;
  void lower(std::span<float> block) noexcept;
  // Interpolates `in` (n samples) to 2n samples at `out`, its history in front
  // of the copy at `work` (23 + n samples).
  void upsample(std::span<const float> in, float* work, float* sums, float* out,
                std::array<float, kHalfBandHistory>& history) noexcept;
  // Decimates 2n samples at `in` by the final low-pass into n samples at `out`.
  void decimate_final(const float* in, std::size_t n, float* even, float* odd, float* out) noexcept;

  std::array<float, kFinalTaps> final_taps_{};
  std::array<float, kHalfBandTaps> half_band_{};
  std::array<float, kHalfBandHistory> stage1_history_{};
  std::array<float, kHalfBandHistory> stage2_history_{};
  std::array<float, kHalfBandHistory> decimator_even_{};  // 4x samples 2q
  std::array<float, kHalfBandHistory> decimator_odd_{};   // 4x samples 2q + 1
  std::array<float, kFinalHistory> final_even_{};
  std::array<float, kFinalHistory> final_odd_{};
  OversampleFactor factor_;
  std::vector<float> scratch_;
};

}  // namespace fx
