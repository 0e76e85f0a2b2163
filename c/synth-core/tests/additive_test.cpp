/*
 * Drives an AdditiveModel at 48 kHz and checks it from two sides: the partial bank of a voice
 * right after note_on, and the rendered samples measured for peak, rms and single frequencies.
 * Most tests start from flat parameters so that neither the envelope nor damping hides the partial
 * levels. Spectral measurements skip the start of the sound to avoid the attack. The later tests
 * cover restrikes, repeatability, the end of notes and allocation.
 */
#include "synth/additive.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "string_signal.h"
#include "testing/allocation_counter.h"

namespace synth {
namespace {

constexpr float kRate = 48000.0f;

InstrumentSpec spec_with(const AdditiveParams& p) {
  InstrumentSpec s;
  s.kind = InstrumentKind::Additive;
  s.params = p;
  return s;
}

// Full level at once and no envelope decay, so that partial levels read directly.
AdditiveParams flat(std::uint8_t partials) {
  AdditiveParams p;
  p.attack_ms = 0.5f;
  p.sustain_level = 1.0f;
  p.partials = partials;
  p.inharmonicity = 0.0f;
  p.partial_damping = 0.0f;
  return p;
}

// Renders from wherever the model stands, so successive calls continue the same sound. Both
// channels must match exactly, and one is returned.
std::vector<float> play(AdditiveModel& m, std::size_t frames) {
  std::vector<float> l(frames, 0.0f), r(frames, 0.0f);
  m.render(l, r);
  EXPECT_EQ(l, r);
  return l;
}

TEST(AdditiveModel, OnePartialIsAPureSineAtFullAmplitude) {
  AdditiveModel m(kRate, 1, flat(1));
  m.note_on(69, 0.0f, 1.0f);
  const std::vector<float> out = play(m, 9600);
  // The attack of 0.5 ms is 24 frames, long over by frame 4800. The remaining 4800 frames hold 44
  // whole periods of 440 Hz, so no partial cycle disturbs the measurement.
  const std::span<const float> steady = std::span<const float>(out).subspan(4800);
  EXPECT_NEAR(testing_signal::peak(steady), 1.0, 1e-3);
  EXPECT_NEAR(testing_signal::amplitude_at(steady, kRate, 440.0), 1.0, 2e-3);
  EXPECT_NEAR(testing_signal::rms(steady), std::sqrt(0.5), 1e-3);
}

TEST(AdditiveModel, EvenBalanceShapesEvenAgainstOddPartials) {
  struct Case {
    float balance;
    double even_over_odd;  // partial 2 against partial 1 (tilt 0)
  };
  for (const Case c : {Case{-1.0f, 0.0}, Case{0.0f, 1.0}, Case{1.0f, 4.0}}) {
    AdditiveParams p = flat(4);
    p.tilt_db_per_octave = 0.0f;
    p.even_balance = c.balance;
    AdditiveModel m(kRate, 1, p);
    // Note 57 is 220 Hz, which puts partial 2 at 440 Hz and partial 3 at 660 Hz, the two
    // frequencies measured below.
    m.note_on(57, 0.0f, 1.0f);
    const PartialBank& b = m.pool().voice(0).bank();
    EXPECT_NEAR(b.amplitude[1] / b.amplitude[0], c.even_over_odd, 1e-6);
    // The levels are normalised to a sum of 1. At ratio 4, with partials 3 and 4 repeating 1 and
    // 2, they are 0.1, 0.4, 0.1 and 0.4.
    EXPECT_NEAR(b.amplitude[0] + b.amplitude[1] + b.amplitude[2] + b.amplitude[3], 1.0, 1e-6);
    const std::vector<float> out = play(m, 9600);
    const std::span<const float> steady = std::span<const float>(out).subspan(4800);
    EXPECT_NEAR(testing_signal::amplitude_at(steady, kRate, 440.0), b.amplitude[1], 2e-3)
        << c.balance;
    EXPECT_NEAR(testing_signal::amplitude_at(steady, kRate, 660.0), b.amplitude[2], 2e-3);
  }
}

TEST(AdditiveModel, TiltSetsTheLevelPerOctave) {
  AdditiveParams p = flat(8);
  p.tilt_db_per_octave = -12.0f;
  AdditiveModel m(kRate, 1, p);
  m.note_on(45, 0.0f, 1.0f);
  const PartialBank& b = m.pool().voice(0).bank();
  // Ratios to partial 1 cancel the normalisation. Partial 2 lies one octave up and partial 8
  // three, hence -12 and -36 dB.
  EXPECT_NEAR(20.0 * std::log10(b.amplitude[1] / b.amplitude[0]), -12.0, 1e-4);
  EXPECT_NEAR(20.0 * std::log10(b.amplitude[7] / b.amplitude[0]), -36.0, 1e-4);
}

TEST(AdditiveModel, PartialsAtTheCapAreSilencedAndTheRestNormalised) {
  AdditiveParams p = flat(32);
  p.inharmonicity = 0.0006f;
  AdditiveModel m(kRate, 1, p);
  m.note_on(125, 0.0f, 1.0f);  // 11175 Hz: the second partial passes 0.45 x rate
  const PartialBank& b = m.pool().voice(0).bank();
  // Exactly 1 because the fundamental is the only partial left to share the total.
  EXPECT_EQ(b.amplitude[0], 1.0f);
  for (std::size_t i = 1; i < PartialBank::kSlots; ++i) EXPECT_EQ(b.amplitude[i], 0.0f) << i;
  const std::vector<float> out = play(m, 4800);
  // At about 4.3 frames per period the samples drift through the cycle, so some of the 2400 land
  // close to the crest.
  EXPECT_NEAR(testing_signal::peak(std::span<const float>(out).subspan(2400)), 1.0, 1e-3);
}

TEST(AdditiveModel, StretchRaisesHigherPartials) {
  AdditiveParams p = flat(8);
  p.inharmonicity = 0.01f;
  AdditiveModel m(kRate, 1, p);
  m.note_on(45, 0.0f, 1.0f);
  const PartialBank& b = m.pool().voice(0).bank();
  for (int n = 1; n <= 8; ++n) {
    // The increment is in cycles per frame, so multiplying by the rate gives Hz. Partial 8 is
    // expected at 880 x sqrt(1.64), about 1127 Hz instead of 880.
    EXPECT_NEAR(b.increment[n - 1] * kRate, 110.0 * n * std::sqrt(1.0 + 0.01 * n * n), 1e-2);
  }
}

TEST(AdditiveModel, DampingDecaysHigherPartialsAndZeroLeavesItToTheEnvelope) {
  for (float damping : {0.0f, 1.0f}) {
    AdditiveParams p = flat(4);
    p.partial_damping = damping;
    AdditiveModel m(kRate, 1, p);
    m.note_on(45, 0.0f, 1.0f);
    const std::vector<float> out = play(m, 48000);
    const std::span<const float> s(out);
    // Partial 4 of note 45 is 440 Hz. The windows have equal length and start 14400 frames, or 0.3
    // s, apart, so decay inside a window cancels in the ratio and exp(-2.7), about 0.067, remains.
    const double early = testing_signal::amplitude_at(s.subspan(2400, 4800), kRate, 440.0);
    const double late = testing_signal::amplitude_at(s.subspan(16800, 4800), kRate, 440.0);
    const double fundamental_early =
        testing_signal::amplitude_at(s.subspan(2400, 4800), kRate, 110.0);
    const double fundamental_late =
        testing_signal::amplitude_at(s.subspan(43200, 4800), kRate, 110.0);
    EXPECT_NEAR(fundamental_late / fundamental_early, 1.0, 1e-3);  // partial 1 never decays
    if (damping == 0.0f) {
      EXPECT_NEAR(late / early, 1.0, 1e-3);
    } else {
      // Partial 4 decays by exp(-3 x 3 / rate) per frame: 9 nepers per second.
      EXPECT_NEAR(late / early, std::exp(-9.0 * 0.3), 0.02 * std::exp(-9.0 * 0.3));
    }
  }
}

TEST(AdditiveModel, RestrikeKeepsPhasesAndEnvelopeLevelAndResetsDecay) {
  AdditiveParams p = flat(4);
  p.partial_damping = 1.0f;
  p.attack_ms = 100.0f;
  AdditiveModel m(kRate, 1, p);
  m.note_on(45, 0.0f, 1.0f);
  // The attack lasts 4800 frames, so after 2000 the voice is still rising and its level is not the
  // full one.
  play(m, 2000);
  const AdditiveVoice& v = m.pool().voice(0);
  // The phase and level are copied because v refers to the live voice, which the second note_on
  // changes.
  const float phase = v.bank().phase[2];
  const float level = std::get<AdsrLaw32>(v.envelope().law).level;
  // Unless partial 4 has already decayed, the reset checked below would prove nothing.
  ASSERT_LT(v.bank().decay[3], 1.0f);
  m.note_on(45, 0.0f, 1.0f);
  EXPECT_EQ(v.bank().phase[2], phase);
  EXPECT_EQ(std::get<AdsrLaw32>(v.envelope().law).level, level);
  EXPECT_EQ(v.bank().decay[3], 1.0f);
  EXPECT_EQ(v.envelope().stage(), AdsrStage::Attack);
}

TEST(AdditiveModel, TwinsRenderAlikeAndResetGivesANewInstrument) {
  const auto drive = [](AdditiveModel& m) {
    m.note_on(48, 0.0f, 0.8f);
    m.note_on(55, 12.0f, 0.6f);
    std::vector<float> out = play(m, 800);
    m.note_off(48);
    const std::vector<float> more = play(m, 800);
    out.insert(out.end(), more.begin(), more.end());
    return out;
  };
  AdditiveModel a(kRate, 8, AdditiveParams{}), b(kRate, 8, AdditiveParams{});
  const std::vector<float> first = drive(a);
  EXPECT_EQ(first, drive(b));
  // Note 55 is still held at this point, so the reset has to clear a sounding voice.
  a.reset();
  EXPECT_TRUE(a.is_idle());
  EXPECT_EQ(drive(a), first);
}

TEST(AdditiveModel, ReleaseAndStopEndInSilence) {
  AdditiveParams p = flat(8);
  p.release_ms = 20.0f;
  AdditiveModel m(kRate, 4, p);
  m.note_on(60, 0.0f, 1.0f);
  m.note_on(64, 0.0f, 1.0f);
  play(m, 480);
  m.note_off(60);
  // A released note keeps its voice until its release of 20 ms, or 960 frames, has run out.
  EXPECT_EQ(m.active_voice_count(), 2u);
  play(m, 4800);
  EXPECT_FALSE(m.is_note_active(60));
  EXPECT_TRUE(m.is_note_active(64));
  m.stop_all();
  // Far shorter than the 960-frame release, so stop_all has to end note 64 faster than a note_off
  // would.
  play(m, 146);
  EXPECT_TRUE(m.is_idle());
}

TEST(AdditiveModel, AudioThreadOperationsDoNotAllocate) {
  AdditiveModel m(kRate, 8, AdditiveParams{});
  std::vector<float> l(1000), r(1000);
  const InstrumentSpec spec = spec_with(flat(32));
  // Counting starts after the buffers and the spec exist, so their own allocations are left out.
  // For the same reason the loop calls render directly instead of play, which creates vectors.
  testing_support::AllocationCounter counter;
  for (int round = 0; round < 3; ++round) {
    // Twelve notes for eight voices, so each round also covers a note_on with no free voice.
    for (std::uint8_t n = 40; n < 52; ++n) m.note_on(n, 3.0f, 0.7f);
    m.render(l, r);
    // Changes the parameters while notes are sounding.
    m.apply_spec(spec);
    for (std::uint8_t n = 40; n < 46; ++n) m.note_off(n);
    m.render(l, r);
    m.release_all();
    m.stop_all();
    m.render(l, r);
    m.reset();
  }
  EXPECT_EQ(counter.allocations(), 0u);
}

}  // namespace
}  // namespace synth
