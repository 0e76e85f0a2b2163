/*
 * Compares the AVX and AVX-512 oscillator kernels with portable code on the same input.
 * Interpolation and sine lookup must agree bit for bit, so they use same_bits; the decimator
 * filters may add in another order and get a small tolerance. runs() guards each wide call,
 * because executing instructions the processor lacks would end the whole test program.
 */
#include "synth/phase_reconstruction/oscillator_kernels.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <limits>
#include <vector>

#include "base/cpu_features.h"
#include "synth/phase_reconstruction/decimator/plain.h"

namespace synth {
namespace {

bool runs(std::uint32_t needed, const char* name) {
  // Every bit of the mask must be present, so a kernel that needs two features passes both at
  // once.
  if ((base::cpu_features() & needed) == needed) return true;
  std::printf("skipped: the processor cannot run the %s kernels\n", name);
  return false;
}

bool same_bits(double a, double b) {
  // Unlike ==, this tells 0.0 from -0.0 and accepts a NaN with the same payload.
  return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

TEST(OscillatorKernels, InterpolationIsBitIdenticalInEveryForm) {
  // The frames below give the three components amplitudes of 0.1, 1 and 10, so a kernel reading
  // the wrong component gives clearly different sums.
  const LagrangeSubstepKernel basis = LagrangeSubstepKernel::build_for(0);
  SubstepFrames frames{};
  for (std::size_t k = 0; k < 20; ++k)
    for (std::size_t c = 0; c < 3; ++c)
      frames[k][c] = std::sin(0.7 * double(k) + double(c)) * std::pow(10.0, double(c) - 1.0);
  for (std::size_t c = 0; c < 3; ++c) {
    std::array<double, 32> portable{}, wide{};
    interpolate_portable(basis, frames, c, portable);
    // The plain sum of the basis rows: the reference order.
    for (std::size_t j = 0; j < 32; ++j) {
      // Floating-point addition is not associative, so the reference fixes the order: start at
      // zero and add frames 0 to 19 in turn. A form that grouped the frames differently could
      // change the last bits.
      double r = 0.0;
      for (std::size_t k = 0; k < 20; ++k) r = r + frames[k][c] * basis.weights[k][j];
      EXPECT_TRUE(same_bits(portable[j], r));
    }
    if (runs(base::kCpuAvx, "AVX")) {
      interpolate_avx(basis, frames, c, wide);
      for (std::size_t j = 0; j < 32; ++j) EXPECT_TRUE(same_bits(wide[j], portable[j])) << j;
    }
    if (runs(base::kCpuAvx512f, "AVX-512")) {
      interpolate_avx512(basis, frames, c, wide);
      for (std::size_t j = 0; j < 32; ++j) EXPECT_TRUE(same_bits(wide[j], portable[j])) << j;
    }
  }
  std::array<double, 32> out{};
  // Only components 0 to 2 exist, so asking for component 3 must abort before any frame is read.
  EXPECT_DEATH(interpolate_portable(basis, frames, 3, out), "index out of range");
}

TEST(OscillatorKernels, SineLookupIsBitIdenticalAndHandlesEdgePhases) {
  const SineTable table = SineTable::build_for(0);
  std::array<double, 32> phases{};
  const double inf = std::numeric_limits<double>::infinity();
  // Whole cycles, including 1e300, must give sine zero, and so must NaN and the infinities. For
  // -1e-20, subtracting the floor rounds to exactly 1.0, so the reduced phase has to wrap back to
  // the start of the table.
  const double edge[] = {0.0, 1.0, -1.0, 1e300, -1e-20, std::nan(""), inf, -inf, 0.25};
  // The other phases run from about -0.59 to 2.13 cycles, covering negative phases and several
  // periods.
  for (std::size_t j = 0; j < 32; ++j) phases[j] = j < 9 ? edge[j] : 0.123456789 * double(j) - 1.7;
  std::array<double, 32> portable{}, wide{};
  sine_lookup_packed(phases, table, portable);
  // The bit comparison asks for positive zero: a -0.0 from a negative phase fails.
  for (std::size_t j = 0; j < 8; ++j) EXPECT_TRUE(same_bits(portable[j], 0.0)) << phases[j];
  // A quarter cycle is the peak of the sine.
  EXPECT_EQ(portable[8], 1.0);
  for (std::size_t j = 9; j < 32; ++j)
    EXPECT_NEAR(portable[j], std::sin(2.0 * M_PI * phases[j]), 1e-9);
  if (runs(base::kCpuAvx, "AVX")) {
    sine_lookup_avx(phases, table, wide);
    for (std::size_t j = 0; j < 32; ++j) EXPECT_TRUE(same_bits(wide[j], portable[j])) << phases[j];
  }
  // The AVX-512 lookup needs AVX2 as well, so both bits are tested together.
  if (runs(base::kCpuAvx2 | base::kCpuAvx512f, "AVX-512")) {
    sine_lookup_avx512(phases, table, wide);
    for (std::size_t j = 0; j < 32; ++j) EXPECT_TRUE(same_bits(wide[j], portable[j])) << phases[j];
  }
}

// Filters regroup their sums: equal to the portable stage within a few roundings of the
// sum of the absolute terms.
TEST(OscillatorKernels, HalfbandAndFinalLowpassAgreeWithThePortableStages) {
  const DecimatorKernel kernel = DecimatorKernel::design_for(0);
  std::vector<double> window(47), centre(16);
  for (std::size_t i = 0; i < window.size(); ++i)
    window[i] = std::sin(0.37 * double(i)) + 0.01 * double(i);
  for (std::size_t i = 0; i < centre.size(); ++i) centre[i] = std::cos(0.21 * double(i));
  // The reference is computed inside check, so each wide form is compared with portable output of
  // its own length n.
  const auto check = [&](std::size_t n, auto wide) {
    std::vector<double> reference(n), out(n);
    // Each of the n outputs needs its own position in a sliding window of 32 samples, hence n + 31
    // inputs: 47 for 16 outputs, 39 for 8 and 35 for 4.
    halfband_output(kernel.halfband, std::span<const double>(window).first(n + 31),
                    std::span<const double>(centre).first(n), reference);
    wide(out);
    for (std::size_t j = 0; j < n; ++j) EXPECT_NEAR(out[j], reference[j], 1e-14) << n << " " << j;
  };
  if (runs(base::kCpuAvx, "AVX")) {
    check(16, [&](std::vector<double>& o) {
      // The spans carry their lengths in their types, so passing a window meant for another block
      // size would not compile.
      halfband32_avx(kernel.halfband, std::span<const double, 47>(window.data(), 47),
                     std::span<const double, 16>(centre.data(), 16),
                     std::span<double, 16>(o.data(), 16));
    });
    check(8, [&](std::vector<double>& o) {
      halfband16_avx(kernel.halfband, std::span<const double, 39>(window.data(), 39),
                     std::span<const double, 8>(centre.data(), 8),
                     std::span<double, 8>(o.data(), 8));
    });
    check(4, [&](std::vector<double>& o) {
      halfband8_avx(kernel.halfband, std::span<const double, 35>(window.data(), 35),
                    std::span<const double, 4>(centre.data(), 4),
                    std::span<double, 4>(o.data(), 4));
    });
  }
  if (runs(base::kCpuAvx512f, "AVX-512")) {
    check(16, [&](std::vector<double>& o) {
      halfband32_avx512(kernel.halfband, std::span<const double, 47>(window.data(), 47),
                        std::span<const double, 16>(centre.data(), 16),
                        std::span<double, 16>(o.data(), 16));
    });
    check(8, [&](std::vector<double>& o) {
      halfband16_avx512(kernel.halfband, std::span<const double, 39>(window.data(), 39),
                        std::span<const double, 8>(centre.data(), 8),
                        std::span<double, 8>(o.data(), 8));
    });
  }
  // The final lowpass turns the whole history of 129 samples into one output, so each wide form is
  // judged by a single number.
  std::array<double, 129> history{};
  // An asymmetric history, so that a wrong mirror pairing shows.
  for (std::size_t i = 0; i < 129; ++i)
    history[i] = std::sin(0.05 * double(i * i)) + 0.001 * double(i);
  // The portable final stage is the reference for both wide forms.
  const double reference = PlainDecimator::final_stage(0, kernel, history);
  if (runs(base::kCpuAvx, "AVX")) {
    EXPECT_NEAR(final_fir_avx(kernel, history), reference, 1e-14);
  }
  if (runs(base::kCpuAvx512f, "AVX-512")) {
    EXPECT_NEAR(final_fir_avx512(kernel, history), reference, 1e-14);
  }
}

}  // namespace
}  // namespace synth
