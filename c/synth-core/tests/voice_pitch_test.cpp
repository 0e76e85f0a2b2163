/*
 * Steps a voice's pitch, its glide, its clock and its amplitude one frame at a time and compares
 * the results with values worked out by hand. Most pitch tests start from a resting pitch whose
 * smoothers reach their targets in one step, so a single call shows the final frequency. The first
 * flag of `step` selects the mono path, which needs a glide, and the second selects equal
 * temperament over a key table. The array passed to `step` receives the performance values used
 * for that frame.
 */
#include "synth/voice_pitch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "synth/modular_voice.h"

namespace synth {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// A voice's pitch at rest with bend `bend` (jumping smoothers).
VoicePitch at_rest(float bend = 0.0f) {
  // Each smoother is given as current value, target and coefficient; a coefficient of 1 lands on
  // the target in one step.
  VoicePitch p;
  p.performance[0] = {bend, bend, 1.0f};
  p.tuning = {0.0, 0.0, 1.0};
  return p;
}

// The pitch is limited to 150 semitones either way: 300 gives 440 * 2^((150 - 69) / 12), about
// 47359 Hz, and -300 gives the frequency of -150. A NaN note plays as 69.
TEST(VoicePitch, PolyEqualTemperamentFromTheNoteNumber) {
  struct Case {
    float note;
    float hz;
    float tolerance;
  } cases[] = {{69.0f, 440.0f, 0.0f},
               {81.0f, 880.0f, 0.0f},
               {kNaN, 440.0f, 0.0f},
               {300.0f, 47359.3f, 0.5f},
               {-300.0f, 0.0014114f, 0.0000001f}};
  for (const Case& c : cases) {
    VoicePitch p = at_rest();
    p.note_number = c.note;
    std::array<float, 4> values{};
    EXPECT_NEAR(p.step(false, true, values), c.hz, c.tolerance) << c.note;
  }
}

// The bend of 12 semitones doubles the table's 261.6 Hz. The tuning is settled at zero here, yet
// it stays active, unlike under equal temperament.
TEST(VoicePitch, KeyTableProgramFollowsTheTableEntryAndTheBend) {
  VoicePitch p = at_rest(12.0f);
  p.tuning_active = true;  // a key-table program keeps its tuning active
  p.note_frequency = 261.6;
  std::array<float, 4> values{};
  EXPECT_FLOAT_EQ(p.step(false, false, values), 523.2f);
  EXPECT_EQ(values[0], 12.0f);
  EXPECT_TRUE(p.tuning_active);
}

TEST(VoicePitch, MonoGlideTargetAndTheCachedFrame) {
  VoicePitch p = at_rest();
  p.glide = PitchGlide::build(48000.0f, MonoControls{GlideLaw::Off, 0.0f, 0.0f, 1, 0, 1, 0});
  p.glide->target = 12.0;
  std::array<float, 4> values{};
  EXPECT_EQ(p.step(true, true, values), 880.0f);
  // The second frame has the same semitone sum: it must come from the cache.
  p.cached_frequency = 1.0f;
  // The planted 1 Hz could not come from a calculation, so reading it back proves the cache was
  // used.
  EXPECT_EQ(p.step(true, true, values), 1.0f);
  p.glide.reset();
  EXPECT_DEATH(p.step(true, true, values), "mono topology constructs one glide");
}

TEST(VoicePitch, LinearGlideOnlyBetweenOverlappingNotes) {
  VoicePitch p = at_rest();
  p.glide = PitchGlide::build(1000.0f, MonoControls{GlideLaw::Linear, 12.0f, 12.0f, 1, 0, 1, 0});
  p.glide->target = 12.0;
  std::array<float, 4> values{};
  p.step(true, true, values);
  EXPECT_EQ(p.glide->current, 12.0);  // detached: a jump
  p.glide->overlap = 1;
  p.glide->target = 0.0;
  p.step(true, true, values);
  EXPECT_NEAR(p.glide->current, 12.0 - 0.012, 1e-12);  // 12 st/s at 1000 Hz
}

TEST(VoicePitch, SettledTuningAtAZeroSetPointClearsTheTuning) {
  VoicePitch p = at_rest();
  p.tuning_active = true;
  p.tuning_setpoint = 0.0;
  // One step takes the tuning from 0.5 to its set point of 0, so this same frame already plays 440
  // Hz and then drops the tuning.
  p.tuning = {0.5, 0.0, 1.0};
  std::array<float, 4> values{};
  EXPECT_EQ(p.step(false, true, values), 440.0f);
  EXPECT_FALSE(p.tuning_active);
  p.tuning = {0.5, 0.0, 1.0};
  p.step(false, true, values);
  EXPECT_EQ(p.tuning.current, 0.5);  // no longer stepped
}

TEST(VoicePitch, LayeredPerformanceFormClampsAllButThePitchBend) {
  VoicePitch p = at_rest();
  p.performance_wide = true;
  p.performance64.layered = true;
  // The layers add up per lane: 0.8 + 0.5 = 1.3 is limited to 1, while the bend of -100 - 30 stays
  // at -130. The note 200 is above the pitch limit by itself, so the limit has to apply to the
  // sum; cutting the note to 150 first would give 20 instead of 70.
  p.performance64.layers[0][1] = {0.8, 0.8, 1.0};
  p.performance64.layers[1][1] = {0.5, 0.5, 1.0};
  p.performance64.layers[0][0] = {-100.0, -100.0, 1.0};
  p.performance64.layers[1][0] = {-30.0, -30.0, 1.0};
  p.note_number = 200.0f;  // the bend of -130 brings it to 70
  std::array<float, 4> values{};
  EXPECT_NEAR(p.step(false, true, values), 440.0f * std::exp2(1.0f / 12.0f), 0.001f);
  EXPECT_EQ(values[1], 1.0f);
  EXPECT_EQ(values[0], -130.0f);
}

TEST(PitchGlide, RefusedRatesFallBackToTheDefaultLinearLaw) {
  struct Case {
    MonoControls settings;
    std::uint32_t mode;
    std::uint8_t flags;
  } cases[] = {
      {{GlideLaw::Exponential, 0.001f, 50.0f, 1, 0, 0, 0}, 0, 1},
      {{GlideLaw::Exponential, 10.0f, 50.0f, 1, 0, 0, 0}, 2, 0},
      {{GlideLaw::Linear, kNaN, 50.0f, 1, 0, 0, 0}, 0, 1},
      {{GlideLaw::Linear, -0.0f, 50.0f, 1, 0, 0, 0}, 1, 0},
  };
  // `flags` set to 1 marks a refused rate: 0.001 for the exponential law, or NaN. Negative zero is
  // accepted as a linear rate.
  for (const Case& c : cases) {
    const PitchGlide g = PitchGlide::build(48000.0f, c.settings);
    EXPECT_EQ(g.mode, c.mode);
    EXPECT_EQ(g.application, c.flags == 1 ? 1 : c.settings.glide_application);
    EXPECT_EQ(g.overlap, c.flags);
    if (c.flags == 1) {
      EXPECT_EQ(g.law.rise_control, 24.0f);
      EXPECT_EQ(g.law.fall_control, 36.0f);
      EXPECT_EQ(g.law.mode, SlewMode::Linear);
    }
  }
}

// The offset goes from 2^128 - 1 to 1 and then on to 2, and the 2^128 frames it can no longer
// express are added to the position as quarters.
TEST(VoiceClock, WrapRestartsAtOneAndCarriesTheBeats) {
  MusicalClockTransport t;
  t.sample_offset = ~static_cast<unsigned __int128>(0);
  t.tempo_bpm = 120.0;
  t.sample_rate = 48000.0;
  t.position_quarters = 2.0;
  advance_voice_clock(t);
  EXPECT_TRUE(t.sample_offset == 1);
  EXPECT_EQ(t.position_quarters, 2.0 + 120.0 * 0x1p128 / (48000.0 * 60.0));
  advance_voice_clock(t);
  EXPECT_TRUE(t.sample_offset == 2);
}

// At full depth the gain is the square of the velocity, 0.5 giving 0.25, and at depth 0 velocity
// has no effect. A NaN velocity is silent and 1.7 counts as 1.
TEST(VoiceAmplitude, VelocityDepthShapesTheGain) {
  struct Case {
    float velocity;
    float depth;
    float gain;
  } cases[] = {{0.5f, 1.0f, 0.25f}, {0.5f, 0.0f, 1.0f}, {kNaN, 1.0f, 0.0f}, {1.7f, 1.0f, 1.0f}};
  for (const Case& c : cases) {
    VoiceAmplitude a = VoiceAmplitude::create(48000.0f, 1.0f, c.depth);
    EXPECT_EQ(a.gain(c.velocity, 1.0f), c.gain) << c.velocity << " " << c.depth;
  }
}

TEST(VoiceAmplitude, QuickFadeEndsAfterThreeMillisecondsEvenAtAnUnknownRate) {
  for (const float rate : {48000.0f, kNaN, std::numeric_limits<float>::infinity()}) {
    VoiceAmplitude a = VoiceAmplitude::create(rate, 1.0f, 1.0f);
    EXPECT_TRUE(std::isfinite(a.fade_factor)) << rate;
    // Starts at 1 because the call that ends the fade does not run the loop body. 3 ms at 48000 Hz
    // is 144 frames, and the NaN and infinite rates must give the same count; the bound of 1000
    // stops a fade that never ends.
    int frames = 1;
    while (!a.fade_step() && frames < 1000) ++frames;
    EXPECT_NEAR(frames, 144, 1) << rate;
    EXPECT_LT(a.level.coefficient, 1.0f);
  }
  // A rate of 0 is raised to 1 Hz for the 10 ms smoothers: no smoothing.
  EXPECT_EQ(VoiceAmplitude::create(0.0f, 1.0f, 1.0f).level.coefficient, 1.0f);
}

}  // namespace
}  // namespace synth
