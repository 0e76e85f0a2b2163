/*
 * Fills the 32 substeps leading from one frame to the next by 20-point Lagrange interpolation, for
 * three channels. The weights are computed once, when the kernel is built, and expand reuses them
 * for each channel it cannot fill more simply. The SIMD level stored with them selects the
 * interpolation routine.
 */
#include "synth/phase_reconstruction/decimation/substep.h"

#include "base/cpu_features.h"
#include "dsp/invariant.h"
#include "synth/phase_reconstruction/oscillator_kernels.h"

namespace synth {

std::array<double, 32> lagrange_row(std::size_t node) noexcept {
  if (node >= 20) dsp::invariant_failure("a Lagrange row names one of the nodes 0..19");
  // Nodes sit at -9 to 10, so the substeps 1/32 to 1 run from just after node 9 up to node 10. At
  // the last one, node 10 weighs 1 and the others 0.
  const double xk = static_cast<double>(node) - 9.0;
  std::array<double, 32> row{};
  for (std::size_t j = 0; j < 32; ++j) {
    const double s = static_cast<double>(j + 1) / 32.0;
    double w = 1.0;
    for (std::size_t i = 0; i < 20; ++i) {
      if (i == node) continue;
      const double xi = static_cast<double>(i) - 9.0;
      w = w * ((s - xi) / (xk - xi));
    }
    row[j] = w;
  }
  return row;
}

LagrangeSubstepKernel LagrangeSubstepKernel::build_for(std::uint32_t cpu_features) noexcept {
  LagrangeSubstepKernel kernel;
  for (std::size_t k = 0; k < 20; ++k) kernel.weights[k] = lagrange_row(k);
  kernel.simd = (cpu_features & base::kCpuAvx512f) != 0 ? 2
                : (cpu_features & base::kCpuAvx) != 0   ? 1
                                                        : 0;
  return kernel;
}

LagrangeSubstepKernel LagrangeSubstepKernel::build() noexcept {
  return build_for(base::cpu_features());
}

void LagrangeSubstepKernel::expand(const SubstepFrames& frames, bool ramp, double increment,
                                   SubstepBlocks& out) const noexcept {
  for (std::size_t c = 0; c < 3; ++c) {
    std::array<double, 32>& values = out[c];
    if (c == 0 && ramp) {
      // The last substep lands on y + increment; the other frames are not read for this channel.
      const double y = frames[9][0];
      for (std::size_t j = 0; j < 32; ++j) {
        values[j] = (static_cast<double>(j + 1) * increment) * 0.03125 + y;
      }
      continue;
    }
    const double first = frames[0][c];
    // False for NaN, which then goes through the interpolation; a constant channel is copied
    // without the weights' rounding.
    bool constant = first == first;
    for (std::size_t k = 1; constant && k < 20; ++k) constant = frames[k][c] == first;
    if (constant) {
      values.fill(first);
      continue;
    }
    // Every form sums from +0.0 in ascending node order and gives the same bits.
    if (simd == 2) {
      interpolate_avx512(*this, frames, c, values);
    } else if (simd == 1) {
      interpolate_avx(*this, frames, c, values);
    } else {
      interpolate_portable(*this, frames, c, values);
    }
  }
}

}  // namespace synth
