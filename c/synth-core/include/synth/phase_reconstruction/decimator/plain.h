#pragma once
// The binary64 return path: four halfband stages (32 -> 16 -> 8 -> 4 -> 2) and the final
// 129-tap lowpass over a history of twice-rate values. The rings are stored twice over so
// every filter window is one contiguous run.

#include <array>
#include <cstdint>
#include <expected>
#include <span>

#include "synth/phase_reconstruction/decimator/kernel.h"

namespace synth {

// One halfband stage: the first value of each input pair in a doubled ring of 64 (slots i
// and 64 + i equal), the second in a ring of 32; position is the slot of the newest pair.
struct HalfbandRing {
  std::array<double, 128> even{};
  std::array<double, 32> odd{};
  std::uint64_t position = 0;
};

// The whole plain return-path state of one source: stages 1..4, then the doubled ring of
// 256 twice-rate values and the slot of the newest.
struct PlainReturnState {
  std::array<HalfbandRing, 4> stages{};
  std::array<double, 512> history{};
  std::uint64_t index = 0;
};

// out[j] = 0.5 x centre[j] + sum_k c_k (window[j + k] + window[j + 31 - k]); the window
// must hold out.size() + 31 values and centre out.size(), else abort. [audio thread]
void halfband_output(const std::array<double, 16>& c, std::span<const double> window,
                     std::span<const double> centre, std::span<double> out) noexcept;

// One output of a halfband stage of N outputs (N = 2, 4, 8 or 16, one per stage): the
// symmetric 32-tap sum from x[a] to x[a + 31] plus half of centre[a], with the same
// arithmetic and order as halfband_output. a >= N or a + 31 beyond x aborts.
template <std::size_t N>
struct HalfbandKernel {
  static_assert(N == 2 || N == 4 || N == 8 || N == 16);
  std::array<double, 16> h{};
  std::span<const double> x;
  std::array<double, N> centre{};

  // [audio thread]
  double output(std::size_t a) const noexcept;
};

namespace detail {
[[noreturn]] void halfband_index_failure() noexcept;
inline double halfband_at(const std::array<double, 16>& c, const double* w,
                          double centre) noexcept {
  double acc = c[0] * (w[0] + w[31]);
  for (std::size_t k = 1; k < 16; ++k) acc = acc + c[k] * (w[k] + w[31 - k]);
  return acc + 0.5 * centre;
}
}  // namespace detail

template <std::size_t N>
double HalfbandKernel<N>::output(std::size_t a) const noexcept {
  if (a >= N || a + 31 >= x.size()) detail::halfband_index_failure();
  return detail::halfband_at(h, x.data() + a, centre[a]);
}

struct PlainDecimator {
  // One stage: input.size() is 2 x output.size() (32, 16, 8 or 4 inputs); a non-finite
  // input is taken as 0. [audio thread]
  static void halfband_stage(HalfbandRing& ring, const std::array<double, 16>& c,
                             std::span<const double> input, std::span<double> output) noexcept;

  // The final lowpass over 129 values, oldest first, centred on window[64]. The vector
  // level is accepted for the kernel choice; every level computes the baseline sum.
  // [audio thread]
  static double final_stage(std::uint8_t vector_level, const DecimatorKernel& kernel,
                            std::span<const double, 129> window) noexcept;

  // Writes two twice-rate values after the newest slot (both copies) and returns the
  // newest 129, oldest first. [audio thread]
  static std::span<const double, 129> push_history(PlainReturnState& state, double first,
                                                   double second) noexcept;

  // 32 sub-samples, oldest first, to one output sample; the first non-finite input (state
  // untouched) or stage output (stages so far advanced) is named. [audio thread]
  static std::expected<double, PhaseReturnFailure> return_block(
      PlainReturnState& state, const DecimatorKernel& kernel,
      const std::array<double, 32>& input) noexcept;
};

// The chain under its other name.
inline std::expected<double, PhaseReturnFailure> decimate_phase_return(
    PlainReturnState& state, const DecimatorKernel& kernel,
    const std::array<double, 32>& input) noexcept {
  return PlainDecimator::return_block(state, kernel, input);
}

}  // namespace synth
