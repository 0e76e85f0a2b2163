#pragma once
// The one filter set of the 32:1 return path of phase-reconstructed sources: a 63-tap
// halfband (centre 0.5) used by four halving stages and a 129-tap Kaiser lowpass that
// halves once more. The plain binary64 chain and the outward-rounded bound chain read the
// same coefficients, so the certified enclosure is about the very filter that renders.

#include <array>
#include <cstdint>

namespace synth {

// Which step of the return path first held a non-finite value.
enum class ReturnStage : std::uint8_t {
  Input = 0,
  Halfband1 = 1,
  Halfband2 = 2,
  Halfband3 = 3,
  Halfband4 = 4,
  FinalReturn = 5,
};

// lane: index within the stage's block (0 for FinalReturn).
struct PhaseReturnFailure {
  ReturnStage stage = ReturnStage::Input;
  std::uint64_t lane = 0;
  friend bool operator==(const PhaseReturnFailure&, const PhaseReturnFailure&) = default;
};

struct DecimatorKernel {
  // c_k weighs the two taps at distance 31 - 2k from the centre (c_0 outermost).
  std::array<double, 16> halfband{};
  // g_j weighs the two taps at distance 64 - j from the centre (g_0 outermost).
  std::array<double, 64> final_side{};
  double final_centre = 0.0;
  // 2 AVX-512F, 1 AVX, 0 baseline: picks the plain chain's vector routines.
  std::uint8_t vector_level = 0;
  // 1 when the bound chain may use the AVX2 packed enclosure kernel (same results).
  std::uint8_t packed_avx2 = 0;

  // Designs the coefficients and reads the cached processor feature word. [any thread]
  static DecimatorKernel design() noexcept;
  // The same with an injected feature word (base::CpuFeature bits). [any thread]
  static DecimatorKernel design_for(std::uint32_t cpu_features) noexcept;
};

// The design's intermediate values, for checks against their published figures.
namespace decimator_design {
// Modified Bessel function I0 by its power series in q = (x / 2)^2.
double bessel_i0(double q) noexcept;
// The 65 windowed-sinc taps before normalisation (index 64 the centre) and their
// normaliser r = 2 x sum(sides) + centre.
struct FinalTaps {
  std::array<double, 65> taps{};
  double normaliser = 0.0;
};
FinalTaps final_taps() noexcept;
}  // namespace decimator_design

}  // namespace synth
