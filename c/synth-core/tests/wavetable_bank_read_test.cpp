/*
 * Checks bank validation and wavetable reading against figures and formulas written out in the
 * tests. Validation cases move one limit at a time and compare the exact message or size. Reads
 * are compared twice: loosely with a double-precision Catmull-Rom, and bit for bit with a binary32
 * model that fixes the order of operations. That model also ties the two read entry points
 * together, since the paired read must equal two separate pinned reads and the single read must
 * equal the pair's first half.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "synth/wavetable/bank.h"

namespace synth {
namespace {

// Every sample gets one value, by default well inside the +/-4 range, so a test that wants a
// refusal has to break exactly one rule itself.
WavetableBank bank(std::size_t frames, std::size_t size, std::uint32_t id, float value = 0.5f) {
  return {std::vector<std::vector<float>>(frames, std::vector<float>(size, value)), id};
}

TEST(WavetableBankLimits, SampleTotalsBoundsAndFigures) {
  // 32 * 2048 is exactly 65536, so the limit itself is accepted; the extra 256-sample frame below
  // makes 65792.
  std::vector<WavetableBank> banks = {bank(32, 2048, 7)};
  EXPECT_TRUE(validate_banks(banks).has_value());
  banks.push_back(bank(1, 256, 9));
  EXPECT_EQ(validate_banks(banks).error(), "at most 65536 wavetable source samples");
  banks.back().id = 3;  // first in identity order: the big bank's first frame overflows
  EXPECT_EQ(validate_banks(banks).error(), "at most 65536 wavetable source samples");

  // 17 banks are refused before the duplicate and the empty frames.
  std::vector<WavetableBank> many(17);
  EXPECT_EQ(validate_banks(many).error(), "at most 16 wavetable banks");
  // Two default banks pass the count check but share an identity and hold no frames. The duplicate
  // is the error reported, so it takes precedence over the empty frames.
  many.resize(2);
  EXPECT_EQ(validate_banks(many).error(), "duplicate wavetable identity");

  struct Case {
    float sample;
    bool ok;
  };
  // Floats just above 4 are 2^-21 (about 4.8e-7) apart, so 4.0000005f is the very next value: the
  // bound is inclusive and refused one step later.
  const Case cases[] = {{4.0f, true},
                        {-4.0f, true},
                        {4.0000005f, false},
                        {std::numeric_limits<float>::infinity(), false}};
  for (const Case& c : cases) {
    std::vector<WavetableBank> one = {bank(2, 256, 1)};
    // The sample sits in the second frame, so a check that looked at the first frame alone would
    // miss it.
    one[0].frames[1][17] = c.sample;
    EXPECT_EQ(validate_banks(one).has_value(), c.ok) << c.sample;
    EXPECT_EQ(WavetableFrames::validate(one[0]).has_value(), c.ok) << c.sample;
  }
  std::vector<WavetableBank> mixed = {bank(2, 256, 1)};
  mixed[0].frames[1].resize(512, 0.0f);
  EXPECT_EQ(validate_banks(mixed).error(),
            "wavetable frames must have equal sizes and finite samples in +/-4");

  const auto shape = WavetableFrames::validate(bank(8, 2048, 1));
  ASSERT_TRUE(shape.has_value());
  EXPECT_EQ(shape->levels, 10u);
  // The samples alone take 10 levels * 8 frames * 2048 * 4 = 655360 bytes, which leaves 1600 for
  // the tables around them. The 91 allocations fit 1 + 10 * (1 + 8).
  EXPECT_EQ(shape->total_bytes, 656960u);
  EXPECT_EQ(shape->allocations, 91u);

  EXPECT_EQ(spectral_shape(4, 8), (SpectralShape{4 * (48 * 8 + 16), 5}));
  // With no partials only the 16 bytes per frame remain, 4 * 16 = 64, and the per-frame
  // allocations vanish.
  EXPECT_EQ(spectral_shape(4, 0), (SpectralShape{64, 1}));
  // This is 2^59 - 1 frames of 48 + 16 = 64 bytes, about 2^65 in total, which does not fit 64
  // bits.
  EXPECT_FALSE(spectral_shape(~std::uint64_t{0} / 32, 1).has_value());
}

// A 4-point Catmull-Rom written out in its textbook form.
float reference(const std::vector<float>& f, double w) {
  const std::size_t m = f.size();
  const double u = m * w;
  const std::size_t k = static_cast<std::size_t>(u);
  const double r = static_cast<float>(u - k);
  // Adding m before subtracting 1 keeps the unsigned index from wrapping when k is 0.
  const double p0 = f[(k + m - 1) % m], p1 = f[k % m], p2 = f[(k + 1) % m], p3 = f[(k + 2) % m];
  return static_cast<float>(0.5 *
                            (2 * p1 + (-p0 + p2) * r + (2 * p0 - 5 * p1 + 4 * p2 - p3) * r * r +
                             (-p0 + 3 * p1 - 3 * p2 + p3) * r * r * r));
}

TEST(WavetableBankRead, CatmullRomByMaskAndFrameBlend) {
  std::vector<std::vector<float>> frames(3, std::vector<float>(256));
  for (std::size_t f = 0; f < 3; ++f) {
    for (std::size_t i = 0; i < 256; ++i) {
      // Each frame has its own frequency and offset, so reading the wrong frame shows up as a
      // wrong value.
      frames[f][i] = std::sin(0.37f * i * (f + 1)) + 0.1f * static_cast<float>(f);
    }
  }
  struct Case {
    double phase;
    float position;
    double read_phase;
    std::size_t frame;  // the frame read exactly
  };
  // Position 0.5 over three frames is 0.5 * 2 = frame 1, 2.0 clamps to the last frame and NaN
  // falls back to frame 0. Phase -1e-20 plus 1 rounds to exactly 1.0, which is outside [0, 1) and
  // so reads at 0.
  const Case cases[] = {
      {-0.25, 0.0f, 0.75, 0},    {0.3, 2.0f, 0.3, 2}, {0.3, NAN, 0.3, 0},
      {1.7001, 0.5f, 0.7001, 1}, {0.0, 1.0f, 0.0, 2}, {-1e-20, 0.0f, 0.0, 0},
      {NAN, 1.0f, 0.0, 2},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(read_wavetable_frames(frames, c.phase, c.position),
                reference(frames[c.frame], c.read_phase), 2e-6f)
        << c.phase << " " << c.position;
  }
  // On a sample the read is the sample; the first sample's left neighbour is the last.
  EXPECT_EQ(read_wavetable_frames(frames, 5.0 / 256.0, 0.0f), frames[0][5]);
  EXPECT_NEAR(read_wavetable_frames(frames, 0.5 / 256.0, 0.0f), reference(frames[0], 0.5 / 256.0),
              2e-6f);
  // Between frames: a + (b - a) t.
  const float a = read_wavetable_frames(frames, 0.1, 0.0f);
  // Over three frames, position 0.5 is frame 1 itself and 0.25 lies halfway between frames 0 and
  // 1, hence the weight 0.5 below.
  const float b = read_wavetable_frames(frames, 0.1, 0.5f);
  EXPECT_FLOAT_EQ(read_wavetable_frames(frames, 0.1, 0.25f), a + (b - a) * 0.5f);
  // A single frame reads the same for every position.
  const std::vector<std::vector<float>> one(1, frames[1]);
  for (float p : {0.0f, 0.3f, 1.0f}) {
    EXPECT_EQ(read_wavetable_frames(one, 0.42, p), read_wavetable_frames(one, 0.42, 0.0f));
  }
}

// The read in its pinned binary32 form: one Catmull-Rom per frame, tap by tap, in this
// order of operations, then the blend between the two frames.
float pinned_read(const std::vector<std::vector<float>>& frames, double phase, float position) {
  // The finite test comes before the clamp, so an infinite position reads frame 0 rather than the
  // last frame.
  const float p = std::isfinite(position) ? std::clamp(position, 0.0f, 1.0f) : 0.0f;
  const std::size_t n = frames.size();
  const float x = p * static_cast<float>(n - 1);
  const std::size_t i0 = std::min(static_cast<std::size_t>(std::floor(x)), n - 1);
  // At the last frame both picks coincide, so the blend has a valid second operand.
  const std::size_t i1 = std::min(i0 + 1, n - 1);
  const float t = x - static_cast<float>(i0);
  double w = std::fmod(phase, 1.0);
  if (w < 0.0) w += 1.0;
  // Written as a negation so that NaN, which an infinite phase yields from fmod, also lands on 0,
  // together with a tiny negative phase that rounded up to 1.0.
  if (!(w >= 0.0 && w < 1.0)) w = 0.0;
  const auto one = [w](const std::vector<float>& f) {
    const std::uint64_t m = f.size(), mask = m - 1;
    const double u = static_cast<double>(m) * w;
    const std::uint64_t k = u <= 0.0 ? 0 : static_cast<std::uint64_t>(u);
    const float r = static_cast<float>(u - static_cast<double>(k));
    // For k = 0 the unsigned k - 1 is all ones, and masking with 255 gives 255, the last sample.
    const float y0 = f[(k - 1) & mask], y1 = f[k & mask];
    const float y2 = f[(k + 1) & mask], y3 = f[(k + 2) & mask];
    // Regrouping these terms can change the last bit, and the paired test compares bits.
    return y1 +
           0.5f * r *
               (y2 - y0 +
                r * (2.0f * y0 - 5.0f * y1 + 4.0f * y2 - y3 + r * (3.0f * (y1 - y2) + y3 - y0)));
  };
  const float a = one(frames[i0]);
  const float b = one(frames[i1]);
  return a + (b - a) * t;
}

std::vector<std::vector<float>> level(std::size_t frames, std::size_t size, float salt) {
  std::vector<std::vector<float>> out(frames, std::vector<float>(size));
  for (std::size_t f = 0; f < frames; ++f) {
    for (std::size_t i = 0; i < size; ++i) {
      out[f][i] = std::sin(0.37f * static_cast<float>(i) * (static_cast<float>(f) + salt)) +
                  0.01f * static_cast<float>(i % 7);
    }
  }
  return out;
}

TEST(WavetableBankRead, PairedReadsKeepThePinnedBitsOfEachLevel) {
  const std::vector<std::vector<float>> a = level(3, 256, 1.0f);
  const std::vector<std::vector<float>> same_shape = level(3, 256, 1.3f);
  const std::vector<std::vector<float>> longer = level(3, 512, 0.7f);
  const std::vector<std::vector<float>> single = level(1, 256, 2.1f);
  const std::vector<std::vector<float>> five = level(5, 256, 0.4f);
  struct Pair {
    const std::vector<std::vector<float>>* first;
    const std::vector<std::vector<float>>* second;
  };
  // The same shape (shared picks and taps), another length, other frame counts.
  const Pair pairs[] = {{&a, &same_shape}, {&a, &a},      {&a, &longer},
                        {&longer, &a},     {&a, &single}, {&single, &five}};
  // Taps that wrap left (k = 0) and right (k + 2 past the end), the first and last
  // contiguous ones, phases outside [0, 1), signed zeros and non-finite values.
  const double phases[] = {
      0.0,           -0.0,          0.5 / 256.0,   1.0 / 256.0,   1.5 / 256.0, 253.5 / 256.0,
      254.5 / 256.0, 255.5 / 256.0, 509.5 / 512.0, 510.5 / 512.0, 0.3,         1.7001,
      -0.25,         -1e-20,        1e10 + 0.3,    NAN,           INFINITY,    -INFINITY};
  // 0.9999999f over three frames still picks frame 1 with a weight just under 1, while 1.0f picks
  // frame 2 with weight 0.
  const float positions[] = {NAN,  -1.0f, -0.0f,      0.0f, 0.2f, 0.25f,
                             0.5f, 0.7f,  0.9999999f, 1.0f, 2.0f};
  for (const Pair& pair : pairs) {
    for (double phase : phases) {
      for (float position : positions) {
        SCOPED_TRACE(testing::Message() << phase << " " << position << " " << pair.first->size()
                                        << "x" << (*pair.first)[0].size());
        const std::array<float, 2> both =
            read_wavetable_frame_pair(*pair.first, *pair.second, phase, position);
        const float first = pinned_read(*pair.first, phase, position);
        // Comparing bit patterns tells -0.0 from 0.0, which float equality would not.
        EXPECT_EQ(std::bit_cast<std::uint32_t>(both[0]), std::bit_cast<std::uint32_t>(first));
        EXPECT_EQ(std::bit_cast<std::uint32_t>(both[1]),
                  std::bit_cast<std::uint32_t>(pinned_read(*pair.second, phase, position)));
        EXPECT_EQ(std::bit_cast<std::uint32_t>(read_wavetable_frames(*pair.first, phase, position)),
                  std::bit_cast<std::uint32_t>(first));
      }
    }
  }
}

}  // namespace
}  // namespace synth
