/*
 * Plays synthetic ramps through SamplerInstrument and checks the voice state that pool() exposes.
 * The tests build an instrument at 48 kHz from ramp_sample and settings, start notes, advance time
 * with render, then read values such as step, position or stage. Time moves only with rendered
 * frames, so durations become frame counts: 3 ms is 144 frames. Stages are compared as bare
 * numbers: 1 attack, 2 decay, 3 sustain, 4 release.
 */
#include "synth/sampler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace synth {
namespace {

// Frame i holds i/frames on the left and its negative on the right, so an output value tells both
// read position and channel: frame 250 of 1000 reads 0.25 and -0.25. The frame count and rate must
// be ones that create accepts, as its result is dereferenced directly.
std::shared_ptr<const SampleData> ramp_sample(std::size_t frames, std::uint32_t rate = 48000) {
  std::vector<float> l(frames), r(frames);
  for (std::size_t i = 0; i < frames; ++i) {
    l[i] = static_cast<float>(i) / static_cast<float>(frames);
    r[i] = -l[i];
  }
  return *SampleData::create(std::move(l), std::move(r), rate);
}

SamplerSettings settings(bool looped = false, std::uint32_t start = 0, std::uint32_t end = 0) {
  SamplerSettings s;
  s.root_key = 60;
  s.looped = looped;
  s.loop_start = start;
  s.loop_end = end;
  return s;
}

void render(SamplerInstrument& s, std::size_t frames) {
  std::vector<float> l(frames), r(frames);
  s.render(l, r);
}

TEST(Sampler, StepFollowsTheNoteFromTheRootKey) {
  struct Case {
    std::uint8_t note;
    std::uint32_t sample_rate;
    float fine;
    double step;
  };
  const Case cases[] = {
      {60, 48000, 0.0f, 1.0},
      {72, 48000, 0.0f, 2.0},
      {48, 48000, 0.0f, 0.5},
      {60, 24000, 0.0f, 0.5},
      {60, 48000, 100.0f, std::exp2(1.0 / 12.0)},
  };
  // The step is the pitch ratio to root key 60 times the sample rate over 48000: note 72 gives
  // 2^(12/12) = 2, and a 24 kHz sample at the root gives 0.5.
  for (const Case& c : cases) {
    SamplerSettings st = settings();
    st.fine_tune_cents = c.fine;
    SamplerInstrument s(48000.0f, 4, ramp_sample(1000, c.sample_rate), st);
    s.note_on(c.note, 0.0f, 1.0f);
    EXPECT_EQ(s.pool().voice(0).step(), c.step) << int(c.note);
  }
}

TEST(Sampler, LoopRegions) {
  // A region of at most 8 frames, or one past the end, becomes the whole sample.
  SamplerInstrument tiny(48000.0f, 1, ramp_sample(300), settings(true, 100, 108));
  EXPECT_EQ(tiny.settings().loop_start, 0u);
  EXPECT_EQ(tiny.settings().loop_end, 300u);
  SamplerInstrument past(48000.0f, 1, ramp_sample(300), settings(true, 10, 301));
  EXPECT_EQ(past.settings().loop_end, 300u);

  SamplerInstrument s(48000.0f, 1, ramp_sample(300), settings(true, 100, 200));
  s.note_on(60, 0.0f, 1.0f);
  render(s, 199);
  EXPECT_EQ(s.pool().voice(0).position(), 199.0);
  // Position 199 plus a step of 1 reaches loop end 200, which is exclusive, so the voice goes back
  // to 100.
  render(s, 1);
  EXPECT_EQ(s.pool().voice(0).position(), 100.0);
  render(s, 5000);
  EXPECT_TRUE(s.pool().voice(0).key_gated());
}

TEST(Sampler, NoteOffAndReleaseAllMoveToRelease) {
  SamplerInstrument s(48000.0f, 2, ramp_sample(48000), settings(true));
  s.note_on(60, 0.0f, 1.0f);
  s.note_on(64, 0.0f, 1.0f);
  s.note_off(60);
  EXPECT_EQ(s.pool().voice(0).stage(), 4);
  EXPECT_TRUE(s.pool().voice(1).key_gated());
  // A released note still counts as active while its release sounds.
  EXPECT_TRUE(s.is_note_active(60));
  s.release_all();
  EXPECT_EQ(s.pool().voice(1).stage(), 4);
}

TEST(Sampler, OneShotEndsAndReleases) {
  SamplerInstrument s(48000.0f, 1, ramp_sample(100), settings());
  s.note_on(60, 0.0f, 1.0f);
  // At step 1 these frames use up the sample. The voice then enters release without a note-off,
  // and the instrument is not idle until that release has run out.
  render(s, 100);
  EXPECT_TRUE(s.pool().voice(0).ended());
  EXPECT_EQ(s.pool().voice(0).stage(), 4);
  EXPECT_FALSE(s.is_idle());
  render(s, 48000 / 4 + 10);  // past the 250 ms release
  EXPECT_TRUE(s.is_idle());
}

TEST(Sampler, VelocityGivesAmplitude) {
  struct Case {
    float velocity;
    float amplitude;
  };
  // Velocity is limited to 0..1 and squared, so 0.5 gives 0.25, and NaN counts as 0. A voice at
  // amplitude 0 still sounds.
  for (const Case c : {Case{1.5f, 1.0f}, Case{0.5f, 0.25f}, Case{NAN, 0.0f}, Case{-1.0f, 0.0f}}) {
    SamplerInstrument s(48000.0f, 1, ramp_sample(100), settings());
    s.note_on(60, 0.0f, c.velocity);
    EXPECT_EQ(s.pool().voice(0).amplitude(), c.amplitude) << c.velocity;
    EXPECT_TRUE(s.pool().voice(0).sounding());
  }
}

TEST(Sampler, RetuneReachesSoundingVoices) {
  SamplerInstrument s(48000.0f, 2, ramp_sample(48000), settings());
  s.note_on(72, 0.0f, 1.0f);
  render(s, 500);
  const std::uint8_t stage = s.pool().voice(0).stage();
  const double position = s.pool().voice(0).position();
  InstrumentSpec spec;
  spec.kind = InstrumentKind::Sampler;
  SamplerSettings st = settings();
  st.fine_tune_cents = -100.0f;
  spec.params = st;
  s.apply_spec(spec);
  EXPECT_EQ(s.pool().voice(0).step(), 2.0 * std::exp2(-1.0 / 12.0));
  EXPECT_EQ(s.pool().voice(0).stage(), stage);
  EXPECT_EQ(s.pool().voice(0).position(), position);
  // The params still hold sampler settings, but the kind no longer matches, so the spec is ignored
  // and the tuning stays at -100 cents.
  spec.kind = InstrumentKind::Piano;
  st.fine_tune_cents = 50.0f;
  spec.params = st;
  s.apply_spec(spec);
  EXPECT_EQ(s.settings().fine_tune_cents, -100.0f);
}

TEST(Sampler, SustainOneHandsOverAtOnceAndOutputFollowsTheRamp) {
  SamplerSettings st = settings();
  st.sustain = 1.0f;
  st.attack_ms = 0.5f;
  SamplerInstrument s(48000.0f, 1, ramp_sample(1000), st);
  s.note_on(60, 0.0f, 1.0f);
  std::size_t frames = 0;
  while (s.pool().voice(0).stage() == 1 && frames < 100) {
    render(s, 1);
    ++frames;
  }
  EXPECT_NEAR(static_cast<double>(frames), 24.0, 1.0);  // the attack of 0.5 ms
  ASSERT_EQ(s.pool().voice(0).stage(), 2);
  render(s, 1);
  EXPECT_EQ(s.pool().voice(0).stage(), 3);
  std::vector<float> l(10), r(10);
  s.render(l, r);
  // Catmull-Rom through a ramp is the ramp: one frame per output frame, output level 1.
  for (std::size_t j = 0; j < 10; ++j) {
    // The attack frames and one decay frame came first, so output j reads ramp frame frames + 1 +
    // j.
    const float expected = static_cast<float>(frames + 1 + j) / 1000.0f;
    EXPECT_NEAR(l[j], expected, 1e-6f);
    EXPECT_NEAR(r[j], -expected, 1e-6f);
  }
}

TEST(Sampler, StopAllFadesWithinThreeMilliseconds) {
  // A voice count of 0 gives a pool of 16.
  SamplerInstrument s(48000.0f, 0, ramp_sample(48000), settings(true));
  EXPECT_EQ(s.pool().size(), 16u);
  for (std::uint8_t n = 50; n < 60; ++n) s.note_on(n, 0.0f, 1.0f);
  render(s, 100);
  s.stop_all();
  // One frame short of the 144-frame fade, so something must still sound.
  render(s, 143);
  EXPECT_FALSE(s.is_idle());
  render(s, 2);
  EXPECT_TRUE(s.is_idle());
  s.note_on(60, 0.0f, 1.0f);
  EXPECT_EQ(s.pool().voice(0).level(), 0.0f);
  s.reset();
  EXPECT_TRUE(s.is_idle());
  EXPECT_EQ(s.pool().voice(0).step(), 1.0);
}

}  // namespace
}  // namespace synth
