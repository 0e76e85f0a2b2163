// The mix-bus file jobs at their sizes of use: saving and opening a 3-minute
// project with a reference through the engine's project calls, listing a library
// of 200 presets, and one comparison pair over an 8 s passage.

#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <thread>

#include "nattle/api/comparison.h"
#include "nattle/infra/preset_library.h"
#include "nattle/infra/project_bundle.h"
#include "testing/temp_dir.h"

namespace {

using namespace nattle;
namespace mb = fx::mixbus;

// Times three file and comparison jobs through the engine's own calls, with deterministic noise as
// audio. Tracks, records and the preset library are prepared before the timed loops, so only the
// repeated job counts. All three report wall-clock time, which matters most for the comparison:
// its rendering runs on a worker thread while the benchmark thread mostly sleeps.
SharedTrack noise_track(std::uint64_t frames, std::uint32_t seed) {
  std::vector<float> samples(2 * frames);
  std::uint32_t x = seed;
  for (float& s : samples) {
    x = x * 1664525u + 1013904223u;
    // Dividing the 24-bit value by 2^25 gives [0, 0.5), so samples lie in [-0.25, 0.25), half the
    // range a division by 2^24 would give.
    s = static_cast<float>(x >> 8) / 33554432.0f - 0.25f;
  }
  return TrackAudio::create(48000, std::move(samples)).value();
}

void ProjectSaveAndOpen3Minutes(benchmark::State& state) {
  testing_support::TempDir dir;
  ProjectRecord record;
  record.source = {"song.wav", noise_track(48000 * 180, 1)};
  record.reference = ProjectTrack{"reference.wav", noise_track(48000 * 180, 2)};
  record.program = initial_program();
  for (auto _ : state) {
    ProgressCell cell;
    ProgressThrottle throttle;
    auto path = save_project(dir / "p", record, cell, throttle);
    if (!path) state.SkipWithError("save failed");
    // Opens the path that the save returned, not the one it was asked for, so one iteration is a
    // full round trip.
    auto opened = open_project(*path, cell, throttle);
    if (!opened) state.SkipWithError("open failed");
    benchmark::DoNotOptimize(opened);
  }
}
BENCHMARK(ProjectSaveAndOpen3Minutes)->Unit(benchmark::kMillisecond)->UseRealTime();

void PresetListing200(benchmark::State& state) {
  testing_support::TempDir dir;
  mb::Patch heard = mb::Patch::default_patch();
  for (int i = 0; i < 200; ++i) {
    // The number makes each name distinct, Preset 0 to Preset 199, which is why the listing below
    // must return exactly 200 entries.
    if (!handle_library_request(dir.path(), library_requests::Save{"Preset " + std::to_string(i)},
                                heard))
      state.SkipWithError("save failed");
  }
  for (auto _ : state) {
    auto listed = handle_library_request(dir.path(), library_requests::List{}, heard);
    if (!listed || listed->entries.size() != 200) state.SkipWithError("list failed");
    benchmark::DoNotOptimize(listed);
  }
}
BENCHMARK(PresetListing200)->Unit(benchmark::kMillisecond)->UseRealTime();

void ComparisonPair8Seconds(benchmark::State& state) {
  auto passage = std::make_shared<PassageSource>();
  passage->slice = PassageSource::TrackSlice{noise_track(48000 * 8, 3), 0, 0.0f, 1.0f, -20.0f};
  passage->length = 48000 * 8;
  passage->rate = 48000;
  float gain = 0.0f;
  // The key repeats the range and loudness values of the slice above, so both describe the same
  // passage.
  auto handle = ComparisonHandle::spawn(passage, Passage{0.0f, 1.0f, -20.0f}, {});
  for (auto _ : state) {
    // Two fresh patches each time, so neither report comes from a cache.
    mb::Patch mine = mb::Patch::default_patch();
    mb::Patch candidate = mine;
    // Raising gain on each pass makes a new pair: 0.01 against 3.01 first, then 0.02 against 3.02.
    mine.set_param(mb::kGain, gain += 0.01f);
    candidate.set_param(mb::kGain, gain + 3.0f);
    const PatchPair pair{mine, candidate};
    for (;;) {
      handle->request(pair, false);
      if (handle->status(pair).status != ComparisonStatus::Pending) break;
      // The sleep keeps polling from burning a core, at the cost of noticing the result 200 µs or
      // slightly more after it is ready.
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  }
}
BENCHMARK(ComparisonPair8Seconds)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
