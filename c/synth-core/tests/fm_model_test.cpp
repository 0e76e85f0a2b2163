/*
 * These tests play whole FmModel instruments through note calls, render and apply_spec, and check
 * what is heard along with the state of single voices in the pool. Notes only progress while
 * render runs, so envelopes and fades need enough frames rendered before their end can be checked.
 * Several tests silence operators 2 to 4 under algorithm 0, which leaves a plain sine from
 * operator 1 to measure. Others compare two models sample by sample, which works because equal
 * calls give equal output.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "string_signal.h"
#include "synth/fm.h"
#include "testing/allocation_counter.h"

namespace synth {
namespace {

constexpr float kRate = 24000.0f;

InstrumentSpec spec_with(const FmParams& p) {
  InstrumentSpec s;
  s.kind = InstrumentKind::Fm;
  s.params = p;
  return s;
}

// Operators that hold full level at once, so that levels compare sample by sample.
FmParams flat(std::uint8_t algorithm) {
  FmParams p;
  p.algorithm = algorithm;
  for (FmOperatorParams& op : p.operators) {
    // Half a millisecond is 12 frames at this rate. With sustain at 1 the decay has no distance to
    // fall, so the level stays full after the attack.
    op.attack_ms = 0.5f;
    op.sustain_level = 1.0f;
  }
  return p;
}

// Also checks that both channels are equal, which lets the tests look at the left one alone.
std::vector<float> play(FmModel& m, std::size_t frames) {
  std::vector<float> l(frames, 0.0f), r(frames, 0.0f);
  m.render(l, r);
  EXPECT_EQ(l, r);
  return l;
}

// Four carriers in step would add up to four times one sine, so algorithm 5 has to scale their sum
// down to the level of a single operator, a peak of 1.0 at full velocity.
TEST(FmModel, FourEqualCarriersSoundAtTheLevelOfOne) {
  FmParams four = flat(5);
  FmParams one = flat(0);
  for (int k = 1; k < 4; ++k) one.operators[k].level = 0.0f;  // operator 1 unmodulated
  FmModel a(kRate, 1, four), b(kRate, 1, one);
  a.note_on(69, 0.0f, 1.0f);
  b.note_on(69, 0.0f, 1.0f);
  const std::vector<float> x = play(a, 2400), y = play(b, 2400);
  for (std::size_t i = 0; i < x.size(); ++i) ASSERT_NEAR(x[i], y[i], 1e-6f) << i;
  EXPECT_NEAR(testing_signal::peak(x), 1.0, 1e-3);
}

TEST(FmModel, OperatorDetuneAndRatioSetItsFrequencyUpToTheCap) {
  struct Case {
    float ratio, cents;
    std::uint8_t note;
    double hz;
  };
  // Note detune and ratio multiply: ratio 2 with -1200 cents is 2 x 0.5 x 440 = 440 Hz. Note 57 is
  // 220 Hz, and 100 cents more give 233.082. The last row is far above the cap of 0.45 x 24000 =
  // 10800 Hz and must land on it.
  const Case cases[] = {
      {1.0f, 0.0f, 69, 440.0},     {1.0f, 1200.0f, 69, 880.0},          {2.0f, -1200.0f, 69, 440.0},
      {1.0f, 100.0f, 57, 233.082}, {16.0f, 9600.0f, 127, 0.45 * kRate},
  };
  for (const Case& c : cases) {
    FmParams p = flat(0);
    for (int k = 1; k < 4; ++k) p.operators[k].level = 0.0f;
    p.operators[0].ratio = c.ratio;
    FmModel m(kRate, 1, p);
    m.note_on(c.note, 0.0f, 1.0f);
    // The note's own detune moves every operator; `cents` goes there.
    FmModel d(kRate, 1, p);
    d.note_on(c.note, c.cents, 1.0f);
    const double inc = d.pool().voice(0).phase_increment(0);
    EXPECT_NEAR(inc * kRate, c.hz, c.hz * 1e-5) << c.ratio << " " << c.cents;
    EXPECT_LE(inc, 0.45 + 1e-12);
    // Leaves the capped row out of the pitch measurement; its increment has been checked already.
    if (c.hz < 0.4 * kRate) {
      const std::vector<float> out = play(d, 4800);
      // Skips the first 10 ms, which contain the attack. The search range of 1.5 either way
      // excludes the octaves above and below, so an octave error cannot pass as a match.
      EXPECT_NEAR(testing_signal::pitch_hz(std::span<const float>(out).subspan(240), kRate,
                                           c.hz / 1.5, c.hz * 1.5) /
                      c.hz,
                  1.0, 2e-3);
    }
  }
}

TEST(FmModel, OperatorDetuneOfAnOctaveDoublesItsFrequency) {
  // The voice takes operator detunes up to 9600 cents; the record's sanitizer narrows them.
  for (float cents : {1200.0f, 2400.0f}) {
    FmParams wide = flat(0);
    wide.operators[1].detune_cents = cents;
    // Uses the voice directly, because going through the record would narrow the detune.
    FmVoice v(kRate);
    v.apply_params(wide);
    v.start(60, 0.0f, 1.0f);
    EXPECT_NEAR(v.phase_increment(1) / v.phase_increment(0), std::exp2(cents / 1200.0f), 1e-6);
  }

  FmParams p = flat(0);
  for (int k = 1; k < 4; ++k) p.operators[k].level = 0.0f;
  FmModel plain(kRate, 1, p);
  p.operators[0].detune_cents = 100.0f;  // the record's range
  FmModel detuned(kRate, 1, p);
  plain.note_on(60, 0.0f, 1.0f);
  detuned.note_on(60, 0.0f, 1.0f);
  EXPECT_NEAR(detuned.pool().voice(0).phase_increment(0) / plain.pool().voice(0).phase_increment(0),
              std::exp2(100.0 / 1200.0), 1e-6);
}

// Velocity 0.5 scales the output by 0.5 squared = 0.25. At full sensitivity each operator gain is
// also 0.5, and since all four operators are carriers here, that multiplies the output once more:
// 0.125.
TEST(FmModel, VelocityScalesTheOutputBySquareWhateverTheSensitivity) {
  for (float sensitivity : {0.0f, 1.0f}) {
    FmParams p = flat(5);
    for (FmOperatorParams& op : p.operators) op.velocity_sensitivity = sensitivity;
    FmModel full(kRate, 1, p), half(kRate, 1, p);
    full.note_on(60, 0.0f, 1.0f);
    half.note_on(60, 0.0f, 0.5f);
    EXPECT_EQ(half.pool().voice(0).operator_gain(2), sensitivity == 0.0f ? 1.0f : 0.5f);
    const double ratio =
        testing_signal::rms(play(half, 2400)) / testing_signal::rms(play(full, 2400));
    EXPECT_NEAR(ratio, sensitivity == 0.0f ? 0.25 : 0.125, 1e-3) << sensitivity;
  }
}

TEST(FmModel, AlgorithmChangeKeepsANoteOnlyWhenANewCarrierSounds) {
  // Algorithm 2 hears operators 1 and 3; operator 1 dies at once after the release.
  FmParams p = flat(2);
  // 2 ms is 48 frames, so operator 1 is idle well before the 480 frames after the release have
  // passed, while operator 3 with its 30 s still sounds.
  p.operators[0].release_ms = 2.0f;
  p.operators[2].release_ms = 30000.0f;
  struct Case {
    std::uint8_t next;
    bool keeps;
  };
  // The rows name the algorithm switched to. Algorithm 0 is heard through operator 1 alone, which
  // has died, so the note must end rather than hold a voice that makes no sound.
  for (const Case c : {Case{0, false}, Case{3, false}, Case{4, true}, Case{5, true}}) {
    FmModel m(kRate, 2, p);
    m.note_on(60, 0.0f, 1.0f);
    play(m, 480);
    m.note_off(60);
    play(m, 480);
    // Both conditions must hold before the switch, or the rows would not test what they claim.
    ASSERT_EQ(m.pool().voice(0).envelope_stage(0), AdsrStage::Idle);
    ASSERT_TRUE(m.is_note_active(60));
    FmParams q = p;
    q.algorithm = c.next;
    m.apply_spec(spec_with(q));
    EXPECT_EQ(m.is_note_active(60), c.keeps) << int(c.next);
    const double level = testing_signal::rms(play(m, 240));
    EXPECT_EQ(level > 0.0, c.keeps) << int(c.next);
  }
}

TEST(FmModel, RestrikeKeepsOperatorPhases) {
  FmParams p = flat(0);
  p.operators[1].ratio = 3.0f;
  FmModel m(kRate, 1, p);
  m.note_on(60, 0.0f, 1.0f);
  play(m, 333);
  // The model has one voice, so this reference follows the same voice through every note_on below.
  const FmVoice& v = m.pool().voice(0);
  const double before[2] = {v.phase(0), v.phase(1)};
  ASSERT_NE(before[1], 0.0);
  m.note_on(60, 0.0f, 0.5f);
  EXPECT_EQ(v.phase(0), before[0]);
  EXPECT_EQ(v.phase(1), before[1]);
  m.stop_all();
  // The stop fade takes about 72 frames, so the voice is idle after these 480 and the next note is
  // a start, not a restrike.
  play(m, 480);
  ASSERT_TRUE(m.is_idle());
  m.note_on(64, 0.0f, 0.5f);  // a fresh start keeps them too
  EXPECT_NE(v.phase(1), 0.0);
}

TEST(FmModel, AlgorithmOutsideTheTablePlaysAsTheStack) {
  FmParams stack = flat(0), nine = flat(9);
  // Feedback is switched on so that its path is compared as well.
  stack.feedback = nine.feedback = 0.3f;
  FmModel a(kRate, 2, stack), b(kRate, 2, nine);
  EXPECT_EQ(b.params().algorithm, 9);  // kept in the record, read as 0
  for (FmModel* m : {&a, &b}) {
    m->note_on(60, 0.0f, 0.9f);
    m->note_on(67, 5.0f, 0.7f);
  }
  EXPECT_EQ(play(a, 2000), play(b, 2000));
}

TEST(FmModel, TwinsRenderAlikeAndResetGivesANewInstrument) {
  FmParams p;
  p.algorithm = 1;
  p.feedback = 0.5f;
  const auto drive = [](FmModel& m) {
    m.note_on(60, 0.0f, 0.8f);
    m.note_on(64, 10.0f, 0.6f);
    std::vector<float> out = play(m, 700);
    m.note_off(60);
    const std::vector<float> more = play(m, 700);
    out.insert(out.end(), more.begin(), more.end());
    return out;
  };
  FmModel a(kRate, 4, p), b(kRate, 4, p);
  const std::vector<float> first = drive(a);
  EXPECT_EQ(first, drive(b));
  // Note 64 is still held here, so the reset has to cut a sounding voice. It must also clear the
  // operator phases, which a stop followed by a new note keeps; otherwise the second run would
  // differ from the first.
  a.reset();
  EXPECT_TRUE(a.is_idle());
  EXPECT_EQ(drive(a), first);
}

TEST(FmModel, StopAllFadesEveryVoiceWithinThreeMilliseconds) {
  FmModel m(kRate, 4, flat(5));
  m.note_on(60, 0.0f, 1.0f);
  m.note_on(67, 0.0f, 1.0f);
  play(m, 240);
  m.stop_all();
  // The fade only runs inside render, so both voices still count as active right after stop_all.
  EXPECT_EQ(m.active_voice_count(), 2u);
  // 3 ms are 72 frames; the two extra cover the truncation to an integer.
  play(m, static_cast<std::size_t>(0.003f * kRate) + 2);
  EXPECT_TRUE(m.is_idle());
}

TEST(FmModel, AudioThreadOperationsDoNotAllocate) {
  FmModel m(kRate, 16, FmParams{});
  std::vector<float> l(1000), r(1000);
  const InstrumentSpec spec = spec_with(flat(3));
  testing_support::AllocationCounter counter;
  for (int round = 0; round < 3; ++round) {
    // Twenty notes on sixteen voices force the model to deal with a full pool, which must not
    // allocate either.
    for (std::uint8_t n = 40; n < 60; ++n) m.note_on(n, 3.0f, 0.7f);
    m.render(l, r);
    m.apply_spec(spec);
    for (std::uint8_t n = 40; n < 50; ++n) m.note_off(n);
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
