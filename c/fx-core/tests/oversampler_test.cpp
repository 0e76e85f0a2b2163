/*
 * Checks an oversampler that raises a block's rate, runs a caller's shaper on the raised samples
 * and filters back down in place. A slow reference model recomputes the same path from the
 * engine's own taps and must agree to the bit, while sine and impulse tests pin the delay and
 * gain. Other tests lean on the filter histories living in the object: the output must not depend
 * on how a signal is cut into blocks, and earlier input must be forgotten after a reset or a real
 * change of factor.
 */
#include "fx/oversampler.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <numbers>
#include <span>
#include <vector>

#include "fx/saturation.h"
#include "testing/signals.h"

using namespace fx;

namespace {

auto identity() {
  return [](std::span<float>) {};
}

auto cubic() {
  return [](std::span<float> s) {
    // A new state on each call, so the shaper carries nothing from one block to the next and
    // cannot itself make split and whole runs differ.
    SaturationState state;
    saturate_block(0, 0.0f, s, state);
  };
}

// Takes the block by value: process works in place, and the tests reuse the same input for several
// oversamplers.
std::vector<float> through(Oversampler& o, std::vector<float> block, auto shaper) {
  o.process(block, shaper);
  return block;
}

// Phase and amplitude of a sine of `cycles` whole periods over `x`, by
// projection onto sin and cos: exact for a pure tone, with no window.
struct Tone {
  double amplitude, phase;
};
Tone measure(std::span<const float> x, double frequency, double rate) {
  double s = 0.0, c = 0.0;
  const double w = 2.0 * std::numbers::pi * frequency / rate;
  for (std::size_t n = 0; n < x.size(); ++n) {
    s += x[n] * std::sin(w * static_cast<double>(n));
    c += x[n] * std::cos(w * static_cast<double>(n));
  }
  const double scale = 2.0 / static_cast<double>(x.size());
  // For sin(wn + p) the sine sum is proportional to cos p and the cosine sum to sin p, so atan2(c,
  // s) gives p, counted from the start of the span. Two phases compare only if their spans start
  // at the same sample.
  return {std::hypot(s, c) * scale, std::atan2(c, s)};
}

// The engine as written down, one output at a time over ring histories (taps
// from the engine), to prove the side-by-side computation keeps every bit.
class ReferenceOversampler {
 public:
  ReferenceOversampler(const Oversampler& o) : h_(o.half_band_taps()), g_(o.final_taps()) {}

  template <class Shaper>
  void process(std::span<float> block, OversampleFactor factor, Shaper&& shaper) {
    if (factor == OversampleFactor::X1) return shaper(block);
    std::vector<float> twice = upsample(block, stage1_), work = twice;
    if (factor == OversampleFactor::X4) {
      std::vector<float> four = upsample(twice, stage2_);
      shaper(std::span<float>(four));
      // Both raised samples go in before the sum, so the newest one is the odd one of the pair.
      // That takes one raised sample off the delay of the filter. The order of the additions
      // matters too, since the test compares bits.
      for (std::size_t q = 0; q < twice.size(); ++q) {
        decimator_.push_back(four[2 * q]);
        decimator_.push_back(four[2 * q + 1]);
        float sum = 0.0f;
        for (std::size_t j = 0; j < 24; ++j) sum += h_[j] * older(decimator_, 2 * j);
        twice[q] = 0.5f * older(decimator_, 23) + sum;
      }
    } else {
      shaper(std::span<float>(twice));
    }
    for (std::size_t i = 0; i < block.size(); ++i) {
      final_.push_back(twice[2 * i]);
      final_.push_back(twice[2 * i + 1]);
      float sum = 0.0f;
      for (std::size_t k = 0; k < 79; ++k) sum += g_[k] * older(final_, k);
      block[i] = sum;
    }
  }

 private:
  static float older(const std::vector<float>& history, std::size_t k) {
    // The histories are never trimmed: k counts back from the newest sample, and whatever lies
    // before the first one reads as zero, like a cleared filter.
    return k < history.size() ? history[history.size() - 1 - k] : 0.0f;
  }
  std::vector<float> upsample(std::span<const float> in, std::vector<float>& history) {
    std::vector<float> out;
    for (float x : in) {
      history.push_back(x);
      float sum = 0.0f;
      for (std::size_t k = 0; k < 24; ++k) sum += h_[k] * older(history, k);
      // The half-band filter has 47 taps at the raised rate, and h_ holds the 24 at even places.
      // Doubling makes up for the zeros between input samples. The centre tap, 0.5 doubled, is 1,
      // so the odd output is just the input 11 samples back: 2 * 11 + 1 = 23 raised samples, the
      // filter's centre.
      out.push_back(2.0f * sum);
      out.push_back(older(history, 11));
    }
    return out;
  }

  std::array<float, 24> h_;
  std::array<float, 79> g_;
  std::vector<float> stage1_, stage2_, decimator_, final_;
};

TEST(Oversampler, EqualsTheOneAtATimeComputationBitForBit) {
  for (auto factor : {OversampleFactor::X2, OversampleFactor::X4}) {
    Oversampler o(factor);
    o.prepare(1024);
    ReferenceOversampler reference(o);
    // A stateful curve, so that the shaper must see the raised samples in order.
    SaturationState ours, theirs;
    std::uint64_t seed = 1;
    // Both engines run on through all these blocks without a reset, so histories must carry over
    // correctly from long blocks to a single frame and back.
    for (std::size_t frames : {1024u, 1u, 31u, 32u, 33u, 700u, 1024u}) {
      const auto in = testing_support::noise(frames, seed++, 2.0);
      std::vector<float> a = in, b = in;
      o.process(a, [&](std::span<float> s) { saturate_block(1, 0.2f, s, ours); });
      reference.process(b, factor, [&](std::span<float> s) { saturate_block(1, 0.2f, s, theirs); });
      ASSERT_EQ(a, b) << frames;
    }
  }
}

TEST(Oversampler, OneTimesRunsTheShaperOnTheBlockItself) {
  Oversampler o(OversampleFactor::X1);
  const auto in = testing_support::noise(300);
  EXPECT_EQ(through(o, in,
                    [](std::span<float> s) {
                      for (float& x : s) x *= 1.0f;
                    }),
            in);
  const auto doubled = through(o, in, [](std::span<float> s) {
    EXPECT_EQ(s.size(), 300u);
    for (float& x : s) x *= 2.0f;
  });
  for (std::size_t i = 0; i < in.size(); ++i) EXPECT_EQ(doubled[i], 2.0f * in[i]);
}

TEST(Oversampler, IdentityShaperDelaysASineByTheFilterPath) {
  struct Case {
    OversampleFactor factor;
    double delay;
  };
  // At X2 the centres lie 23 and 39 raised samples in, less one for reading after the pair: (23 +
  // 39 - 1) / 2 = 30.5. X4 adds (23 + 23 - 1) / 4 = 11.25, which gives 41.75. A change of filter
  // length moves these numbers.
  const Case cases[] = {{OversampleFactor::X2, 30.5}, {OversampleFactor::X4, 41.75}};
  const double rate = 48000.0, f = 1000.0;
  for (const auto& c : cases) {
    Oversampler o(c.factor);
    o.prepare(1024);
    std::vector<float> in = testing_support::sine(f, rate, 6000, 0.5);
    std::vector<float> out = in;
    for (std::size_t at = 0; at < out.size(); at += 1000)
      o.process(std::span<float>(out).subspan(at, 1000), identity());
    // Once the histories have filled: 4800 samples are exactly 100 periods.
    const auto a = measure(std::span<const float>(in).subspan(1000, 4800), f, rate);
    const auto b = measure(std::span<const float>(out).subspan(1000, 4800), f, rate);
    // The phase gives the lag up to whole periods of 48 samples.
    const double lag = (a.phase - b.phase) / (2.0 * std::numbers::pi * f / rate);
    EXPECT_NEAR(std::remainder(lag - c.delay, 48.0), 0.0, 1e-3);
    EXPECT_NEAR(b.amplitude / a.amplitude, 1.0, 1e-3);  // within the passband ripple
    // And it is that sine, delayed, sample by sample.
    for (std::size_t n = 1000; n < 5800; ++n) {
      const double expected = 0.5 * std::sin(2.0 * std::numbers::pi * f * (n - c.delay) / rate);
      ASSERT_NEAR(out[n], expected, 2e-3) << n;
    }
  }
}

TEST(Oversampler, ImpulseResponseIsCentredOnTheDelay) {
  struct Case {
    OversampleFactor factor;
    double delay;
  };
  for (const Case& c : {Case{OversampleFactor::X2, 30.5}, Case{OversampleFactor::X4, 41.75}}) {
    Oversampler o(c.factor);
    std::vector<float> x(200, 0.0f);
    x[0] = 1.0f;
    o.process(x, identity());
    double moment = 0.0, sum = 0.0;
    for (std::size_t n = 0; n < x.size(); ++n) {
      moment += static_cast<double>(n) * x[n];
      sum += x[n];
    }
    // The impulse sits at sample 0, so the centre of gravity of the response is the delay itself,
    // fractions included. The 200 samples are long enough to hold the whole response at either
    // factor.
    EXPECT_NEAR(moment / sum, c.delay, 1e-3);
    EXPECT_NEAR(sum, 1.0, 1e-3);  // unit gain at DC
  }
}

TEST(Oversampler, BlockSplitsDoNotChangeTheOutput) {
  for (auto factor : {OversampleFactor::X2, OversampleFactor::X4}) {
    const auto in = testing_support::noise(2000, 11, 3.0);
    Oversampler whole(factor), halves(factor), grown(factor);
    whole.prepare(2000);
    halves.prepare(1024);
    grown.prepare(1024);
    const auto reference = through(whole, in, cubic());

    std::vector<float> split = in;
    halves.process(std::span<float>(split).first(512), cubic());
    halves.process(std::span<float>(split).subspan(512, 512), cubic());
    halves.process(std::span<float>(split).subspan(1024, 976), cubic());
    EXPECT_EQ(split, reference);

    // A block longer than prepared grows the scratch and is processed the same.
    EXPECT_EQ(through(grown, in, cubic()), reference);
    const auto next = testing_support::noise(2000, 12, 3.0);
    // A second block shows that growing the scratch lost no history: both objects have heard the
    // same first block, whose tail still sounds in this one.
    EXPECT_EQ(through(grown, next, cubic()), through(whole, next, cubic()));
  }
}

TEST(Oversampler, ResetAndFactorChangesClearTheHistories) {
  const auto in = testing_support::noise(700, 4);
  const auto after = testing_support::noise(700, 5);
  Oversampler fresh4(OversampleFactor::X4), fresh2(OversampleFactor::X2);

  Oversampler used(OversampleFactor::X2);
  through(used, in, identity());
  used.set_factor(OversampleFactor::X2);  // the same factor keeps the histories
  // The outputs must differ here because the tail of the earlier block is still in the histories
  // of the used object, while the fresh one starts from zeros.
  EXPECT_NE(through(used, after, identity()), through(fresh2, after, identity()));

  used.set_factor(OversampleFactor::X4);
  EXPECT_EQ(used.factor(), OversampleFactor::X4);
  EXPECT_EQ(through(used, after, identity()), through(fresh4, after, identity()));

  Oversampler reset(OversampleFactor::X4), fresh(OversampleFactor::X4);
  through(reset, in, cubic());
  reset.reset();
  EXPECT_EQ(through(reset, after, cubic()), through(fresh, after, cubic()));
}

// Energy at the multiples of 1 kHz below 20 kHz other than the tone's own
// harmonics: a 5 kHz tone's harmonics fold onto that grid at 48 kHz.
double aliased_energy(std::span<const float> x) {
  double energy = 0.0;
  for (int k = 0; k < 20; ++k) {
    if (k == 5 || k == 15) continue;
    const auto t = measure(x, 1000.0 * k, 48000.0);
    // At k = 0 the measured amplitude is twice the mean, because the scale 2 / N suits tones only.
    // The constant part is therefore left out here and added below as the mean squared.
    energy += k == 0 ? 0.0 : t.amplitude * t.amplitude;
  }
  double mean = 0.0;
  for (float v : x) mean += v;
  mean /= static_cast<double>(x.size());
  return energy + mean * mean;
}

TEST(Oversampler, RaisingTheRateRemovesAliasesOfTheShaper) {
  const auto in = testing_support::sine(5000.0, 48000.0, 9600, 3.0);
  double energy_db[3];
  for (int f = 0; f < 3; ++f) {
    // The comparisons below need the enum values 0, 1 and 2 to stand for rising factors.
    Oversampler o(static_cast<OversampleFactor>(f));
    o.prepare(in.size());
    const auto out = through(o, in, cubic());
    energy_db[f] =
        10.0 * std::log10(aliased_energy(std::span<const float>(out).subspan(4800, 4800)));
  }
  EXPECT_LE(energy_db[1], energy_db[0] - 10.0);
  EXPECT_LE(energy_db[2], energy_db[1] - 10.0);
}

TEST(Oversampler, HalfBandTapsAreSymmetricWithUnitDcGain) {
  Oversampler o(OversampleFactor::X2);
  const auto& h = o.half_band_taps();
  const auto& g = o.final_taps();
  double sum_h = 0.0, sum_g = 0.0;
  for (std::size_t j = 0; j < h.size(); ++j) {
    // Equal taps from both ends give the same delay at every frequency, which the fixed delays
    // tested above depend on.
    EXPECT_EQ(h[j], h[h.size() - 1 - j]);
    sum_h += h[j];
  }
  for (std::size_t i = 0; i < g.size(); ++i) {
    EXPECT_EQ(g[i], g[g.size() - 1 - i]);
    sum_g += g[i];
  }
  EXPECT_NEAR(sum_h + 0.5, 1.0, 1e-4);  // with the centre tap 0.5
  EXPECT_NEAR(sum_g, 1.0, 1e-3);
}

}  // namespace
