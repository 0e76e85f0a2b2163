// One 512-frame studio chunk with six tracks and pass-through inserts, against
// the 10.7 ms a chunk may take at 48 kHz. Arg 0: master bus off; 1: bus on with
// reverb return, EQ, width, drive, compressor and limiter, meters and a tap.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>

#include "playback/studio.h"
#include "testing/signals.h"

namespace {

using namespace playback;

// Leaves the audio as it is and reports no latency, so the timing shows the studio's own work plus
// the cost of calling six inserts.
struct PassThrough final : InsertProcessor {
  std::uint64_t latency() const noexcept override { return 0; }
  void process(std::span<float>, std::span<float>, InsertTransport) noexcept override {}
  void reset() noexcept override {}
};

struct NullConsumer final : TapConsumer {
  void consume(std::span<const float> l, std::span<const float>) noexcept override {
    benchmark::DoNotOptimize(l.data());
  }
};

void BM_StudioChunk(benchmark::State& state) {
  constexpr std::size_t kTracks = 6;
  StudioConfig config;
  config.track_count = kTracks;
  if (state.range(0) != 0) {
    config.bus_settings.bus_on = 1;
    config.bus_settings.compressor_on = 1;
    config.bus_settings.low_gain_db = 2.0f;
    config.bus_settings.mid_gain_db = -1.0f;
    config.bus_settings.high_gain_db = 1.5f;
    config.bus_settings.width = 1.2f;
    config.bus_settings.side_high_pass_hz = 120.0f;
    config.bus_settings.drive = 0.3f;
  }
  auto [studio, controls] = build_studio(config);
  if (state.range(0) != 0) {
    // Requested before ring() is read below. That pointer may be null, which is why the loop tests
    // it before draining.
    controls.meters->reader_ring();
    studio->master_tap = MasterTap::create(256, std::make_shared<NullConsumer>());
  }
  for (std::size_t t = 0; t < kTracks; ++t) {
    studio->inserts[t] = std::make_unique<PassThrough>();
    // The first setting runs from -0.6 to 0.65 across the six tracks, so no two strips are set
    // alike.
    studio->strips[t].apply_settings({-0.6f + 0.25f * float(t), 30.0f, 0.3f});
  }
  std::vector<GainSmoother> gains(kTracks, GainSmoother{0.9f, 0.9f, 0.01f});
  GainSmoother master{1.0f, 1.0f, 0.01f};
  const auto tone = testing_support::sine(330.0, 48000.0, kStudioChunkFrames, 0.3);
  std::vector<float> left(kStudioChunkFrames), right(kStudioChunkFrames);
  double position = 0.0;
  auto* ring = controls.meters->ring();

  for (auto _ : state) {
    // The scratch buffers are refilled for each chunk, so its input does not depend on what the
    // last one left in them. These copies are part of the measured time.
    for (std::size_t t = 0; t < kTracks; ++t) {
      std::copy(tone.begin(), tone.end(), studio->scratch_left[t].begin());
      std::copy(tone.begin(), tone.end(), studio->scratch_right[t].begin());
    }
    for (std::size_t j = 0; j < kStudioChunkFrames; ++j)
      studio->frames[j] =
          StudioFrame{1, position + double(j), position + double(j) + 1.0, 1.0f, 1.0f};
    process_studio_chunk(*studio, InsertTransport{position, 1.0, 48000, 1}, kStudioChunkFrames,
                         false, StudioGains{gains, &master, nullptr}, left, right);
    position += double(kStudioChunkFrames);
    benchmark::DoNotOptimize(left.data());
    // Nothing else in the benchmark reads the meters, so the ring is emptied after each chunk to
    // keep entries from piling up.
    if (ring)
      while (ring->pop()) {
      }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kStudioChunkFrames));
  // Share of the 10.7 ms chunk budget used (0.01 = 1 %).
  state.counters["budget_fraction"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * (512.0 / 48000.0),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_StudioChunk)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
