/*
 * Checks control smoothing, table interpolation and the sanitizing of instrument parameters
 * against worked values. Smoothing in one jump is compared with single steps, and interpolation
 * with its formula written out. The sanitizer tests feed values that are out of range or not
 * finite and expect a limit, a default or an untouched field. The last test runs operator controls
 * through the scalar rule and demands the same result, sign included.
 */
#include "synth/instrument_controls.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "synth/numeric.h"

namespace synth {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

TEST(OnePoleSmoother, AdvanceMatchesSteps) {
  // Advancing by no steps gives the start value back. A coefficient of 1 lands on the target at
  // once, and one of 0 never moves.
  OnePoleSmoother s{0.25f, 1.0f, 0.5f};
  EXPECT_EQ(s.advance(0), 0.25f);

  OnePoleSmoother exact{0.25f, -2.0f, 1.0f};
  EXPECT_EQ(exact.advance(7), -2.0f);

  OnePoleSmoother frozen{0.25f, 1.0f, 0.0f};
  EXPECT_FLOAT_EQ(frozen.advance(1000), 0.25f);

  OnePoleSmoother block = OnePoleSmoother::for_level(0.0f, 48000.0f);
  block.target = 1.0f;
  // The copy is taken before `advance` runs, so both start from the same state.
  OnePoleSmoother stepped = block;
  // This is the plain recurrence that the jump of 256 steps stands for. Rounding at each step
  // differs from the jump, hence the tolerance of 1e-5.
  for (int i = 0; i < 256; ++i) stepped.value += stepped.coeff * (stepped.target - stepped.value);
  EXPECT_NEAR(block.advance(256), stepped.value, 1e-5f);
  // The formula of the level smoother: a 15 ms time constant in binary32.
  EXPECT_EQ(OnePoleSmoother::for_level(0.5f, 48000.0f).coeff, 1.0f - std::exp(-1.0f / 720.0f));
}

TEST(CatmullRom, Reads) {
  const std::vector<float> table{1.0f, 3.0f, -2.0f, 5.0f, 0.5f};
  // At whole positions the stored sample comes back exactly, the first and last included.
  for (int k = 0; k < 5; ++k) EXPECT_EQ(catmull_rom_sample(table, k), table[k]) << k;
  // Finite positions outside the table stop at its ends, but a position that is NaN or infinite
  // gives 0, as does an empty table.
  EXPECT_NEAR(catmull_rom_sample(table, -3.7), 1.0f, 1e-6f);
  EXPECT_NEAR(catmull_rom_sample(table, 1e300), 0.5f, 1e-6f);
  const std::vector<float> one{0.75f};
  EXPECT_EQ(catmull_rom_sample(one, 0.3), 0.75f);
  EXPECT_EQ(catmull_rom_sample({}, 1.0), 0.0f);
  EXPECT_EQ(catmull_rom_sample(table, std::nan("")), 0.0f);
  EXPECT_EQ(catmull_rom_sample(table, -INFINITY), 0.0f);
  // Half way between 3 and -2 with neighbours 1 and 5, in the documented operation order.
  const float y0 = 1, y1 = 3, y2 = -2, y3 = 5, t = 0.5f;
  // The grouping must stay as it is, since another order may round differently and the comparison
  // is exact. Here c3 is 9.5, c2 is -13 and c1 is -1.5, which gives 0.1875.
  const float c3 = ((1.5f * y1 + (-0.5f * y0)) - 1.5f * y2) + 0.5f * y3;
  const float c2 = ((y2 + y2) + (-2.5f * y1 + y0)) - 0.5f * y3;
  const float c1 = 0.5f * y2 + (-0.5f * y0);
  EXPECT_EQ(catmull_rom_sample(table, 1.5), ((c3 * t + c2) * t + c1) * t + y1);
}

TEST(Sanitizers, EnvelopeAndAdditive) {
  struct Case {
    float attack, release, attack_out, release_out;
  };
  // Non-finite times take the default, 5 for attack and 250 for release. Finite ones are clamped,
  // so 0 becomes 0.5 and 1e9 becomes 30000.
  for (const Case& c : {Case{kNaN, 250, 5, 250}, Case{0, 250, 0.5f, 250}, Case{10, 1e9f, 10, 30000},
                        Case{kInf, -kInf, 5, 250}}) {
    AdditiveParams p;
    p.attack_ms = c.attack;
    p.release_ms = c.release;
    const AdditiveParams s = p.sanitized();
    EXPECT_EQ(s.attack_ms, c.attack_out);
    EXPECT_EQ(s.release_ms, c.release_out);
  }
  AdditiveParams p;
  // The partial count is kept within 1 to 32. An infinite level falls back to a default, while the
  // positive tilt is cut to its upper limit, 0.
  p.partials = 0;
  p.level = kInf;
  p.tilt_db_per_octave = 5;
  p.inharmonicity = kNaN;
  AdditiveParams s = p.sanitized();
  EXPECT_EQ(s.partials, 1);
  EXPECT_EQ(s.level, 1.0f);
  EXPECT_EQ(s.tilt_db_per_octave, 0.0f);
  EXPECT_EQ(s.inharmonicity, 0.0006f);
  p.partials = 200;
  EXPECT_EQ(p.sanitized().partials, 32);
}

TEST(Sanitizers, SamplerLoop) {
  struct Case {
    std::uint32_t start, end;
    std::uint64_t frames;
    std::uint32_t start_out, end_out;
  };
  // A loop of 9 frames inside the sample is kept. One of 8 frames, or one that ends past the
  // sample, is replaced by the whole sample. With 2^40 frames the end stops at the largest 32-bit
  // value instead of wrapping.
  for (const Case& c : {Case{0, 8, 200, 0, 200}, Case{0, 8, 5, 0, 5}, Case{100, 109, 200, 100, 109},
                        Case{100, 108, 200, 0, 200}, Case{0, 300, 200, 0, 200},
                        Case{0, 0, 1ull << 40, 0, 0xffffffffu}}) {
    SamplerSettings s;
    s.loop_start = c.start;
    s.loop_end = c.end;
    const SamplerSettings r = s.sanitized(c.frames);
    EXPECT_EQ(r.loop_start, c.start_out) << c.start << ".." << c.end;
    EXPECT_EQ(r.loop_end, c.end_out) << c.start << ".." << c.end;
  }
  SamplerSettings s;
  s.root_key = 200;
  s.looped = 9;
  s.fine_tune_cents = -500;
  const SamplerSettings r = s.sanitized(100);
  EXPECT_EQ(r.root_key, 127);
  // The loop flag passes through as it came, even when it is neither 0 nor 1.
  EXPECT_EQ(r.looped, 9);
  EXPECT_EQ(r.fine_tune_cents, -100.0f);
}

TEST(Sanitizers, Subtractive) {
  SubtractiveParams p;
  p.cutoff_hz = 30000;
  p.osc1_octave = -5;
  p.osc2_octave = 7;
  p.osc1_pulse_width = 0;
  p.osc2_waveform = static_cast<Waveform>(9);
  p.lfo_rate_hz = kNaN;
  p.filter_envelope[2] = 3;
  const SubtractiveParams s = p.sanitized(48000.0f);
  // The upper cutoff limit follows the rate: 0.45 x 48000 is 21600.
  EXPECT_EQ(s.cutoff_hz, 21600.0f);
  EXPECT_EQ(s.osc1_octave, -3);
  EXPECT_EQ(s.osc2_octave, 3);
  EXPECT_EQ(s.osc1_pulse_width, 0.05f);
  EXPECT_EQ(s.osc2_waveform, Waveform::Saw);  // an unknown byte plays the new voice's waveform
  EXPECT_EQ(s.lfo_rate_hz, 5.0f);
  EXPECT_EQ(s.filter_envelope[2], 1.0f);
  // The defaults lie inside their own ranges, so sanitizing must not change them.
  EXPECT_EQ(SubtractiveParams{}.sanitized(48000.0f), SubtractiveParams{});
}

TEST(Sanitizers, SubtractiveRateTooLowAborts) {
  // At a rate of 40 the same factor leaves an upper limit of only 18 Hz, and the call stops
  // instead of returning a cutoff.
  EXPECT_DEATH((void)SubtractiveParams{}.sanitized(40.0f), "cutoff range");
}

TEST(Sanitizers, Fm) {
  FmParams p;
  p.operators[2].ratio = 40;
  p.operators[3].detune_cents = kNaN;
  p.operators[1].attack_ms = kNaN;
  p.feedback = 2;
  p.level = -1;
  p.algorithm = 9;
  p.reserved[6] = 77;
  const FmParams s = p.sanitized();
  EXPECT_EQ(s.operators[2].ratio, 16.0f);
  EXPECT_EQ(s.operators[3].detune_cents, 0.0f);
  EXPECT_EQ(s.operators[1].attack_ms, 5.0f);
  EXPECT_EQ(s.feedback, 1.0f);
  EXPECT_EQ(s.level, 0.0f);
  // The algorithm number and the reserved bytes are not corrected here; they come out as they went
  // in.
  EXPECT_EQ(s.algorithm, 9);
  EXPECT_EQ(s.reserved[6], 77);
}

// The four-lane sanitizing equals the one-control rule for every value class.
TEST(Sanitizers, LanesEqualTheScalarRule) {
  const float values[] = {kNaN, kInf, -kInf, -1e30f, -30.0f, -0.0f,
                          0.0f, 0.3f, 0.01f, 7.0f,   50.0f,  1e30f};
  struct Field {
    float FmOperatorParams::*member;
    float fallback, lo, hi;
  };
  // Fallback and limits are repeated here for each field, so a change to a range in the sanitizer
  // has to be made in this table too.
  const Field fields[] = {{&FmOperatorParams::attack_ms, 5, 0.5f, 20000},
                          {&FmOperatorParams::decay_ms, 150, 1, 20000},
                          {&FmOperatorParams::sustain_level, 0.7f, 0, 1},
                          {&FmOperatorParams::release_ms, 250, 2, 30000},
                          {&FmOperatorParams::ratio, 1, 0.25f, 16},
                          {&FmOperatorParams::detune_cents, 0, -100, 100},
                          {&FmOperatorParams::level, 1, 0, 1},
                          {&FmOperatorParams::velocity_sensitivity, 0, 0, 1}};
  for (const float v : values) {
    FmParams p;
    for (auto& op : p.operators) {
      // All fields of all operators get the same value, so no lane is left with an easy neighbour.
      for (const Field& f : fields) op.*f.member = v;
    }
    const FmParams s = p.sanitized();
    for (const auto& op : s.operators) {
      for (const Field& f : fields) {
        const float want = sanitize_control(v, f.fallback, f.lo, f.hi);
        // -0 and +0 compare equal, so the sign is checked on its own.
        EXPECT_EQ(std::signbit(op.*f.member), std::signbit(want)) << v;
        EXPECT_EQ(op.*f.member, want) << v;
      }
    }
  }
}

}  // namespace
}  // namespace synth
