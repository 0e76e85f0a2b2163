/*
 * These tests drive a single FmVoice without a model or pool around it. The usual order is
 * apply_params, start, render, then release or begin_stop_fade, with accessors read in between for
 * increments, gains and envelope levels. The buffers belong to the caller, and a finished voice
 * must leave their contents as they are. Many expectations are exact, so they repeat the voice's
 * mix of float and double arithmetic.
 */
#include "synth/fm_voice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace synth {
namespace {

constexpr float kRate = 48000.0f;

// Starts from a new voice on each call, so two results differ only through the arguments. The
// parameters are sanitized first, and an algorithm number outside the table must still play as the
// stack.
std::vector<float> play(const FmParams& params, std::uint8_t note, float velocity, int frames) {
  FmVoice v(kRate);
  v.apply_params(params.sanitized());
  v.start(note, 0.0f, velocity);
  std::vector<float> left(frames, 0.0f), right(frames, 0.0f);
  v.render(left, right);
  EXPECT_EQ(left, right);
  return left;
}

// Ratios 1 to 4 and levels 0.5 to 0.8 make every operator different, so that a change of algorithm
// alters the output.
FmParams rich() {
  FmParams p;
  for (int k = 0; k < 4; ++k) {
    p.operators[k].ratio = 1.0f + k;
    p.operators[k].level = 0.5f + 0.1f * k;
    p.operators[k].attack_ms = 2.0f;
  }
  p.feedback = 0.3f;
  return p;
}

TEST(FmVoice, OutOfRangeAlgorithmIsTheStack) {
  FmParams zero = rich(), nine = rich();
  nine.algorithm = 9;
  const auto a = play(zero, 60, 0.8f, 2048);
  EXPECT_EQ(a, play(nine, 60, 0.8f, 2048));
  // Shows that the equal outputs above are not silence; the check against algorithm 1 shows that
  // the comparison can tell algorithms apart.
  EXPECT_GT(std::fabs(a[1000]), 1e-3f);
  FmParams one = rich();
  one.algorithm = 1;
  EXPECT_NE(a, play(one, 60, 0.8f, 2048));
}

TEST(FmVoice, FourEqualCarriersHaveOneOperatorsLevel) {
  FmParams all;
  all.algorithm = 5;
  FmParams single;  // the stack with silent modulators: operator 0 alone
  for (int k = 1; k < 4; ++k) single.operators[k].level = 0.0f;
  const auto four = play(all, 69, 1.0f, 4096);
  const auto one = play(single, 69, 1.0f, 4096);
  float peak = 0.0f;
  for (int i = 0; i < 4096; ++i) {
    EXPECT_NEAR(four[i], one[i], 1e-6f) << i;
    peak = std::max(peak, std::fabs(one[i]));
  }
  // Guards against two silent renders passing as equal.
  EXPECT_GT(peak, 0.5f);
}

// Note 100 is about 2637 Hz. Ratio 16 would put operator 2 near 42190 Hz, so it stops at the cap
// of 0.45 x 48000 = 21600 Hz, while the other operators keep their own frequencies.
TEST(FmVoice, FrequencyCapAndGains) {
  FmParams p;
  p.operators[2].ratio = 16.0f;
  p.operators[1].velocity_sensitivity = 1.0f;
  p.operators[3].detune_cents = 100.0f;
  FmVoice v(kRate);
  v.apply_params(p.sanitized());
  v.start(100, 0.0f, 0.5f);
  // The product is formed in float and only then divided in double; computing it all in double
  // could change the last bits and fail the exact match.
  EXPECT_EQ(v.phase_increment(2), static_cast<double>(0.45f * kRate) / kRate);
  const float base = 440.0f * std::exp2((100.0f - 69.0f) / 12.0f);
  EXPECT_EQ(v.phase_increment(0), static_cast<double>(base) / kRate);
  EXPECT_EQ(v.phase_increment(3),
            static_cast<double>(base * 1.0f * std::exp2(100.0f / 1200.0f)) / kRate);
  EXPECT_EQ(v.operator_gain(0), 1.0f);
  EXPECT_EQ(v.operator_gain(1), 0.5f);
}

// Velocity zero is a real note here: the output is zero, yet the voice is active and the operator
// gain stays at 1 because sensitivity is 0 by default.
TEST(FmVoice, VelocityZeroIsSilent) {
  const auto out = play(FmParams{}, 60, 0.0f, 1024);
  for (float x : out) ASSERT_EQ(x, 0.0f);
  FmVoice v(kRate);
  v.start(60, 0.0f, 0.0f);
  EXPECT_EQ(v.operator_gain(0), 1.0f);
  EXPECT_TRUE(v.is_active());
}

TEST(FmVoice, FinishedVoiceAddsNothing) {
  FmParams p;
  for (auto& op : p.operators) {
    op.attack_ms = 0.5f;
    op.release_ms = 2.0f;
  }
  FmVoice v(kRate);
  v.apply_params(p.sanitized());
  v.start(60, 0.0f, 1.0f);
  std::vector<float> l(256, 0.0f), r(256, 0.0f);
  v.render(l, r);
  v.release();
  // One second is far longer than the 2 ms release of 96 frames, so the voice must finish inside
  // this buffer.
  std::vector<float> tail_l(48000, 0.0f), tail_r(48000, 0.0f);
  v.render(tail_l, tail_r);
  ASSERT_FALSE(v.is_active());
  std::size_t last = 0;
  for (std::size_t i = 0; i < tail_l.size(); ++i) {
    if (tail_l[i] != 0.0f) last = i;
  }
  EXPECT_LT(last, 2000u);
  // Filled with 0.5 instead of zero, so that either writing or clearing by the finished voice
  // would show.
  std::vector<float> after_l(512, 0.5f), after_r(512, 0.5f);
  v.render(after_l, after_r);
  for (float x : after_l) ASSERT_EQ(x, 0.5f);
}

TEST(FmVoice, RestartKeepsLevelsUnlessFading) {
  FmVoice v(kRate);
  v.start(60, 0.0f, 1.0f);
  std::vector<float> l(200, 0.0f), r(200, 0.0f);
  v.render(l, r);
  const float level = v.envelope_level(0);
  EXPECT_GT(level, 0.0f);
  // A restart without a fade goes into the attack from the level already reached, which avoids a
  // jump in the sound.
  v.start(64, 0.0f, 1.0f);
  EXPECT_EQ(v.envelope_level(0), level);
  EXPECT_EQ(v.envelope_stage(0), AdsrStage::Attack);
  v.begin_stop_fade();
  EXPECT_TRUE(v.stop_fade_running());
  // These 200 frames outlast the 3 ms fade of about 144, so the voice has been reset and the next
  // start begins at level 0.
  v.render(l, r);
  v.start(64, 0.0f, 1.0f);
  EXPECT_EQ(v.envelope_level(0), 0.0f);
  EXPECT_FALSE(v.stop_fade_running());
}

TEST(FmVoice, StopFadeEndsTheVoice) {
  FmVoice v(kRate);
  v.start(60, 0.0f, 1.0f);
  std::vector<float> l(4800, 0.0f), r(4800, 0.0f);
  v.render(l, r);
  v.begin_stop_fade();
  // 60 dB in 3 ms: the voice is reset after about 144 frames.
  std::vector<float> fl(400, 0.0f), fr(400, 0.0f);
  v.render(fl, fr);
  EXPECT_FALSE(v.is_active());
  EXPECT_FALSE(v.stop_fade_running());
  // Frame 100 lies inside the fade and is still heard, while frame 200 lies past its end.
  EXPECT_NE(fl[100], 0.0f);
  EXPECT_EQ(fl[200], 0.0f);
}

TEST(FmVoice, RendersTheShorterBuffer) {
  FmVoice v(kRate);
  v.start(60, 0.0f, 1.0f);
  std::vector<float> l(100, 0.0f), r(40, 0.0f);
  v.render(l, r);
  // The right buffer ends at 40 frames, so the left one must be untouched from there on.
  for (int i = 40; i < 100; ++i) ASSERT_EQ(l[i], 0.0f);
  EXPECT_NE(l[39], 0.0f);
}

}  // namespace
}  // namespace synth
