#include <benchmark/benchmark.h>

#include <cmath>

#include "playback/studio_renderer.h"

namespace {

// Six stems of 10 s at 48 kHz, rendered in 512-frame blocks; the real-time
// budget of one block is 512 / 48000 s = 10.67 ms.
void BM_RenderSixStems(benchmark::State& state) {
  const bool with_studio = state.range(0) != 0;
  std::vector<playback::TrackSource> tracks;
  for (int s = 0; s < 6; ++s) {
    std::vector<float> plane(480000);
    for (std::size_t i = 0; i < plane.size(); ++i) plane[i] = 0.1f * std::sin(0.001f * (s + 1) * i);
    tracks.push_back(playback::SplitPlanes{plane, plane, {}});
  }
  playback::MixSnapshot snap;
  snap.playing = true;
  snap.gains.assign(6, 0.8f);
  snap.end_behavior.kind = playback::EndBehavior::Kind::Repeat;
  auto built = playback::StudioRenderer::create(48000, std::move(tracks), snap, 0);
  if (with_studio) {
    playback::StudioConfig config;
    config.track_count = 6;
    config.bus_settings.bus_on = 1;
    auto [studio, controls] = playback::build_studio(config);
    built.renderer->attach_studio(std::move(studio));
  }
  std::vector<float> left(512), right(512);
  for (auto _ : state) {
    built.renderer->render_studio_block(left, right);
    benchmark::DoNotOptimize(left.data());
  }
  // Seconds of audio rendered per second: the inverse of the share of the budget used.
  state.counters["realtime_factor"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * 512.0 / 48000.0, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RenderSixStems)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
