#include "companion/chain.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <vector>

#include "testing/allocation_counter.h"
#include "testing/signals.h"

using namespace companion;

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

struct Stereo {
  std::vector<float> left, right;
};

// A voice-level stereo test signal with different channels.
Stereo signal(std::size_t frames, std::uint64_t seed = 1) {
  return {testing_support::noise(frames, seed, 0.6), testing_support::noise(frames, seed + 1, 0.6)};
}

Stereo run(CompanionChain& chain, Stereo s) {
  chain.process(s.left, s.right);
  return s;
}

bool same_coefficients(const fx::Biquad& a, const fx::Biquad& b) {
  return a.b0 == b.b0 && a.b1 == b.b1 && a.b2 == b.b2 && a.a1 == b.a1 && a.a2 == b.a2;
}

TEST(ChainPresets, TableOrderNamesAndSkippedStages) {
  const auto presets = chain_presets();
  for (std::size_t i = 0; i < presets.size(); ++i) EXPECT_EQ(presets[i].index, i);
  EXPECT_EQ(presets[0].name, "Studio Lead");
  EXPECT_EQ(presets[6].params.drive_model, 6);
  EXPECT_EQ(presets[16].name, "Lo-Fi Cassette");
  EXPECT_EQ(presets[16].category, "FX");
  for (std::size_t i : {10u, 15u, 16u}) EXPECT_EQ(presets[i].params[kExciterAmount], 0.0f);
  for (std::size_t i : {11u, 13u}) EXPECT_EQ(presets[i].params[kReverbMix], 0.0f);
  for (const ChainPreset& p : presets) {
    EXPECT_EQ(p.params[kGateThresholdDb], -62.0f) << p.name;
    EXPECT_EQ(p.params[kReverbDamping], 0.42f) << p.name;
    EXPECT_EQ(p.params.reserved, 0) << p.name;
  }
}

// Slots feed the sections in the order high-pass, low-pass, low shelf, bell,
// high shelf, with the chain's clamps at the chain's rate.
TEST(ToneEq, DesignsFiveClampedSectionsFromTheirSlots) {
  ChainParams p = chain_presets()[0].params;
  p[kHighPassHz] = 5;
  p[kLowPassHz] = 30000;
  p[kLowShelfHz] = 700;
  p[kLowShelfDb] = 3;
  p[kBellHz] = 20000;
  p[kBellDb] = -4;
  p[kBellQ] = 0.1f;
  p[kHighShelfHz] = 900;
  p[kHighShelfDb] = 5;
  const auto s = design_tone_eq(48000.0f, p);
  EXPECT_TRUE(same_coefficients(s[0], fx::Biquad::high_pass(20, 48000, 0.707f)));
  EXPECT_TRUE(same_coefficients(s[1], fx::Biquad::low_pass(21600, 48000, 0.707f)));
  EXPECT_TRUE(same_coefficients(s[2], fx::Biquad::low_shelf(600, 3, 48000, 0.707f)));
  EXPECT_TRUE(same_coefficients(s[3], fx::Biquad::peaking(15120, -4, 48000, 0.4f)));
  EXPECT_TRUE(same_coefficients(s[4], fx::Biquad::high_shelf(1200, 5, 48000, 0.707f)));
}

TEST(CompanionChain, ProcessesTheCommonLengthOfBothSlices) {
  CompanionChain chain(48000.0f);
  Stereo s = signal(100);
  s.right.resize(80);
  const Stereo before = s;
  EXPECT_EQ(chain.process(s.left, s.right), 80u);
  for (std::size_t i = 80; i < 100; ++i) EXPECT_EQ(s.left[i], before.left[i]);
  EXPECT_NE(s.left[10], before.left[10]);
}

// The block stages see at most 1024 frames at once, so one long call equals the
// same audio given block by block.
TEST(CompanionChain, LongCallsRunInBlocksOf1024) {
  for (std::size_t preset : {0u, 6u, 10u}) {
    CompanionChain whole(48000.0f), parts(48000.0f);
    whole.select_preset(preset);
    parts.select_preset(preset);
    const Stereo input = signal(2500, preset);
    const Stereo expected = run(whole, input);
    Stereo got = input;
    std::size_t at = 0;
    for (std::size_t n : {1024u, 1024u, 452u}) {
      EXPECT_EQ(
          parts.process(std::span(got.left).subspan(at, n), std::span(got.right).subspan(at, n)),
          n);
      at += n;
    }
    EXPECT_EQ(got.left, expected.left) << preset;
    EXPECT_EQ(got.right, expected.right) << preset;
  }
}

TEST(CompanionChain, NonFiniteInputIsSilenceAndLoudInputIsLimited) {
  struct Case {
    float given, means;
  };
  const Case cases[] = {{kNaN, 0.0f}, {kInf, 0.0f}, {-kInf, 0.0f}, {10.0f, 4.0f}, {-7.0f, -4.0f}};
  for (const auto& c : cases) {
    CompanionChain a(48000.0f), b(48000.0f);
    Stereo given = signal(1500), means = given;
    for (std::size_t i : {0u, 300u, 1100u}) {
      given.left[i] = given.right[i] = c.given;
      means.left[i] = means.right[i] = c.means;
    }
    const Stereo out = run(a, given);
    const Stereo expected = run(b, means);
    EXPECT_EQ(out.left, expected.left) << c.given;
    EXPECT_EQ(out.right, expected.right) << c.given;
  }
}

TEST(CompanionChain, SelectsPresetsAndIgnoresNumbersPastTheTable) {
  CompanionChain chain(48000.0f);
  EXPECT_EQ(chain.preset_index(), 0u);
  EXPECT_EQ(chain.params(), chain_presets()[0].params);

  const ChainPreset* lofi = chain.select_preset(16);
  ASSERT_NE(lofi, nullptr);
  EXPECT_EQ(lofi->name, "Lo-Fi Cassette");
  EXPECT_EQ(chain.preset_index(), 16u);
  EXPECT_EQ(chain.params(), lofi->params);

  // Past the table nothing changes: not the settings, not the signal state.
  CompanionChain untouched(48000.0f);
  untouched.select_preset(16);
  run(chain, signal(700));
  run(untouched, signal(700));
  EXPECT_EQ(chain.select_preset(17), nullptr);
  EXPECT_EQ(chain.select_preset(1000), nullptr);
  EXPECT_EQ(chain.preset_index(), 16u);
  EXPECT_EQ(chain.params(), lofi->params);
  EXPECT_EQ(run(chain, signal(700, 5)).left, run(untouched, signal(700, 5)).left);
}

TEST(CompanionChain, ResetClearsEveryStage) {
  for (std::size_t preset = 0; preset < kChainPresetCount; ++preset) {
    CompanionChain used(48000.0f), fresh(48000.0f);
    used.select_preset(preset);
    fresh.select_preset(preset);
    run(used, signal(3000, 9));
    used.reset();
    const Stereo a = run(used, signal(2000, 3)), b = run(fresh, signal(2000, 3));
    EXPECT_EQ(a.left, b.left) << preset;
    EXPECT_EQ(a.right, b.right) << preset;
  }
}

TEST(CompanionChain, SampleRateChanges) {
  struct Case {
    float built, given, expected_rate;
    bool rebuilt;
  };
  const Case cases[] = {
      {48000.0f, 48000.5f, 48000.0f, false}, {48000.0f, 47999.2f, 48000.0f, false},
      {48000.0f, 44100.0f, 44100.0f, true},  {44100.0f, 0.0f, 48000.0f, true},
      {44100.0f, kNaN, 48000.0f, true},      {44100.0f, 400000.0f, 48000.0f, true},
      {48000.0f, 8000.0f, 8000.0f, true},    {48000.0f, 384000.0f, 384000.0f, true},
  };
  for (const auto& c : cases) {
    CompanionChain chain(c.built);
    chain.select_preset(14);
    run(chain, signal(600));
    chain.set_sample_rate(c.given);
    EXPECT_EQ(chain.sample_rate(), c.expected_rate) << c.given;
    EXPECT_EQ(chain.preset_index(), 14u) << c.given;

    // A kept chain runs on with its state; a rebuilt one starts like a new chain.
    CompanionChain reference(c.rebuilt ? c.expected_rate : c.built);
    reference.select_preset(14);
    if (!c.rebuilt) run(reference, signal(600));
    EXPECT_EQ(run(chain, signal(600, 4)).left, run(reference, signal(600, 4)).left) << c.given;
  }
  for (float rate : {0.0f, kNaN, kInf, 7999.0f})
    EXPECT_EQ(CompanionChain(rate).sample_rate(), 48000.0f) << rate;
}

// Every optional stage off, the tone EQ flat, the compressor at ratio 1 and the
// limiter's ceiling out of reach: what remains is the EQ's 20 Hz .. 21.6 kHz band
// and the output gain.
ChainParams neutral(float output_db) {
  ChainParams p = chain_presets()[0].params;
  p[kGateThresholdDb] = -100.0f;
  p[kDriveDb] = 0.0f;
  p.drive_model = 0;
  p[kExciterAmount] = 0.0f;
  p[kHighPassHz] = 20.0f;
  p[kLowPassHz] = 30000.0f;
  p[kLowShelfDb] = p[kBellDb] = p[kHighShelfDb] = 0.0f;
  p[kDeEsserThresholdDb] = 0.0f;
  p[kCompressorThresholdDb] = 0.0f;
  p[kCompressorRatio] = 1.0f;
  p[kCompressorMakeupDb] = 0.0f;
  p[kChorusMix] = p[kDelayMix] = p[kReverbMix] = 0.0f;
  p[kOutputGainDb] = output_db;
  return p;
}

float peak(std::span<const float> x) {
  float m = 0.0f;
  for (float v : x) m = std::max(m, std::abs(v));
  return m;
}

// -6.02 dB is a factor of 0.5: a 1 kHz tone of peak 0.8 leaves at peak 0.4.
TEST(CompanionChain, NeutralChainAppliesTheOutputGainInDecibels) {
  struct Case {
    float db, factor;
  };
  for (const Case c : {Case{-6.0206f, 0.5f}, Case{0.0f, 1.0f}, Case{-20.0f, 0.1f}}) {
    CompanionChain chain(48000.0f);
    chain.configure(neutral(c.db));
    Stereo s{testing_support::sine(1000.0, 48000.0, 4800, 0.8),
             testing_support::sine(1000.0, 48000.0, 4800, 0.6)};
    chain.process(s.left, s.right);
    // After the high-pass has settled.
    EXPECT_NEAR(peak(std::span(s.left).subspan(2400)), 0.8f * c.factor, 0.002f) << c.db;
    EXPECT_NEAR(peak(std::span(s.right).subspan(2400)), 0.6f * c.factor, 0.002f) << c.db;
  }
}

// One stage switched on in the neutral chain gives what the effects library's stage
// gives by itself after the flat EQ; switched off it leaves the EQ's output.
TEST(CompanionChain, EachStageAloneMatchesTheLibraryStage) {
  constexpr float kRate = 48000.0f;
  struct Case {
    const char* name;
    std::function<void(ChainParams&)> set;
    // The stage run by itself on one channel pair after the EQ, or nothing when off.
    std::function<void(std::vector<float>&, std::vector<float>&, const ChainParams&)> stage;
    float most_gain;  // the steady peak over the input peak stays at or below this
  };
  const auto de_esser = [](std::vector<float>& l, std::vector<float>& r, const ChainParams& p) {
    for (std::vector<float>* ch : {&l, &r}) {
      fx::DeEsser d(kRate, 6500.0f);
      d.threshold_db = p[kDeEsserThresholdDb];
      d.set_frequency(p[kDeEsserHz]);
      for (float& x : *ch) x = d.process(x);
    }
  };
  const Case cases[] = {
      {"de-esser on",
       [](ChainParams& p) {
         p[kDeEsserThresholdDb] = -30.0f;
         p[kDeEsserHz] = 5000.0f;
       },
       de_esser, 0.3f},
      {"de-esser off",
       [](ChainParams& p) {
         p[kDeEsserThresholdDb] = -1.0f;
         p[kDeEsserHz] = 5000.0f;
       },
       nullptr, 1.01f},
      {"compressor",
       [](ChainParams& p) {
         p[kCompressorThresholdDb] = -20.0f;
         p[kCompressorRatio] = 4.0f;
         p[kCompressorMakeupDb] = -1.0f;  // the attack's overshoot stays below the limiter
       },
       [](std::vector<float>& l, std::vector<float>& r, const ChainParams& p) {
         fx::PeakCompressor c(kRate, -18.0f, 2.5f, 10.0f, 90.0f);
         c.set_threshold(p[kCompressorThresholdDb]);
         c.set_ratio(p[kCompressorRatio]);
         c.set_makeup_db(p[kCompressorMakeupDb]);
         for (std::size_t i = 0; i < l.size(); ++i) c.process(l[i], r[i]);
       },
       0.5f},
  };
  for (const Case& c : cases) {
    ChainParams p = neutral(0.0f);
    c.set(p);
    CompanionChain chain(kRate);
    chain.configure(p);
    // A loud sibilant: a 6.8 kHz tone, its right channel a little quieter.
    const Stereo input{testing_support::sine(6800.0, kRate, 4800, 0.8),
                       testing_support::sine(6800.0, kRate, 4800, 0.6)};
    const Stereo got = run(chain, input);

    Stereo expected = input;
    for (std::vector<float>* ch : {&expected.left, &expected.right}) {
      fx::BiquadCascade eq;
      eq.set_sections(design_tone_eq(kRate, p));
      for (float& x : *ch) x = eq.process(x);
    }
    if (c.stage) c.stage(expected.left, expected.right, p);
    for (std::size_t i = 0; i < input.left.size(); ++i) {
      ASSERT_NEAR(got.left[i], expected.left[i], 1e-5f) << c.name << " at " << i;
      ASSERT_NEAR(got.right[i], expected.right[i], 1e-5f) << c.name << " at " << i;
    }
    EXPECT_LE(peak(std::span(got.left).subspan(2400)), 0.8f * c.most_gain) << c.name;
  }
}

// What the audio thread calls allocates nothing, for every preset and rate; the
// output stays finite even for full-scale noise.
TEST(CompanionChain, AudioThreadCallsAllocateNothing) {
  for (float rate : {8000.0f, 48000.0f, 96000.0f, 384000.0f}) {
    CompanionChain chain(rate);
    const Stereo input = signal(2500, 8);
    Stereo s = input;
    testing_support::AllocationCounter counter;
    bool finite = true;
    for (std::size_t preset = 0; preset <= kChainPresetCount; ++preset) {
      chain.select_preset(preset);
      for (std::size_t frames : {512u, 1u, 2500u, 1024u}) {
        s = input;  // same size: no allocation
        for (float& x : s.left) x *= 1.6f;
        chain.process(std::span(s.left).first(frames), std::span(s.right).first(frames));
        for (std::size_t i = 0; i < frames; ++i)
          finite = finite && std::isfinite(s.left[i]) && std::isfinite(s.right[i]);
      }
      chain.configure(chain_presets()[preset % kChainPresetCount].params);
      chain.reset();
    }
    EXPECT_EQ(counter.allocations(), 0u) << rate;
    EXPECT_TRUE(finite) << rate;
  }
}

}  // namespace
