#include "audio_device/studio_output.h"

#include <gtest/gtest.h>

#include <chrono>

#include "audio_device/fake_backend.h"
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

}  // namespace
}  // namespace audio_device
