// Cost of one device callback of 512 frames with six stems through the
// studio renderer and its pitch stage, against the real-time budget.

#include <benchmark/benchmark.h>

#include "audio_device/callback_buffer.h"
#include "audio_device/studio_output.h"
#include "audio_device/track_preparation.h"
#include "testing/signals.h"

namespace audio_device {
namespace {

constexpr std::uint32_t kRate = 48000;
constexpr std::uint32_t kBlock = 512;

// The argument picks the pitch amount: 0 stores 0.0 in the pitch cell, 1 stores 3.0. All else is
// equal, so the two results differ by the cost of shifting.
void BM_CallbackSixStems(benchmark::State& state) {
  const bool shifted = state.range(0) != 0;
  std::vector<playback::TrackSource> tracks;
  for (int s = 0; s < 6; ++s) {
    auto tone = testing_support::sine(110.0 * (s + 1), kRate, 20 * kRate, 0.1);
    auto track =
        prepare_track_for_rate({pcm::AudioBuffer(pcm::ChannelLayout::stereo(),
                                                 testing_support::interleave({tone, tone}), kRate)},
                               kRate);
    tracks.push_back(std::move(*track));
  }
  playback::MixSnapshot snapshot;
  snapshot.gains.assign(6, 0.8f);
  snapshot.playing = true;
  // Each stem lasts 20 s, or 960000 frames, which 1875 callbacks of 512 use up; repeating is meant
  // to keep later iterations rendering sound.
  snapshot.end_behavior.kind = playback::EndBehavior::Kind::Repeat;
  auto built = playback::StudioRenderer::create(kRate, std::move(tracks), snapshot, 0);
  built.renderer->set_jump_gains(true);
  playback::StudioConfig config;
  config.sample_rate = kRate;
  config.track_count = 6;
  config.bus_settings.bus_on = 1;
  config.bus_settings.compressor_on = 1;
  auto [studio, controls] = playback::build_studio(config);
  built.renderer->attach_studio(std::move(studio));
  auto pitch = std::make_shared<playback::PitchCell>();
  pitch->store(shifted ? 3.0f : 0.0f);
  // Takes over the renderer, so the jump gains and the studio have to be set before this.
  auto renderer = std::make_unique<PitchedStudioRenderer>(std::move(built.renderer), pitch, kRate);
  // The final false leaves the benchmark thread's priority alone.
  auto buffer = std::make_unique<CallbackBuffer>(std::move(renderer), 2, kBlock, kRate, false);
  OutputCallback callback(std::make_shared<CallbackStateSlot>(std::move(buffer)),
                          SampleFormat::F32);
  // Interleaved stereo: 1024 samples make 512 frames, exactly one render block per callback.
  std::vector<float> device(2 * kBlock);
  for (auto _ : state) {
    callback(DeviceBuffer{device.data(), device.size()}, CallbackInfo{});
    benchmark::DoNotOptimize(device.data());
  }
  const double budget_seconds = double(kBlock) / kRate;
  // Inverted rate: elapsed seconds / (iterations * 1e-6), hence microseconds per callback.
  state.counters["us_per_block"] = benchmark::Counter(
      double(state.iterations()) * 1e-6, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  // Elapsed time over the audio time produced. A block lasts 512 / 48000 s, about 10.67 ms, so a
  // callback of 1.067 ms gives 0.1, and 1.0 or more misses real time.
  state.counters["budget_ratio"] =
      benchmark::Counter(double(state.iterations()) * budget_seconds,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_CallbackSixStems)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("pitch_shift")
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace audio_device
