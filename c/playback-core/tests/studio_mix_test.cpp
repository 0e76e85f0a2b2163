/*
 * Checks the end of the signal path. A strip applies pan and low cut, mix_master_and_tap sums the
 * tracks, scales them and limits the result, and the master tap passes the output to a consumer
 * while reporting the position that matches its own delay. The smaller cases fill scratch buffers
 * and frame records by hand and call a single stage; the last one sends whole chunks through
 * process_studio_chunk.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "studio_fixture.h"
#include "testing/allocation_counter.h"
#include "testing/signals.h"

using namespace studio_test;

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

TEST(StemStrip, PanLawAndLowCutDesign) {
  struct Case {
    float pan, left, right;
  };
  // Beyond the ends a pan is held at the nearer end, never a negative gain.
  const float inf = std::numeric_limits<float>::infinity();
  // The values fit a constant-power law scaled by the square root of 2, with each gain held at
  // 1.18. Pan -0.5 is an angle of pi/8: left is 1.414 * 0.924 = 1.307, held at 1.18, and right is
  // 1.414 * 0.383 = 0.541. NaN counts as the centre.
  const Case cases[] = {{0.0f, 1.0f, 1.0f},     {-1.0f, 1.18f, 0.0f},  {1.0f, 0.0f, 1.18f},
                        {-0.5f, 1.18f, 0.541f}, {0.5f, 0.541f, 1.18f}, {kNaN, 1.0f, 1.0f},
                        {-3.0f, 1.18f, 0.0f},   {1.5f, 0.0f, 1.18f},   {inf, 0.0f, 1.18f},
                        {-inf, 1.18f, 0.0f}};
  for (const Case& c : cases) {
    StemStrip strip = StemStrip::create(48000.0f, 0.0f);
    strip.apply_settings({c.pan, 0.0f, 0.0f});
    EXPECT_NEAR(strip.pan_left, c.left, 5e-4f) << c.pan;
    EXPECT_NEAR(strip.pan_right, c.right, 5e-4f) << c.pan;
  }

  StemStrip strip = StemStrip::create(48000.0f, 0.0f);
  strip.apply_settings({0.0f, 19.9f, 0.0f});
  EXPECT_FALSE(strip.low_cut_active());
  strip.apply_settings({0.0f, 25.0f, 0.0f});
  EXPECT_TRUE(strip.low_cut_active());
  const BiquadCoefficientsF32 at25 = high_pass_coefficients_f32(25.0f, 48000.0f, 0.707f);
  EXPECT_EQ(strip.low_cut, at25);
  strip.apply_settings({0.0f, 25.2f, 0.0f});
  EXPECT_EQ(strip.low_cut, at25);  // within 0.25 Hz: the design stays
  // The requested cutoff is stored even when the filter is not designed again, so it can differ
  // from the designed one.
  EXPECT_EQ(strip.low_cut_hz, 25.2f);
  strip.apply_settings({0.0f, 30000.0f, 0.0f});
  // A cutoff that is too high is designed at 0.44 of the sample rate, here 21120 Hz, which stays
  // below the half rate of 24000 Hz.
  EXPECT_EQ(strip.designed_low_cut_hz, 0.44f * 48000.0f);
}

// At half speed the strip hears its material an octave low: a 100 Hz low cut is
// designed at 50 Hz, where the pitch stage puts it back to 100 Hz; a later setting
// keeps following the speed.
TEST(StemStrip, LowCutFollowsTheContentSpeed) {
  StemStrip strip = StemStrip::create(48000.0f, 0.0f);
  strip.apply_settings({0.0f, 100.0f, 0.0f});
  strip.follow_content_speed(0.5);
  EXPECT_EQ(strip.low_cut, high_pass_coefficients_f32(50.0f, 48000.0f, 0.707f));
  strip.apply_settings({0.0f, 300.0f, 0.0f});
  EXPECT_EQ(strip.low_cut, high_pass_coefficients_f32(150.0f, 48000.0f, 0.707f));
  // A speed that is not a number counts as 1, so the filter goes back to the 300 Hz that was set.
  strip.follow_content_speed(std::numeric_limits<double>::quiet_NaN());
  EXPECT_EQ(strip.low_cut, high_pass_coefficients_f32(300.0f, 48000.0f, 0.707f));
}

TEST(StudioMix, NonFiniteSamplesAndSumsBecomeSilence) {
  Fixture f(2);  // bus off: the output is the clamped mix
  std::vector<float> left(8), right(8);
  f.valid_records(8);
  // Only this sample is silenced, before the sum, so track 1 is still heard on the same frame.
  f.studio->scratch_left[0][0] = kNaN;
  f.studio->scratch_left[1][0] = 0.25f;
  f.studio->scratch_right[1][0] = -0.5f;
  f.studio->scratch_left[0][1] = 3e38f;  // the two tracks sum to infinity
  f.studio->scratch_left[1][1] = 3e38f;
  f.studio->scratch_left[1][2] = 4.0f;  // bus off clamps to -1..1
  mix_master_and_tap(*f.studio, f.lend(), {8, true, false, false}, left, right);
  EXPECT_EQ(left[0], 0.25f);
  EXPECT_EQ(right[0], -0.5f);
  // A sum that overflows becomes 0 and is not clamped to 1, so it can't come out at full level.
  EXPECT_EQ(left[1], 0.0f);
  EXPECT_EQ(left[2], 1.0f);
}

TEST(StudioMix, InvalidFramesAreSilentUnlessInsertOutputPassesWhileStopped) {
  for (bool pass : {false, true}) {
    Fixture f(1);
    f.studio->pass_when_stopped = pass;
    f.install(0, 0);
    f.invalid_records(4);
    f.studio->scratch_left[0][1] = 0.5f;
    // Starting from 9 shows that silence is really written and the output not just left alone.
    std::vector<float> left(4, 9.0f), right(4, 9.0f);
    mix_master_and_tap(*f.studio, f.lend(), {4, false, true, false}, left, right);
    // The records are invalid in both runs. With passing on, the insert's track is still heard,
    // since an insert can go on sounding while the transport stands still.
    EXPECT_EQ(left[1], pass ? 0.5f : 0.0f) << pass;
    EXPECT_EQ(right[1], 0.0f);
  }
}

TEST(StudioMix, GainsEdgeGainAndFadeInScaleTheOutput) {
  StudioConfig config;
  config.fade_in_frames = 4;
  Fixture f(1, config);
  f.gains[0] = GainSmoother{0.5f, 0.5f, 1.0f};
  f.valid_records(6);
  for (std::size_t j = 0; j < 6; ++j) {
    f.studio->scratch_left[0][j] = 0.8f;
    f.studio->frames[j].master_gain = 0.5f;
    f.studio->frames[j].edge_gain = j == 5 ? 0.5f : 1.0f;
  }
  f.studio->fade_in.restart();
  std::vector<float> left(6), right(6);
  mix_master_and_tap(*f.studio, f.lend(), {6, true, false, false}, left, right);
  // The steady level is 0.8 * 0.5 * 0.5 = 0.2, from track gain and master gain. The four-frame
  // fade scales it by 1/4, 2/4, 3/4 and 1, and the edge gain halves the last frame to 0.1.
  const float expected[] = {0.05f, 0.1f, 0.15f, 0.2f, 0.2f, 0.1f};
  for (int j = 0; j < 6; ++j) EXPECT_FLOAT_EQ(left[j], expected[j]) << j;
}

TEST(StudioMix, LowCutRunsOnlyFromTwentyHertz) {
  Fixture f(1);
  std::vector<float> left(512), right(512);
  f.valid_records(512);
  for (float hz : {19.9f, 25.0f}) {
    f.studio->strips[0].apply_settings({0.0f, hz, 0.0f});
    std::fill_n(f.studio->scratch_left[0].begin(), 512, 0.5f);  // DC
    mix_master_and_tap(*f.studio, f.lend(), {512, true, false, false}, left, right);
    // Without the filter the constant passes exactly. At 25 Hz, 512 frames are only about a
    // quarter of a period, so the filtered signal is only expected to have dropped, not to have
    // died away.
    if (hz < 20.0f)
      EXPECT_EQ(left[511], 0.5f);
    else
      EXPECT_LT(left[511], 0.5f);
  }
}

struct CountingConsumer final : TapConsumer {
  void consume(std::span<const float> l, std::span<const float> r) noexcept override {
    frames += l.size();
    // Calling back() on an empty span is undefined, so that case is handled apart.
    last_right = r.empty() ? 0.0f : r.back();
    ++calls;
  }
  void reset() noexcept override { ++resets; }
  std::size_t frames = 0;
  float last_right = 0.0f;
  int calls = 0;
  int resets = 0;
};

TEST(MasterTap, ReportsThePositionThatComesOutNFramesLater) {
  MasterTap tap = MasterTap::create(3, nullptr);
  float out[1] = {0.0f};
  // With a delay of 3, the push at k = 3 sends out the first record, which ends at 11. Until then
  // nothing has come out, and the first record's start, 10, is reported.
  const double expected[] = {10, 10, 10, 11, 12};
  for (int k = 0; k < 5; ++k) {
    const StudioFrame record{1, 10.0 + k, 11.0 + k, 1.0f, 1.0f};
    tap.push_block(out, out, std::span(&record, 1), true, false);
    EXPECT_EQ(tap.reported_position(), expected[k]) << k;
  }
  // Ended: silent frames count the ring down, then the position is gone.
  const StudioFrame silent{};
  // The position is checked before each push, so it has to last through the countdown of 3 and go
  // only with the third silent frame.
  for (int k = 0; k < 3; ++k) {
    EXPECT_TRUE(tap.reported_position()) << k;
    tap.push_block(out, out, std::span(&silent, 1), true, false);
  }
  EXPECT_EQ(tap.countdown, 0u);
  EXPECT_FALSE(tap.reported_position());
}

TEST(MasterTap, ConsumerGetsTheChunkUpToTheLastSoundingFrame) {
  struct Case {
    std::size_t n;
    bool pass;
    std::size_t frames;
  };
  // Four frames are valid, and the tap's delay of n keeps them sounding n frames longer: 4 + 0 and
  // 4 + 3. When output passes while stopped, all 10 frames count.
  const Case cases[] = {{0, false, 4}, {3, false, 7}, {3, true, 10}, {0, true, 10}};
  for (const Case& c : cases) {
    auto consumer = std::make_shared<CountingConsumer>();
    MasterTap tap = MasterTap::create(c.n, consumer);
    std::vector<StudioFrame> records(10);
    for (int k = 0; k < 4; ++k) records[k] = {1, double(k), double(k + 1), 1.0f, 1.0f};
    std::vector<float> out(10, 0.0f);
    tap.push_block(out, out, records, true, c.pass);
    EXPECT_EQ(consumer->frames, c.frames) << c.n << c.pass;
  }
  auto consumer = std::make_shared<CountingConsumer>();
  MasterTap tap = MasterTap::create(3, consumer);
  std::vector<StudioFrame> silent(4);
  std::vector<float> out(4, 0.0f);
  tap.push_block(out, out, silent, false, false);  // no flush, not passing: nothing happens
  EXPECT_EQ(consumer->calls, 0);
}

TEST(StudioMix, ChunkPushesMeterBlockAndAllocatesNothing) {
  StudioConfig config;
  // Compressor, low gain, drive, width and side filter are all in use, so the check for
  // allocations runs through them too.
  config.bus_settings.bus_on = 1;
  config.bus_settings.compressor_on = 1;
  config.bus_settings.low_gain_db = 3.0f;
  config.bus_settings.drive = 0.5f;
  config.bus_settings.width = 1.3f;
  config.bus_settings.side_high_pass_hz = 100.0f;
  Fixture f(6, config);
  fx::DynamicsStage master_processor(48000.0f, fx::DynamicsStageSettings{});
  // Has to come before the chunks, or no meter block would be kept, and before the counter,
  // because the ring is made here.
  MeterRing& ring = f.controls.meters->reader_ring();
  auto consumer = std::make_shared<CountingConsumer>();
  f.studio->master_tap = MasterTap::create(64, consumer);
  for (std::size_t t = 0; t < 6; ++t) {
    f.install(t, 32 * t);
    f.studio->strips[t].apply_settings({0.3f, 40.0f, 0.4f});
  }
  const auto tone = testing_support::sine(220.0, 48000.0, 512, 0.4);
  std::vector<float> left(512), right(512);
  StudioGains gains = f.lend();
  gains.master_processor = &master_processor;

  testing_support::AllocationCounter counter;
  for (int chunk = 0; chunk < 8; ++chunk) {
    for (std::size_t t = 0; t < 6; ++t) {
      // Copies into storage that already exists, so refilling the tracks doesn't disturb the
      // allocation count.
      std::copy(tone.begin(), tone.end(), f.studio->scratch_left[t].begin());
      std::copy(tone.begin(), tone.end(), f.studio->scratch_right[t].begin());
    }
    f.valid_records(512, 512.0 * chunk);
    process_studio_chunk(*f.studio, InsertTransport{512.0 * chunk, 1.0, 48000, 1}, 512, false,
                         gains, left, right);
  }
  counter.pause();
  EXPECT_EQ(counter.allocations(), 0u);
  EXPECT_EQ(counter.frees(), 0u);

  EXPECT_EQ(consumer->calls, 8);
  // The largest of the six latencies, 32 * 5.
  EXPECT_EQ(f.studio->alignment.max_latency, 160u);
  ASSERT_TRUE(f.studio->master_tap->reported_position());
  EXPECT_GT(ring.size(), 0u);
  // Eight chunks fit in the ring of 32, so none is dropped, and the last block popped belongs to
  // the last chunk, whose output is still in left and right.
  std::optional<MeterBlock> block;
  while (auto next = ring.pop()) block = std::move(next);
  ASSERT_TRUE(block);
  EXPECT_EQ(block->frames, 512u);
  EXPECT_GT(block->levels[5], 0.0f);
  // The studio has six tracks, at indexes 0 to 5, so the level after them stays 0.
  EXPECT_EQ(block->levels[6], 0.0f);
  EXPECT_EQ(block->left[511], left[511]);
  EXPECT_EQ(block->gain_reduction_db, master_bus_gain_reduction(f.studio->bus));
  // Stops at the first bad sample instead of reporting up to 512 of them.
  for (float x : left) ASSERT_TRUE(std::isfinite(x) && std::fabs(x) <= 1.0f);
}

}  // namespace
