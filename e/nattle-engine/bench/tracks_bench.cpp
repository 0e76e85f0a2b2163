// The offline track jobs: analysing a 3-minute source at 48 kHz (with the
// memory it takes), rendering it, one loudness-match pass (a match whose first
// pass lands within 0.12 LU), an 8 s passage report and the demo synthesis.

#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>

#include "nattle/service/tracks/demo_track.h"
#include "nattle/service/tracks/passages.h"
#include "nattle/service/tracks/track_analysis.h"
#include "nattle/service/tracks/track_jobs.h"
#include "testing/peak_memory.h"
#include "testing/signals.h"

namespace {

using namespace nattle;

// Times the offline track jobs on one shared synthetic track, plus the demo synthesis, which needs
// no input. The track is built on the first call and reused by later benchmarks, and each of them
// fetches it before its timed loop, so synthesis is not measured. It has 8,640,000 frames, about
// 66 MiB of interleaved floats.
SharedTrack three_minutes() {
  static const SharedTrack track = [] {
    const std::uint64_t frames = 180 * 48000;
    const auto l = testing_support::noise(frames, 3, 0.2);
    std::vector<float> s(2 * frames);
    for (std::uint64_t i = 0; i < frames; ++i) {
      // The phase is computed in double, since i reaches millions and a float would lose the fine
      // steps.
      const float tone =
          static_cast<float>(0.3 * std::sin(2 * std::numbers::pi * 110.0 * i / 48000));
      s[2 * i] = l[i] + tone;
      // Both channels carry the same tone but the right has half the noise, so left minus right is
      // half the noise and the side signal is not silent.
      s[2 * i + 1] = 0.5f * l[i] + tone;
    }
    return *TrackAudio::create(48000, std::move(s));
  }();
  return track;
}

void BM_AnalyseTrack3Min(benchmark::State& state) {
  const SharedTrack track = three_minutes();
  // Created after the track, so that the track's own memory is already allocated when measuring
  // starts.
  testing_support::PeakMemory peak;
  for (auto _ : state) {
    ProgressCell cell;
    ProgressThrottle throttle;
    benchmark::DoNotOptimize(analyse_track(*track, cell, throttle, [](float f) { return f; }));
  }
  state.counters["peak_growth_MiB"] = static_cast<double>(peak.growth_bytes()) / (1 << 20);
}
BENCHMARK(BM_AnalyseTrack3Min)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_RenderTrack3Min(benchmark::State& state) {
  const SharedTrack track = three_minutes();
  for (auto _ : state) {
    ProgressCell cell;
    ProgressThrottle throttle;
    benchmark::DoNotOptimize(
        render_track(*track, fx::mixbus::Patch::default_patch(), cell, throttle));
  }
}
BENCHMARK(BM_RenderTrack3Min)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_MatchOnePass3Min(benchmark::State& state) {
  const SharedTrack track = three_minutes();
  // Measure once, then ask for that loudness: the first pass already lands.
  ProgressCell cell;
  ProgressThrottle throttle;
  const auto rendered = render_track(*track, fx::mixbus::Patch::default_patch(), cell, throttle);
  // The clamp keeps the target within -32 to -6; a reading of -40 would become -32. Inside that
  // range the target equals what the default patch already produces.
  const float target = std::clamp(rendered->reading[fx::mixbus::kIntegrated], -32.0f, -6.0f);
  for (auto _ : state)
    benchmark::DoNotOptimize(
        match_loudness(*track, fx::mixbus::Patch::default_patch(), target, cell, throttle));
}
BENCHMARK(BM_MatchOnePass3Min)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_PassageReport8s(benchmark::State& state) {
  const SharedTrack track = three_minutes();
  // Positions are fractions of the track: 0.5 is 90 s, and adding 8/180 ends the passage at 98 s.
  Passage p{0.5f, 0.5f + 8.0f / 180.0f, -14.0f};
  const auto source = passage_source_for(track, p);
  for (auto _ : state)
    benchmark::DoNotOptimize(
        render_passage_report(*source, fx::mixbus::Patch::default_patch(), {}));
}
BENCHMARK(BM_PassageReport8s)->Unit(benchmark::kMillisecond);

void BM_DemoTrack(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(demo_track());
}
BENCHMARK(BM_DemoTrack)->Unit(benchmark::kMillisecond);

}  // namespace
