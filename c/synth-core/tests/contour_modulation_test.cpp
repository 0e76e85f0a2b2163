/*
 * Runs the contour envelope and the LFO frame by frame and checks exact frame counts and values.
 * The envelope tests pass one flat control vector to an adapter on each frame, then read the stage
 * machine inside it, so its stage, position and level show what that frame did. Edited settings
 * reach the stages either directly or through the adapter's changed flag. The later tests cover
 * the LFO under both phase laws and frame processing without allocation.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "synth/contour_stages.h"
#include "synth/modulation_node_adapters.h"
#include "testing/allocation_counter.h"

namespace synth {
namespace {

// Delay, attack, hold, decay, sustain, release, three curvatures, reset flag, level.
std::vector<float> contour_controls(float delay, float attack, float hold, float decay = 150.0f,
                                    float sustain = 0.7f) {
  return {delay, attack, hold, decay, sustain, 250.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f};
}

TEST(ContourStages, SegmentLengthsAndCoefficients) {
  struct Case {
    double rate;
    float ms;
    std::uint64_t frames;
  };
  // Lengths round up to whole frames: 10.01 ms at 48 kHz is 480.48 frames, so 481, and 0.01 ms
  // still takes one. Zero, negative and NaN times give 0, and a huge time stops at the largest
  // 32-bit count.
  const Case cases[] = {{48000, 10.01f, 481},
                        {48000, 5.0f, 240},
                        {48000, 0.01f, 1},
                        {48000, 0.0f, 0},
                        {48000, NAN, 0},
                        {48000, -3.0f, 0},
                        {1536000, 3e12f, 4294967295u}};
  for (const Case& c : cases) EXPECT_EQ(segment_length(c.rate, c.ms), c.frames) << c.ms;
  for (float k : {0.0f, 3.0f, -5.5f}) {
    const SegmentCoefficients s = segment_coefficients(k, 100);
    double u = 0.0;
    for (int n = 0; n < 100; ++n) u = (1.0 + s.growth) * u + s.step;
    EXPECT_NEAR(u, 1.0, 1e-12) << k;
    // Halfway, the curve must match expm1(k/2) / expm1(k), about 0.18 for k = 3; k = 0 is left out
    // because that quotient is 0/0.
    if (k != 0.0f) {
      double v = 0.0;
      for (int n = 0; n < 50; ++n) v = (1.0 + s.growth) * v + s.step;
      EXPECT_NEAR(v, std::expm1(k * 0.5) / std::expm1(static_cast<double>(k)), 1e-12) << k;
    }
  }
}

// Drives an adapter built with its gate wired (the true argument), so the gate passed to frame
// starts and releases the envelope. Passing changed makes the adapter take up edited controls in
// that frame.
struct Envelope {
  ContourAdapter adapter;
  explicit Envelope(const std::vector<float>& c, float rate = 48000.0f) : adapter(rate, c, true) {}
  float frame(float gate, const std::vector<float>& c, bool changed = false) {
    return adapter.process_frame(gate, c, changed);
  }
};

TEST(ContourAdapter, ZeroLengthStagesPassWithinTheGateFrame) {
  const std::vector<float> c = contour_controls(0, 0, 10);
  Envelope e(c);
  EXPECT_EQ(e.frame(1.0f, c), 1.0f);  // attack 0: planned over one frame, done at once
  EXPECT_EQ(e.adapter.stages.stage, ContourStage::Hold);
  const std::vector<float> none = contour_controls(0, 0, 0);
  Envelope d(none);
  d.frame(1.0f, none);
  EXPECT_EQ(d.adapter.stages.stage, ContourStage::Decay);
  // Attack and hold both pass in this one frame, and the decay already counts it as its first.
  EXPECT_EQ(d.adapter.stages.position, 1u);
}

TEST(ContourAdapter, AttackTakesItsFramesAndDecaySettlesOnSustain) {
  const std::vector<float> c = contour_controls(0, 5, 0, 10.01f);
  Envelope e(c);
  int frames = 0;
  while (e.adapter.stages.stage != ContourStage::Hold && frames < 1000) {
    e.frame(1.0f, c);
    ++frames;
  }
  EXPECT_EQ(frames, 240);
  EXPECT_EQ(e.adapter.stages.level, 1.0);
  while (e.adapter.stages.stage != ContourStage::Sustain && frames < 2000) {
    e.frame(1.0f, c);
    ++frames;
  }
  EXPECT_EQ(e.adapter.stages.length, 481u);
  EXPECT_EQ(frames, 240 + 481);  // the zero hold passes in the decay's first frame
  EXPECT_FLOAT_EQ(static_cast<float>(e.adapter.stages.level), 0.7f);
}

TEST(ContourAdapter, SettingChangesReplanOnlyTheRunningSegment) {
  // Attack 100 ms shortened to 50 ms after 3000 frames: finishes at once.
  std::vector<float> c = contour_controls(0, 100, 0);
  Envelope e(c);
  for (int n = 0; n < 3000; ++n) e.frame(1.0f, c);
  const double level = e.adapter.stages.level;
  EXPECT_GT(level, 0.5);
  EXPECT_LT(level, 1.0);
  // At curvature 0, 3000 of 4800 frames put the level near 0.625. The new attack is 2400 frames,
  // fewer than have already run, so the remainder becomes one frame starting from the current
  // level.
  c[1] = 50.0f;
  e.adapter.stages.set_settings(
      ContourSettings{c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7], c[8]});
  EXPECT_EQ(e.adapter.stages.start, level);
  EXPECT_EQ(e.adapter.stages.length, 2400u);
  EXPECT_EQ(e.adapter.stages.step, 1.0);  // the rest of the attack is one frame
  e.frame(1.0f, c);
  EXPECT_EQ(e.adapter.stages.stage, ContourStage::Decay);
  EXPECT_EQ(e.adapter.stages.start, 1.0);

  // Only the release curvature during the attack: stored, the segment untouched.
  std::vector<float> a = contour_controls(0, 100, 0);
  Envelope f(a);
  for (int n = 0; n < 100; ++n) f.frame(1.0f, a);
  const ContourStages before = f.adapter.stages;
  a[8] = 4.0f;
  f.adapter.stages.set_settings(
      ContourSettings{a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8]});
  EXPECT_EQ(f.adapter.stages.settings[8], 4.0f);
  EXPECT_EQ(f.adapter.stages.growth, before.growth);
  EXPECT_EQ(f.adapter.stages.step, before.step);
  EXPECT_EQ(f.adapter.stages.progress, before.progress);

  // Sustain 0.7 to 0.4 while sustaining: back to a full decay from 0.7.
  std::vector<float> s = contour_controls(0, 0, 0, 10.0f);
  Envelope g(s);
  for (int n = 0; n < 1000; ++n) g.frame(1.0f, s);
  ASSERT_EQ(g.adapter.stages.stage, ContourStage::Sustain);
  s[4] = 0.4f;
  // This frame both re-plans and runs the first of the 480 decay frames, so 479 more complete it.
  g.frame(1.0f, s, true);
  EXPECT_EQ(g.adapter.stages.stage, ContourStage::Decay);
  EXPECT_EQ(g.adapter.stages.start, static_cast<double>(0.7f));
  EXPECT_EQ(g.adapter.stages.length, 480u);
  for (int n = 1; n < 480; ++n) g.frame(1.0f, s);
  EXPECT_EQ(g.adapter.stages.stage, ContourStage::Sustain);
  EXPECT_EQ(g.adapter.stages.level, static_cast<double>(0.4f));
}

TEST(ContourAdapter, ReleasesAndRestarts) {
  const std::vector<float> c = contour_controls(10, 5, 0);
  Envelope e(c);
  e.frame(1.0f, c);
  EXPECT_EQ(e.adapter.stages.stage, ContourStage::Delay);
  e.frame(0.0f, c);  // released at level exactly 0: idle without a release
  EXPECT_EQ(e.adapter.stages.stage, ContourStage::Idle);
  // The delay takes 480 of the 500 gated frames, leaving 20 of the attack's 240, so the release
  // starts from a low but nonzero level. 100 of its 12000 frames run here.
  for (int n = 0; n < 600; ++n) e.frame(n < 500 ? 1.0f : 0.0f, c);
  EXPECT_EQ(e.adapter.stages.stage, ContourStage::Release);
  EXPECT_GT(e.adapter.stages.level, 0.0);
  for (int n = 0; n < 12000; ++n) e.frame(0.0f, c);
  EXPECT_EQ(e.adapter.stages.stage, ContourStage::Idle);
  EXPECT_EQ(e.adapter.stages.level, 0.0);

  std::vector<float> reset = c;
  reset[9] = 1.0f;
  reset[10] = 2.0f;
  // Built with false, the adapter restarts through restart_on_note; the wired one below ignores
  // that call and stays idle.
  ContourAdapter loose(48000.0f, reset, false);
  for (int n = 0; n < 2000; ++n) loose.process_frame(1.0f, reset, false);
  const float sounding = loose.process_frame(1.0f, reset, false);
  EXPECT_EQ(sounding, static_cast<float>(loose.stages.level * 2.0));
  // With the reset flag (index 9) set, the restart drops the sounding level to 0 and begins again
  // at the delay.
  loose.restart_on_note(reset);
  EXPECT_EQ(loose.stages.stage, ContourStage::Delay);
  EXPECT_EQ(loose.stages.level, 0.0);
  loose.process_frame(1.0f, reset, false);  // the held note gate does not retrigger
  EXPECT_EQ(loose.stages.position, 1u);
  ContourAdapter wired(48000.0f, reset, true);
  wired.restart_on_note(reset);
  EXPECT_EQ(wired.stages.stage, ContourStage::Idle);
}

TEST(ContourStages, PartialEnvelopesShareTheCaches) {
  SegmentCoefficientCache cache;
  SanitizedSettingsMemo memo;
  std::vector<ContourStages> partials(8);
  ContourSettings raw = contour_settings_of(ContourParams{});
  raw[1] = 100.0f;
  raw[6] = 2.0f;
  for (ContourStages& p : partials) {
    p.set_settings_cached(&memo, raw, &cache);
    // Placing the partial in its delay by hand and advancing it starts the attack. This call takes
    // no cache, so it adds nothing to the count checked below.
    p.stage = ContourStage::Delay;
    p.level = 0.0;
    p.advance_stage();
  }
  raw[1] = 80.0f;  // every partial re-plans its attack over the same frames
  for (ContourStages& p : partials) p.set_settings_cached(&memo, raw, &cache);
  // One partial computes the coefficients for curvature 2 over 3840 frames (80 ms at 48 kHz) and
  // the other seven reuse them.
  EXPECT_EQ(cache.computed, 1u);
  const SegmentCoefficients direct = segment_coefficients(2.0f, 3840);
  for (const ContourStages& p : partials) {
    EXPECT_EQ(p.growth, direct.growth);
    EXPECT_EQ(p.step, direct.step);
  }
  EXPECT_TRUE(memo.valid);
  EXPECT_EQ(memo.sanitized[1], 80.0f);
}

TEST(LfoNode, RatesAndShapes) {
  struct Case {
    float rate;
    float expected;
  };
  // Rates are limited to 0 through 40 Hz, and NaN falls back to 1 Hz.
  const Case rates[] = {{100.0f, 40.0f}, {NAN, 1.0f}, {-2.0f, 0.0f}, {3.0f, 3.0f}};
  for (const Case& c : rates) {
    LfoNode lfo(LfoShape::Sine, LfoPhaseLaw::Compact, std::vector<float>{c.rate, 1, 0, 0},
                48000.0f);
    EXPECT_EQ(lfo.rate(), c.expected);
    EXPECT_EQ(lfo.increment(), c.expected / 48000.0f);
  }
  for (LfoPhaseLaw law : {LfoPhaseLaw::Compact, LfoPhaseLaw::Accurate}) {
    // The step is a power of two, so the phase adds up without rounding and both phase laws can be
    // held to exact values.
    const std::vector<float> c{32.0f, 1.0f, 0.0f, 1.0f};  // 1/256 cycle a frame at 8192 Hz
    LfoNode tri(LfoShape::Triangle, law, c, 8192.0f);
    LfoNode sine(LfoShape::Sine, law, c, 8192.0f);
    EXPECT_EQ(tri.process_frame(c), -1.0f);
    EXPECT_EQ(sine.process_frame(c), 0.0f);
    // Each call returns the value at the current phase and then moves on, so after 128 calls the
    // next one reads phase 0.5, the triangle's peak.
    for (int n = 1; n < 128; ++n) tri.process_frame(c);
    EXPECT_EQ(tri.process_frame(c), 1.0f);
    // The second control scales and the third offsets: one frame past the peak the triangle is
    // 0.984375, giving 0.7421875.
    const std::vector<float> shifted{32.0f, 0.5f, 0.25f, 1.0f};
    EXPECT_FLOAT_EQ(tri.process_frame(shifted), (1.0f - 4.0f / 256.0f) * 0.5f + 0.25f);
    tri.restart_on_note(c);
    EXPECT_EQ(tri.process_frame(c), -1.0f);
  }
  // A NaN sample rate falls back to 8000 Hz.
  LfoNode slow(LfoShape::Sine, LfoPhaseLaw::Compact, std::vector<float>{1, 1, 0}, NAN);
  EXPECT_EQ(slow.increment(), 1.0f / 8000.0f);
}

TEST(LfoNodeDeath, CheckpointAcrossPhaseLawsAborts) {
  const std::vector<float> c{1, 1, 0, 0};
  LfoNode a(LfoShape::Sine, LfoPhaseLaw::Compact, c, 48000.0f);
  const LfoNode b(LfoShape::Sine, LfoPhaseLaw::Accurate, c, 48000.0f);
  // The shapes match, so the phase law alone differs. EXPECT_DEATH runs the copy in a child
  // process, which takes the abort.
  EXPECT_DEATH(a.copy_from_checkpoint(b),
               "internal error: entered unreachable code: checkpoint LFO phase law");
}

TEST(ModulationAdapters, FramesAllocateNothing) {
  std::vector<float> c = contour_controls(1, 2, 3);
  ContourAdapter env(48000.0f, c, true);
  const std::vector<float> lc{5.0f, 1.0f, 0.0f, 1.0f};
  LfoNode lfo(LfoShape::Triangle, LfoPhaseLaw::Accurate, lc, 48000.0f);
  float sum = 0.0f;
  // Counting starts after the vectors and nodes are built, since building them may allocate.
  testing_support::AllocationCounter counter;
  for (int n = 0; n < 5000; ++n) {
    // The decay time moves while the gate cycles 700 frames on and 300 off, so re-plans, releases
    // and restarts all fall inside the count.
    c[3] = 100.0f + static_cast<float>(n % 7);
    sum += env.process_frame(n % 1000 < 700 ? 1.0f : 0.0f, c, n % 10 == 0);
    sum += lfo.process_frame(lc);
  }
  const std::size_t allocations = counter.allocations();
  EXPECT_EQ(allocations, 0u);
  EXPECT_TRUE(std::isfinite(sum));
}

}  // namespace
}  // namespace synth
