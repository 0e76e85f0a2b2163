#pragma once
// The 256-tap dot product behind every kernel evaluation, in builds that give
// identical bits: sixteen lane sums (lane j adds taps i ≡ j mod 16 in order) joined
// in one fixed tree. The baseline build runs four 4-wide accumulators, the AVX2
// build two 8-wide ones and the AVX-512 build one 16-wide one holding the same
// sixteen lanes; none fuses multiply-add.
//
// One sum is a chain of sixteen dependent additions per accumulator, so a lone sum
// waits on the adder's latency. The grouped forms compute two or four sums (x[k]
// against row[k]) side by side; each result equals the single sum of its pair to
// the bit, and the independent chains keep the adder busy.

namespace resample::detail {

using KernelSum = float (*)(const float* x, const float* row) noexcept;
using KernelSums = void (*)(const float* const* x, const float* const* row, float* out) noexcept;
// x against rows a and b (out: x·a, x·b), and two channels against both (out: x0·a,
// x0·b, x1·a, x1·b): the frames are read once for both rows.
using KernelRowSums = void (*)(const float* x, const float* ra, const float* rb,
                               float* out) noexcept;
using KernelRowSums2 = void (*)(const float* x0, const float* x1, const float* ra, const float* rb,
                                float* out) noexcept;

float kernel_sum_baseline(const float* x, const float* row) noexcept;
void kernel_sums2_baseline(const float* const* x, const float* const* row, float* out) noexcept;
void kernel_sums4_baseline(const float* const* x, const float* const* row, float* out) noexcept;
void kernel_sums_rows_baseline(const float* x, const float* ra, const float* rb,
                               float* out) noexcept;
void kernel_sums_rows2_baseline(const float* x0, const float* x1, const float* ra, const float* rb,
                                float* out) noexcept;
// Only called when the processor has AVX2; never inlined into baseline code.
float kernel_sum_avx2(const float* x, const float* row) noexcept;
void kernel_sums2_avx2(const float* const* x, const float* const* row, float* out) noexcept;
void kernel_sums4_avx2(const float* const* x, const float* const* row, float* out) noexcept;
void kernel_sums_rows_avx2(const float* x, const float* ra, const float* rb, float* out) noexcept;
void kernel_sums_rows2_avx2(const float* x0, const float* x1, const float* ra, const float* rb,
                            float* out) noexcept;

// Only called when the processor has AVX-512 (F): one register holds all sixteen
// lanes. The grouped sums of the other builds serve the rare last sub-phase.
void kernel_sums_rows_avx512(const float* x, const float* ra, const float* rb, float* out) noexcept;
void kernel_sums_rows2_avx512(const float* x0, const float* x1, const float* ra, const float* rb,
                              float* out) noexcept;

// The builds for this processor, chosen once per kernel.
struct KernelSumSet {
  KernelSum one;
  KernelSums two;
  KernelSums four;
  KernelRowSums rows;
  KernelRowSums2 rows2;
};
KernelSumSet select_kernel_sums() noexcept;

}  // namespace resample::detail
