/*
 * Checks grain control clamping, the distance between two harmonic coefficient lists, and the text
 * of audio errors. The tests share no state, and each builds its inputs locally. Clamped controls
 * and error texts must match exactly, while distances that involve rounding are held between a
 * lower and an upper bound.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "synth/audio_error.h"
#include "synth/grain_controls.h"
#include "synth/wavetable/harmonic_distance.h"

namespace synth {
namespace {

constexpr float kNaNf = std::numeric_limits<float>::quiet_NaN();
constexpr float kInff = std::numeric_limits<float>::infinity();
using Coefficients = std::vector<dsp::HarmonicCoefficient>;

TEST(GrainControls, NonFiniteTakesTheDefaultThenClamps) {
  GrainControls raw;
  for (auto& group : raw.groups) group.fill(kNaNf);
  // Integer words have no NaN to replace, so they must come back unchanged, even with all bits
  // set.
  raw.words = {7, 0xFFFFFFFFu};
  const GrainControls defaults = raw.sanitized();
  const float expected[4][4] = {{0, 1, 0.5f, 0}, {40, 0, 100, 0}, {0, 0, 0, 0}, {0, 0, 0.5f, 0.5f}};
  for (int g = 0; g < 4; ++g) {
    for (int p = 0; p < 4; ++p) EXPECT_EQ(defaults.groups[g][p], expected[g][p]) << g << p;
  }
  EXPECT_EQ(defaults.words, raw.words);

  // Each case overrides one control. Infinity is replaced, not clamped: group 1, position 0 gives
  // its default 40, while the finite 1500 is cut to the limit 1000.
  const struct {
    int g, p;
    float in, out;
  } cases[] = {
      {1, 0, kInff, 40},  {1, 2, 0, 1},         {3, 3, 1, 0.95f},     {3, 2, 0, 0.05f},
      {0, 3, -9, -4},     {2, 1, 5000, 2400},   {3, 1, 30, 24},       {2, 3, -kInff, 0},
      {1, 0, 1500, 1000}, {0, 2, 0.25f, 0.25f}, {2, 3, -0.5f, -0.5f},
  };
  for (const auto& c : cases) {
    GrainControls controls;
    controls.groups[c.g][c.p] = c.in;
    EXPECT_EQ(controls.sanitized().groups[c.g][c.p], c.out) << c.g << "." << c.p << " " << c.in;
  }
}

TEST(HarmonicDistance, CertifiesTwiceTheSummedPartDistances) {
  const Coefficients a = {{0.5, -0.25}, {1e-3, 2.0}};
  EXPECT_EQ(harmonic_distance(a, a), 0.0);  // exactly, without outward steps
  EXPECT_EQ(harmonic_distance({}, {}), 0.0);

  // Different lengths: the missing tail counts against zeros.
  const Coefficients b = {{0.5, -0.25}, {1e-3, 2.0}, {0.125, -0.5}};
  const double tail = harmonic_distance(a, b);
  // The tail gives 2 * (0.125 + 0.5) = 1.25. The result may exceed that by rounding but must not
  // fall below it.
  EXPECT_GE(tail, 2 * (0.125 + 0.5));
  EXPECT_LT(tail, 2 * (0.125 + 0.5) * (1 + 1e-15));
  EXPECT_EQ(harmonic_distance(b, a), tail);

  const Coefficients c = {{0.1, 0.2}, {0.3, 0.4}};
  const Coefficients d = {{0.2, 0.1}, {0.3, -0.4}};
  const double distance = harmonic_distance(c, d);
  // The parts differ by 0.1, 0.1, 0 and 0.8, so the doubled sum is 2.0.
  const long double exact = 2.0L * ((0.2L - 0.1L) + (0.2L - 0.1L) + 0.8L);
  EXPECT_GE(static_cast<long double>(distance), exact * (1 - 1e-15L));
  EXPECT_LT(distance, 2 * 1.0 * (1 + 1e-14));

  const Coefficients nan = {{0.1, std::nan("")}};
  EXPECT_EQ(harmonic_distance(nan, c), std::numeric_limits<double>::infinity());
  // NaN differs even from itself, so passing the same list twice must not give zero.
  EXPECT_EQ(harmonic_distance(nan, nan), std::numeric_limits<double>::infinity());
}

TEST(AudioError, DisplaysEachKind) {
  using K = AudioError::Kind;
  // The third field supplies the sample rate and the fourth the byte count, which here needs more
  // than 32 bits.
  const struct {
    AudioError error;
    const char* text;
  } cases[] = {
      {{K::Io, "disk gone"}, "io error: disk gone"},
      {{K::Decode, "bad frame"}, "decode failed: bad frame"},
      {{K::Encode, "no encoder"}, "encode failed: no encoder"},
      {{K::UnsupportedSampleRate, "", 7}, "unsupported sample rate: 7"},
      {{K::InvalidInput, "empty"}, "invalid input: empty"},
      {{K::AllocationFailed, "grain buffer", 0, 123456789012},
       "audio allocation failed for grain buffer (123456789012 bytes requested)"},
      {{K::BackendUnavailable, "none"}, "backend unavailable: none"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.error.display(), c.text);
}

}  // namespace
}  // namespace synth
