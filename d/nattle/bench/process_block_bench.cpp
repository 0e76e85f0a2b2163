// The block body over 512 stereo frames at 48 kHz: no automation, 40 ramping
// lanes, and an audition crossfading the whole block (goal for the last: at
// most 10 % of the block's real time, 1.07 ms).

#include <benchmark/benchmark.h>

#include <vector>

#include "nattle/realtime/mix_processor.h"
#include "plugin/abi/audio.h"
#include "testing/plugin_fakes.h"
#include "testing/signals.h"

namespace {

using namespace nattle;
using namespace nattle::plugin;

constexpr std::size_t kFrames = 512;

enum class Case { Plain, Lanes, Crossfade };

void run_blocks(benchmark::State& state, Case which) {
  SharedMixState shared;
  MeterChannel channel(1 << 16, 256, 1024);
  MixProcessor engine(shared, channel, 48000);
  auto link = shared.attach_editor();
  const std::vector<float> left = testing_support::noise(kFrames, 1, 0.4);
  const std::vector<float> right = testing_support::noise(kFrames, 2, 0.4);
  std::vector<float> out_left(kFrames), out_right(kFrames), scratch_left(kFrames),
      scratch_right(kFrames);
  vst3::abi::AudioBusBuffers bus{};
  AudioBlockBuffers buffers;
  buffers.has_input = true;
  buffers.input_left = left.data();
  buffers.input_right = right.data();
  buffers.output_bus = &bus;
  buffers.output_left = out_left.data();
  buffers.output_right = out_right.data();
  buffers.frames = kFrames;

  auto* changes = new plugin_fakes::ParameterChanges;
  if (which == Case::Lanes) {
    for (unsigned id = 0; id < fx::mixbus::kParamCount; ++id)
      changes->add(id, {{0, 0.3}, {255, 0.6}, {511, 0.4}});
  } else if (which == Case::Crossfade) {
    // Up for half a block, back for the other half: the blend never settles.
    changes->add(fx::mixbus::kBypass, {{0, 0.0}, {256, 1.0}});
    link->set_preview(fx::mixbus::factory_patches()[20]);
  }
  auto block = [&] {
    engine.prepare_block(false);
    AutomationLanes lanes = collect_automation_lanes(changes->changes(), engine.program(), kFrames);
    benchmark::DoNotOptimize(process_audio_block(buffers, scratch_left, scratch_right,
                                                 {std::int32_t(kFrames), lanes, engine}));
    engine.publish();
    channel.samples().discard();
    channel.levels().discard();
    channel.snapshots().discard();
  };
  block();  // past the audition's warm-up
  for (auto _ : state) block();
  changes->release();
}

void BM_NattleBlockPlain(benchmark::State& state) {
  run_blocks(state, Case::Plain);
}
void BM_NattleBlock40Lanes(benchmark::State& state) {
  run_blocks(state, Case::Lanes);
}
void BM_NattleBlockCrossfading(benchmark::State& state) {
  run_blocks(state, Case::Crossfade);
}

BENCHMARK(BM_NattleBlockPlain)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NattleBlock40Lanes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NattleBlockCrossfading)->Unit(benchmark::kMicrosecond);

}  // namespace
