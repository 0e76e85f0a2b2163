#include "audio_device/studio_output.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>

#include "audio_device/fake_backend.h"
#include "audio_device/track_preparation.h"
#include "playback/pitch_cell.h"
#include "playback/studio.h"
#include "testing/allocation_counter.h"
#include "testing/signals.h"

namespace audio_device {
namespace {

constexpr std::uint32_t kRate = 48000;

struct GainInsert final : playback::InsertProcessor {
  explicit GainInsert(std::uint64_t latency = 0) : latency_(latency) {}
  std::uint64_t latency() const noexcept override { return latency_; }
  void process(std::span<float> l, std::span<float> r,
               playback::InsertTransport) noexcept override {
    for (auto& v : l) v *= 0.5f;
    for (auto& v : r) v *= 0.5f;
  }
  void reset() noexcept override {}
  std::uint64_t latency_;
};

std::vector<PlaybackSource> stems(std::size_t count, std::uint32_t rate) {
  std::vector<PlaybackSource> tracks;
  for (std::size_t s = 0; s < count; ++s) {
    const auto tone = testing_support::sine(220.0 * (s + 1), rate, rate, 0.1);
    tracks.push_back({std::make_shared<const pcm::AudioBuffer>(
        pcm::ChannelLayout::stereo(), testing_support::interleave({tone, tone}), rate)});
  }
  return tracks;
}

TEST(StudioOutput, StartsSixStemsAndTheCallbackAllocatesNothing) {
  auto host = std::make_shared<FakeHost>();
  FakeDeviceScript device;
  device.name = "Fake";
  device.default_config = DeviceConfig{kRate, 2, SampleFormat::F32, std::nullopt};
  host->devices.push_back(device);
  playback::MixSnapshot snapshot;
  snapshot.gains.assign(6, 1.0f);
  snapshot.playing = true;
  StudioRendererOptions options;
  options.master_bus.bus_on = 1;
  options.initial_pitch = 3.0f;
  // 44.1 kHz sources on a 48 kHz stream: every track is resampled up front. This
  // test is about allocations, not the start bound: resampling six stems takes far
  // longer than the product's 5 s under the thread sanitizer, so it is waived.
  auto out = start_output(host, OutputRequest{std::nullopt, 44100, 512, false}, stems(6, 44100),
                          studio_renderer_factory(snapshot, options), std::chrono::minutes(2));
  ASSERT_TRUE(out) << out.error();
  EXPECT_EQ(out->handles().playable_tracks, 6u);
  auto controls = std::any_cast<std::shared_ptr<StudioOutputControls>>(out->handles().controls);
  ASSERT_TRUE(controls);
  EXPECT_EQ(controls->sample_rate, kRate);
  EXPECT_EQ(set_master_insert(*controls, std::make_unique<GainInsert>(kMaxMasterInsertLatency + 1))
                .error(),
            "master latency out of range");
  ASSERT_TRUE(set_master_insert(*controls, std::make_unique<GainInsert>()));
  controls->studio.meters->reader_ring();

  std::vector<float> device_buffer(1024);
  ASSERT_TRUE(host->drive_into(DeviceBuffer{device_buffer.data(), device_buffer.size()}));
  testing_support::AllocationCounter counter;
  for (int i = 0; i < 20; ++i)
    host->drive_into(DeviceBuffer{device_buffer.data(), device_buffer.size()});
  counter.pause();
  EXPECT_EQ(counter.allocations(), 0u);
  EXPECT_EQ(counter.frees(), 0u);
  out->stop();
  EXPECT_EQ(set_master_insert(*controls, nullptr).error(), "studio playback stream closed");
}

// The control side stores the pitch for a new speed before the renderer takes that
// speed from its mailbox; the block rendered in between must not be shifted for a
// speed it was not played at (a one-block pitch jump at every speed change).
TEST(StudioOutput, TheShiftFollowsTheSpeedTheBlockWasRenderedAt) {
  const auto tone = testing_support::sine(220.0, kRate, kRate, 0.3);
  auto make = [&] {
    std::vector<playback::TrackSource> tracks;
    auto source = prepare_track_for_rate(
        {std::make_shared<const pcm::AudioBuffer>(
            pcm::ChannelLayout::stereo(), testing_support::interleave({tone, tone}), kRate)},
        kRate);
    EXPECT_TRUE(source);
    tracks.push_back(std::move(*source));
    playback::MixSnapshot snapshot;
    snapshot.gains.assign(1, 1.0f);
    snapshot.playing = true;
    return playback::StudioRenderer::create(kRate, std::move(tracks), snapshot, 0);
  };
  auto plain = make();
  auto pitched_built = make();
  auto cell = std::make_shared<playback::PitchCell>();
  cell->store_for_speed(0.0f, 1.0);
  PitchedStudioRenderer pitched(std::move(pitched_built.renderer), cell, kRate);
  std::vector<float> l1(512), r1(512), l2(512), r2(512);
  for (int block = 0; block < 4; ++block) {
    if (block == 2) cell->store_for_speed(0.0f, 0.5);  // the snapshot is still on its way
    plain.renderer->render_studio_block(l1, r1);
    pitched.render_block(l2, r2, std::nullopt);
    ASSERT_EQ(l1, l2) << "block " << block;
    ASSERT_EQ(r1, r2) << "block " << block;
  }
}

// The live road as the program plays a song: a 370 Hz tone through a studio whose
// master bus colours it (three bands, width, side high-pass, compressor), then the
// pitch stage, at a practice speed and key. Returns the left channel after `seconds`.
std::vector<float> play_live(double speed, float key, double seconds) {
  const std::size_t frames = static_cast<std::size_t>(8.0 * kRate);
  const auto tone = testing_support::sine(370.0, kRate, frames, 0.5);
  std::vector<playback::TrackSource> tracks;
  auto source = prepare_track_for_rate(
      {std::make_shared<const pcm::AudioBuffer>(pcm::ChannelLayout::stereo(),
                                                testing_support::interleave({tone, tone}), kRate)},
      kRate);
  EXPECT_TRUE(source);
  tracks.push_back(std::move(*source));
  playback::MixSnapshot snapshot;
  snapshot.gains.assign(1, 1.0f);
  snapshot.playing = true;
  snapshot.speed = speed;
  auto built = playback::StudioRenderer::create(kRate, std::move(tracks), snapshot, 0);
  playback::StudioConfig config;
  config.sample_rate = kRate;
  config.track_count = 1;
  config.bus_settings.bus_on = 1;
  config.bus_settings.compressor_on = 1;
  config.bus_settings.reverb_return = 0.0f;
  config.bus_settings.low_gain_db = 3.0f;
  config.bus_settings.mid_gain_db = -4.0f;
  config.bus_settings.high_gain_db = 3.0f;
  config.bus_settings.width = 1.12f;
  config.bus_settings.side_high_pass_hz = 115.0f;
  auto [studio, studio_controls] = playback::build_studio(config);
  built.renderer->attach_studio(std::move(studio));
  auto cell = std::make_shared<playback::PitchCell>();
  cell->store_for_speed(key, speed);
  PitchedStudioRenderer pitched(std::move(built.renderer), cell, kRate);
  std::vector<float> left(512), right(512), out;
  while (out.size() < static_cast<std::size_t>(seconds * kRate)) {
    pitched.render_block(left, right, std::nullopt);
    out.insert(out.end(), left.begin(), left.end());
  }
  return out;
}

// Mean level (dB) and wobble (%) of 20 ms RMS windows from the second second on.
std::pair<double, double> level_and_wobble(const std::vector<float>& x) {
  const auto w = testing_support::level_and_wobble(x, kRate, kRate / 50);
  return {w.mean_db, w.percent};
}

// At every practice speed and key the song plays as loud as at 1.0x, and steadily:
// the bus's filters meet the material where it is heard (at 0.5x a 370 Hz tone
// reached them at 185 Hz, +0.45 dB), and the taps of a shift started as playback
// starts come into step (0.75x at -5 is a shift of -0.02 semitones, whose taps
// would otherwise stay out of step for half a minute: -0.6 dB and a 5 % wobble).
TEST(StudioOutput, EveryPracticeSpeedAndKeyPlaysAtTheLevelOfOneTimesSpeed) {
  for (const float key : {-5.0f, 0.0f, 5.0f}) {
    const double reference = level_and_wobble(play_live(1.0, key, 4.0)).first;
    for (const double speed : {0.5, 0.75, 0.85}) {
      SCOPED_TRACE(testing::Message() << speed << "x at " << key);
      const auto [level, wobble] = level_and_wobble(play_live(speed, key, 4.0));
      EXPECT_NEAR(level, reference, 0.3);
      EXPECT_LT(wobble, 1.0);
    }
  }
}

}  // namespace
}  // namespace audio_device
