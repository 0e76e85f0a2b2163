#pragma once
// Expansion of one output step into its 32 sub-steps: three channels given at the 20
// nodes -9..10 (node 0 the start of the step, node 1 its end) are interpolated by the
// 20-point Lagrange basis at (j + 1) / 32, j = 0..31.

#include <array>
#include <cstddef>
#include <cstdint>

namespace synth {

// The 32 values L_node((j + 1) / 32) of the Lagrange basis polynomial of node `node` - 9
// (node 0..19; above aborts), each the product of 19 binary64 quotients taken in
// ascending order of the other nodes. [any thread]
std::array<double, 32> lagrange_row(std::size_t node) noexcept;
inline std::array<double, 32> cardinal_basis_row(std::size_t node) noexcept {
  return lagrange_row(node);
}

using SubstepFrames = std::array<std::array<double, 3>, 20>;  // frame k: channels 0, 1, 2
using SubstepBlocks = std::array<std::array<double, 32>, 3>;  // channel c, sub-step j

struct LagrangeSubstepKernel {
  std::array<std::array<double, 32>, 20> weights{};  // row: node, column: sub-step
  // 2 AVX-512F, 1 AVX, 0 baseline; every level computes the baseline sums.
  std::uint8_t simd = 0;

  static LagrangeSubstepKernel build() noexcept;  // reads the processor feature word
  static LagrangeSubstepKernel build_for(std::uint32_t cpu_features) noexcept;

  // Channel 0 is the straight line y + (j + 1) r / 32 from y = frame 9 when `ramp` is set;
  // a channel whose 20 values equal its first (not NaN) is copied; otherwise the weighted
  // sum in ascending node order without fused multiply-add. [audio thread]
  void expand(const SubstepFrames& frames, bool ramp, double increment,
              SubstepBlocks& out) const noexcept;
};

}  // namespace synth
