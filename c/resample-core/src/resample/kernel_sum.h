#pragma once
// The 256-tap dot product behind every kernel evaluation, in two builds that give
// identical bits: sixteen lane sums (lane j adds taps i ≡ j mod 16 in order) joined
// in one fixed tree. The baseline build runs four 4-wide accumulators, the AVX2
// build two 8-wide ones holding the same sixteen lanes; neither fuses multiply-add.

namespace resample::detail {

using KernelSum = float (*)(const float* x, const float* row) noexcept;

float kernel_sum_baseline(const float* x, const float* row) noexcept;
// Only called when the processor has AVX2; never inlined into baseline code.
float kernel_sum_avx2(const float* x, const float* row) noexcept;

// The build for this processor, chosen once per kernel.
KernelSum select_kernel_sum() noexcept;

}  // namespace resample::detail
