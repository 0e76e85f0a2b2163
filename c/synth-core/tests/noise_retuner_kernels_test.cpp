/*
 * Compares the wide retuners with the portable one bit for bit and checks how many sections each
 * form handles in blocks. run() drives one retune function twice over the same Bank: the first
 * pass fills the cache and the second computes from it, so the order of the calls matters. Where
 * the processor lacks the feature bits a form needs, the comparisons print a notice and move on
 * instead of failing.
 */
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdio>

#include "base/cpu_features.h"
#include "synth/noise.h"

namespace synth {
namespace {

struct Bank {
  std::array<double, 32> freqs{};
  std::array<NoiseRetunerCache, 32> cache{};
  std::array<NoiseCoefficients, 32> coefficients{};
  Bank() {
    double f = 30.0;
    // The comma operator stores f before growing it, so section 0 gets 30 Hz and section 1 gets
    // 38.1 Hz.
    for (double& x : freqs) x = f, f *= 1.27;
    // The section memories: the retuner must leave them.
    for (auto& k : coefficients) k = {-9.0, -9.0, 0.125, -0.5, -9.0, -9.0, -9.0};
  }
};

using RetuneFn = void (*)(const NoiseRetuneRequest&, std::span<NoiseRetunerCache>,
                          std::span<NoiseCoefficients>);

void portable(const NoiseRetuneRequest& r, std::span<NoiseRetunerCache> cache,
              std::span<NoiseCoefficients> k) {
  NoiseRetuner::retune(r, cache, k, 0);
}

// Prepare at scale 1, then retune to `ratio`.
Bank run(RetuneFn form, std::uint32_t n, double ratio) {
  Bank b;
  form({b.freqs, 48000.0, 1.0, 0.3, n, true}, b.cache, b.coefficients);
  // With the last flag false, the pass relies on what the first one left in b.cache; on a fresh
  // Bank it would read zeros.
  form({b.freqs, 48000.0, ratio, 0.3, n, false}, b.cache, b.coefficients);
  return b;
}

TEST(NoiseRetunerKernels, WideFormsGiveThePortableBits) {
  struct Form {
    RetuneFn run;
    std::uint32_t needs;
    const char* name;
  } forms[] = {{retune_noise_sections_avx, base::kCpuAvx, "AVX"},
               {retune_noise_sections_avx512, base::kCpuAvx512f, "AVX-512"}};
  for (const Form& f : forms) {
    if ((base::cpu_features() & f.needs) != f.needs) {
      std::printf("skipped: the processor cannot run the %s retuner\n", f.name);
      continue;
    }
    // The counts fall below, on and between multiples of four and eight, so full blocks, leftovers
    // and their mixtures are compared.
    for (std::uint32_t n : {1u, 3u, 4u, 5u, 8u, 11u, 16u, 32u}) {
      for (double ratio : {1.0, 1.37, 0.25}) {
        const Bank want = run(portable, n, ratio);
        const Bank got = run(f.run, n, ratio);
        // The loop covers the whole bank even when n is smaller, so a wide form that writes past
        // its count is caught too.
        for (std::uint32_t s = 0; s < 32; ++s) {
          // Comparing bit patterns separates 0.0 from -0.0 and lets equal NaNs match, which
          // comparing doubles would not.
          for (std::size_t i = 0; i < 7; ++i)
            EXPECT_EQ(std::bit_cast<std::uint64_t>(got.coefficients[s][i]),
                      std::bit_cast<std::uint64_t>(want.coefficients[s][i]))
                << f.name << " n " << n << " ratio " << ratio << " section " << s << " value " << i;
          EXPECT_EQ(got.cache[s], want.cache[s]);
        }
      }
    }
  }
}

TEST(NoiseRetunerKernels, RatioOneIsTheIdentityAndMemoriesStay) {
  const Bank b = run(portable, 11, 1.0);
  for (std::uint32_t s = 0; s < 11; ++s) {
    const NoiseCoefficients& k = b.coefficients[s];
    EXPECT_EQ(k[4], 1.0);
    EXPECT_EQ(k[5], k[0]);
    EXPECT_EQ(k[6], k[1]);
    EXPECT_EQ(k[2], 0.125);
    EXPECT_EQ(k[3], -0.5);
  }
  EXPECT_EQ(b.coefficients[11][0], -9.0);  // past the count: untouched
}

TEST(NoiseRetunerKernels, BlocksAndTheirPortableRemainder) {
  struct Case {
    NoiseRetunerForm form;
    std::uint32_t n;
    // Sections done in whole blocks. For n = 11, AVX does two blocks of four and AVX-512 one block
    // of eight, and both leave 3 to the portable code; n = 7 does not fill an AVX-512 block.
    std::uint32_t by_blocks;
    std::uint32_t needs;
  } cases[] = {
      {NoiseRetunerForm::Avx, 3, 0, base::kCpuAvx},
      {NoiseRetunerForm::Avx, 11, 8, base::kCpuAvx},
      {NoiseRetunerForm::Avx512, 11, 8, base::kCpuAvx512f},
      {NoiseRetunerForm::Avx512, 7, 0, base::kCpuAvx512f},
      {NoiseRetunerForm::Baseline, 32, 0, 0},
  };
  for (const Case& c : cases) {
    // A form that needs nothing has a mask of 0, which passes on every processor.
    if ((base::cpu_features() & c.needs) != c.needs) {
      std::printf("skipped: the processor lacks the features of a retuner form\n");
      continue;
    }
    Bank b;
    EXPECT_EQ(retune_noise_sections(c.form, {b.freqs, 48000.0, 1.0, 0.3, c.n, true}, b.cache,
                                    b.coefficients),
              c.by_blocks)
        << c.n;
  }
  Bank b;
  std::array<double, 33> freqs{};
  EXPECT_DEATH(
      retune_noise_sections_avx({freqs, 48000.0, 1.0, 0.3, 33, true}, b.cache, b.coefficients),
      "section index past the bank");
}

}  // namespace
}  // namespace synth
