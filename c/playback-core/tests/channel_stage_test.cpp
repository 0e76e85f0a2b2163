/*
 * Checks the channel stage, the dynamics stage and the mix snapshot through their public state and
 * their output. The stage tests build from settings, apply new ones and then run frames, because
 * gains and the bypass mix glide per sample instead of jumping. Several cases feed NaN or
 * out-of-range values to pin whether they are rejected, replaced or clamped. An allocation counter
 * guards the paths that must not allocate.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "fx/dynamics_stage.h"
#include "glide_time.h"
#include "playback/channel_stage.h"
#include "playback/mix_snapshot.h"
#include "testing/allocation_counter.h"

using namespace playback;

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

TEST(ChannelStage, BuildNamesTheFirstOffendingSetting) {
  struct Case {
    const char* name;
    ChannelStageSettings settings;
    float rate;
    std::string_view error;
  };
  // Starts from default settings and edits one field, so the error can only come from that field.
  auto with = [](auto edit) {
    ChannelStageSettings s;
    edit(s);
    return s;
  };
  // Each row breaks one setting or the rate, and the error text must name it. NaN has to be
  // refused as well as values out of range.
  const Case cases[] = {
      {"schema", with([](auto& s) { s.schema_version = 2; }), 48000, "schema version"},
      {"middle", with([](auto& s) { s.middle_gain_db = 12.5f; }), 48000, "middle gain"},
      {"low NaN", with([](auto& s) { s.low_shelf_gain_db = kNaN; }), 48000, "low shelf gain"},
      {"knee", with([](auto& s) { s.compressor.knee_db = -1; }), 48000, "compressor knee"},
      {"threshold", with([](auto& s) { s.compressor.threshold_db = 1; }), 48000, "compressor threshold"},
      {"ratio NaN", with([](auto& s) { s.compressor.ratio = kNaN; }), 48000, "compressor ratio"},
      {"makeup", with([](auto& s) { s.compressor.makeup_db = 13; }), 48000, "compressor makeup gain"},
      {"rate", ChannelStageSettings{}, 4000, "sample rate"},
  };
  for (const auto& c : cases) {
    auto r = ChannelStage::build(c.rate, c.settings);
    ASSERT_FALSE(r) << c.name;
    EXPECT_EQ(r.error(), c.error) << c.name;
  }
  // Negative zero sits on the upper edge of the threshold range and must pass, while 1 dB above is
  // refused in the table.
  auto zero = with([](auto& s) { s.compressor.threshold_db = -0.0f; });
  EXPECT_TRUE(ChannelStage::build(48000, zero));
  // NoStage is a valid enum value but not something a stage can be built with.
  EXPECT_FALSE(ChannelStage::build(48000, with([](auto& s) { s.stage_mode = StageMode::NoStage; })));
}

TEST(ChannelStage, BandGainGlidesInSixteenSampleSteps) {
  auto stage = *ChannelStage::build(48000, ChannelStageSettings{});
  ChannelStageSettings next;
  next.middle_gain_db = 6.0f;
  ASSERT_TRUE(stage.apply(next));
  std::vector<float> seen;
  // One second is 3000 steps of 16 samples, long enough for the glide to land exactly on 6 dB
  // rather than close to it.
  for (int i = 0; i < 48000; ++i) {
    stage.process({0.1f, 0.1f});
    seen.push_back(stage.band_gain(1).current);
  }
  for (int i = 1; i < 16; ++i) EXPECT_EQ(seen[i], seen[0]) << i;  // steps only every 16 samples
  EXPECT_NE(seen[16], seen[0]);
  EXPECT_EQ(seen.back(), 6.0f);
  // The filter band must have been redesigned with the final gain, not just the smoother moved.
  EXPECT_EQ(stage.band(1).settings.gain_db, 6.0);
}

TEST(ChannelStage, BypassGlidesInAndReapplyChangesNothing) {
  ChannelStageSettings bypassed;
  bypassed.stage_mode = StageMode::Bypassed;
  bypassed.middle_gain_db = 3.0f;
  auto stage = *ChannelStage::build(48000, bypassed);
  // The 3 dB middle gain must leave no mark on the sample while the stage is bypassed.
  EXPECT_EQ(stage.process({0.5f, -0.5f}).left, 0.5f);
  // Applying the same settings again must not start the stage mix moving.
  ASSERT_TRUE(stage.apply(bypassed));
  EXPECT_EQ(stage.stage_mix().target, 0.0f);
  ChannelStageSettings active = bypassed;
  active.stage_mode = StageMode::Active;
  ASSERT_TRUE(stage.apply(active));
  // The stage fades in over an 8 ms glide: 384 samples at 48 kHz to 1 - 1/e.
  EXPECT_NEAR(glide_test::time_constant_samples(0.0f, 1.0f,
                                                [&] {
                                                  stage.process({0.0f, 0.0f});
                                                  return stage.stage_mix().current;
                                                }),
              384, 1);
  // A refused apply has to leave the last accepted settings whole, so accepted() still equals the
  // active set.
  auto rejected = active;
  rejected.high_shelf_gain_db = 20.0f;
  EXPECT_EQ(stage.apply(rejected).error(), "high shelf gain");
  EXPECT_EQ(stage.accepted(), active);
}

TEST(ChannelStage, TransparencyEndsOnceEngaged) {
  ChannelStageSettings neutral;
  neutral.stage_mode = StageMode::Bypassed;
  auto stage = *ChannelStage::build(44100, neutral);
  EXPECT_TRUE(stage.transparent());
  // NaN comes back as NaN because a transparent stage skips the cleaning that the processing path
  // does.
  EXPECT_TRUE(std::isnan(stage.process({kNaN, 0.0f}).left));  // untouched
  ChannelStageSettings engaged = neutral;
  engaged.compressor_enabled = true;
  ASSERT_TRUE(stage.apply(engaged));
  EXPECT_FALSE(stage.transparent());
  ASSERT_TRUE(stage.apply(neutral));
  // Going back to neutral settings does not restore transparency: once engaged, the stage keeps
  // processing.
  EXPECT_FALSE(stage.transparent());
}

TEST(ChannelStage, ProcessesWithoutAllocatingAndCleansNonFinite) {
  ChannelStageSettings s;
  s.low_shelf_gain_db = 4.0f;
  s.compressor_enabled = true;
  auto stage = *ChannelStage::build(48000, s);
  // Created after the build, so only process and reset are counted.
  testing_support::AllocationCounter counter;
  StereoFrame out = stage.process({kNaN, std::numeric_limits<float>::infinity()});
  for (int i = 0; i < 4096; ++i) stage.process({0.3f, -0.3f});
  stage.reset();
  EXPECT_EQ(counter.allocations(), 0u);
  // NaN and infinity both leave the stage as 0, and the 4096 frames in between run on the state
  // they left behind.
  EXPECT_EQ(out.left, 0.0f);
  EXPECT_EQ(out.right, 0.0f);
}

TEST(DynamicsStage, UpdateKeepsCompressorDetectorAndDropsIt) {
  fx::DynamicsStageSettings s;
  s.compressor_enabled = true;
  fx::DynamicsStage stage(48000, s);
  float l = 1.0f, r = 1.0f;
  stage.process(l, r);
  // One full-scale frame is enough to move the detector below 0 dB, which gives the update
  // something to preserve.
  const float reduction = stage.compressor().detector.gain_reduction_db;
  EXPECT_LT(reduction, 0.0f);
  s.compressor.ratio = 8.0f;
  s.ceiling = 2.0f;
  stage.update(s);
  // An update swaps the settings but keeps the running reduction, since losing it would make the
  // level jump. reset_state is what clears it.
  EXPECT_EQ(stage.compressor().detector.gain_reduction_db, reduction);
  EXPECT_EQ(stage.compressor().settings.ratio, 8.0f);
  // The requested ceiling of 2 is held to 1.
  EXPECT_EQ(stage.limiter().ceiling, 1.0f);
  stage.reset_state();
  EXPECT_EQ(stage.compressor().detector.gain_reduction_db, 0.0f);
  EXPECT_EQ(stage.limiter().gain, 1.0f);
  s.compressor_enabled = false;
  stage.update(s);
  EXPECT_FALSE(stage.compressor_enabled());
}

TEST(MixSnapshot, AppliesGainsSpeedAndFade) {
  MixState state;
  // Five tracks but only three gains in the snapshot, so the last two show what a missing entry
  // does.
  state.gains.assign(5, GainSmoother{0.5f, 0.5f, 0.1f});
  state.rate = 48000;
  MixSnapshot snap;
  snap.gains = {2.0f, kNaN, 9.0f};
  snap.master_volume = 9.0f;
  snap.speed = std::numeric_limits<double>::quiet_NaN();
  snap.fade_seconds = 0.5f;
  snap.loop = FrameRange{10, 20};
  snap.playing = true;
  // Created after the snapshot's vectors are filled, so only the apply itself is counted.
  testing_support::AllocationCounter counter;
  apply_mix_snapshot(state, snap);
  EXPECT_EQ(counter.allocations(), 0u);
  // 2 is taken as is, NaN becomes 1, 9 is clamped to 4, and the two tracks without an entry go to
  // 1.
  const float targets[] = {2.0f, 1.0f, 4.0f, 1.0f, 1.0f};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(state.gains[i].target, targets[i]) << i;
  EXPECT_EQ(state.gains[3].current, 0.5f);  // gliding, not jumping
  EXPECT_EQ(state.master_gain.target, 4.0f);
  EXPECT_EQ(state.speed, 1.0);
  // Half a second would be 24000 frames at 48 kHz; the result of 4800 shows the fade held to 0.1
  // s.
  EXPECT_DOUBLE_EQ(state.fade_frames, 4800.0);
  EXPECT_EQ(state.loop, (FrameRange{10, 20}));
  EXPECT_TRUE(state.playing);

  MixState fresh;
  fresh.gains.assign(1, GainSmoother{0.0f, 0.0f, 0.1f});
  // With jump_gains set, the current value takes the new gain at once instead of gliding from 0.
  fresh.jump_gains = true;
  MixSnapshot one;
  one.gains = {0.7f};
  apply_mix_snapshot(fresh, one);
  EXPECT_EQ(fresh.gains[0].current, 0.7f);
}

}  // namespace
