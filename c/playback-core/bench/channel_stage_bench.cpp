/*
 * Times a channel stage with two gains and the compressor active, fed one stereo frame at a time
 * with a sine and its inverse; items are frames, so the reported rate is frames per second.
 */
#include <benchmark/benchmark.h>

#include "playback/channel_stage.h"
#include "testing/signals.h"

namespace {

void BM_ChannelStagePerSample(benchmark::State& state) {
  playback::ChannelStageSettings settings;
  settings.low_shelf_gain_db = 3.0f;
  settings.middle_gain_db = -2.0f;
  settings.compressor_enabled = true;
  auto stage = *playback::ChannelStage::build(48000.0f, settings);
  const auto input = testing_support::sine(220.0, 48000.0, 4096, 0.8);
  for (auto _ : state) {
    for (float x : input) benchmark::DoNotOptimize(stage.process({x, -x}));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(input.size()));
}
BENCHMARK(BM_ChannelStagePerSample);

}  // namespace
