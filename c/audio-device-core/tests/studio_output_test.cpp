#include "audio_device/studio_output.h"

#include <gtest/gtest.h>

#include <chrono>

#include "audio_device/fake_backend.h"
#include "audio_device/track_preparation.h"
#include "playback/pitch_cell.h"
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
        {std::make_shared<const pcm::AudioBuffer>(pcm::ChannelLayout::stereo(),
                                                  testing_support::interleave({tone, tone}), kRate)},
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

}  // namespace
}  // namespace audio_device
