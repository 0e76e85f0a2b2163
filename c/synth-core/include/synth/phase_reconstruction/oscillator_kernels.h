#pragma once
// The four- and eight-lane forms of the phase-reconstructed sine source's inner kernels:
// sub-step interpolation, packed sine lookup, the 32->16, 16->8 and 8->4 halfband stages
// and the final 129-tap lowpass. Interpolation and sine lookup give the portable forms'
// bits (same products, same order, no fused operations); the filters group their sums
// per lane and agree with the portable forms to rounding. Each must be called only when
// the processor has its features (base/cpu_features.h); none allocates. [audio thread]

#include <array>
#include <cstddef>
#include <span>

#include "synth/phase_reconstruction/decimation/substep.h"
#include "synth/phase_reconstruction/decimator/kernel.h"
#include "synth/phase_reconstruction/source/runtime.h"

namespace synth {

// Output j = sum over nodes k of frames[k][channel] x basis.weights[k][j], from 0 in
// ascending k; a channel above 2 aborts.
void interpolate_portable(const LagrangeSubstepKernel& basis, const SubstepFrames& frames,
                          std::size_t channel, std::array<double, 32>& out) noexcept;
void interpolate_avx(const LagrangeSubstepKernel& basis, const SubstepFrames& frames,
                     std::size_t channel, std::array<double, 32>& out) noexcept;
void interpolate_avx512(const LagrangeSubstepKernel& basis, const SubstepFrames& frames,
                        std::size_t channel, std::array<double, 32>& out) noexcept;

// The portable lookup is packed_sine (source/runtime.h).
void sine_lookup_avx(const std::array<double, 32>& cycles, const SineTable& table,
                     std::array<double, 32>& out) noexcept;
void sine_lookup_avx512(const std::array<double, 32>& cycles, const SineTable& table,
                        std::array<double, 32>& out) noexcept;

// Halfband stages of out.size() outputs over a window of out.size() + 31 odd-phase values
// and the matching centre samples: four partial sums per output over the taps k = r mod 4,
// ((p0 + p1) + (p2 + p3)) + 0.5 x centre.
void halfband32_avx(const std::array<double, 16>& c, std::span<const double, 47> window,
                    std::span<const double, 16> centre, std::span<double, 16> out) noexcept;
void halfband32_avx512(const std::array<double, 16>& c, std::span<const double, 47> window,
                       std::span<const double, 16> centre, std::span<double, 16> out) noexcept;
void halfband16_avx(const std::array<double, 16>& c, std::span<const double, 39> window,
                    std::span<const double, 8> centre, std::span<double, 8> out) noexcept;
void halfband16_avx512(const std::array<double, 16>& c, std::span<const double, 39> window,
                       std::span<const double, 8> centre, std::span<double, 8> out) noexcept;
void halfband8_avx(const std::array<double, 16>& c, std::span<const double, 35> window,
                   std::span<const double, 4> centre, std::span<double, 4> out) noexcept;

// y = sum over i < 64 of w_i (x[i] + x[128 - i]) + w_64 x[64].
double final_fir_avx(const DecimatorKernel& kernel, std::span<const double, 129> x) noexcept;
double final_fir_avx512(const DecimatorKernel& kernel, std::span<const double, 129> x) noexcept;

}  // namespace synth
