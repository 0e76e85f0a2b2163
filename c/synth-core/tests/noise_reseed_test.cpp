/*
 * Checks reseeding and copying of NoiseSpectrum in both of its forms, chosen by the constructor's
 * last argument. The tests drive a spectrum until its memories are non-zero, reseed or copy it,
 * then compare generator words and outputs exactly.
 */
#include <gtest/gtest.h>

#include "base/splitmix64.h"
#include "synth/physical_noise.h"

namespace synth {
namespace {

// Runs the spectrum on a loud input so that every section's memory is non-zero.
void excite(NoiseSpectrum& n) {
  for (int i = 0; i < 64; ++i) (void)n.process(i % 2 ? 0.9f : -0.7f);
}

bool memories_clear(const NoiseSpectrum& n) {
  // A null physical_model() selects the colored form, whose sections keep one state instead of
  // slots 2 and 3.
  if (const PhysicalNoiseSpectrum* p = n.physical_model()) {
    for (const auto& s : p->sections()) {
      if (s[2] != 0.0 || s[3] != 0.0) return false;
    }
    return true;
  }
  for (const auto& s : n.colored_model()->sections()) {
    if (s.state != 0.0) return false;
  }
  return true;
}

TEST(NoiseSpectrumReseed, FillsTheGeneratorAndClearsTheSections) {
  for (const bool physical : {true, false}) {
    for (const std::uint64_t seed : {0ull, 42ull, 0xFFFFFFFFFFFFFFFFull}) {
      NoiseSpectrum n(48000.0f, 12, SpectrumGeometry{}, physical);
      excite(n);
      // Without this check, a reseed that cleared nothing could still pass.
      ASSERT_FALSE(memories_clear(n));
      n.reseed(seed);
      EXPECT_TRUE(memories_clear(n)) << physical << " " << seed;
      base::SplitMix64 rng(seed);
      for (std::size_t k = 0; k < 4; ++k) EXPECT_EQ(n.generator()[k], rng.next()) << k;
      // The memories go, the coefficients stay: the same input gives the same output.
      NoiseSpectrum fresh(48000.0f, 12, SpectrumGeometry{}, physical);
      // fresh is never reseeded, so equality also requires that the output not depend on the
      // generator.
      EXPECT_EQ(n.process(0.5f), fresh.process(0.5f));
    }
  }
  NoiseSpectrum zero(48000.0f, 1, SpectrumGeometry{}, true);
  zero.reseed(0);
  // The literal pins the first word independently of base::SplitMix64, which supplies the expected
  // values above.
  EXPECT_EQ(zero.generator()[0], 0xE220A8397B1DCDAFull);
}

TEST(NoiseSpectrumCopy, CopiesEverythingOfTheSameForm) {
  for (const bool physical : {true, false}) {
    SpectrumGeometry tilted;
    tilted.slope = -6.0f;
    NoiseSpectrum a(48000.0f, 32, tilted, physical);
    a.reseed(7);
    excite(a);
    // b starts with 3 against a's 32 and without the tilt, so matching outputs need more than
    // copied memories.
    NoiseSpectrum b(48000.0f, 3, SpectrumGeometry{}, physical);
    b.copy_from(a);
    EXPECT_EQ(b.generator(), a.generator());
    for (int i = 0; i < 16; ++i) {
      const float x = 0.1f * static_cast<float>(i % 5) - 0.2f;
      EXPECT_EQ(b.process(x), a.process(x)) << physical << " " << i;
    }
  }
}

TEST(NoiseSpectrumCopyDeathTest, AnotherFormIsABrokenInvariant) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  NoiseSpectrum physical(48000.0f, 4, SpectrumGeometry{}, true);
  const NoiseSpectrum colored(48000.0f, 4, SpectrumGeometry{}, false);
  // The second argument is a pattern matched against the dying process's stderr.
  EXPECT_DEATH(physical.copy_from(colored), "checkpoint construction law");
}

}  // namespace
}  // namespace synth
