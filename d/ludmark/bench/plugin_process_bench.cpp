// One host block through the pitch editor component's process road: 512 frames
// of stereo input and a queue for each of the four parameters (Capture held at
// idle), with the scratch buffers free (the engine's block output runs) and
// held elsewhere (the input passes through).

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "plugin/abi/plugin_component.h"
#include "testing/plugin_fakes.h"

namespace {

using namespace plugin_fakes;

void run_blocks(benchmark::State& state, bool scratch_busy) {
  auto* component = new ludmark::plugin::PluginComponent;
  auto* processor = component->face_as<IAudioProcessor, 2>();
  ProcessSetup setup{kRealtime, kSample32, 512, 48000};
  processor->setupProcessing(&setup);
  component->face_as<IComponent, 1>()->setActive(1);
  processor->setProcessing(1);
  auto* changes = new ParameterChanges;
  changes->add(0, {{0, 0.0}});
  changes->add(1, {{0, 0.0}, {256, 0.0}});
  changes->add(2, {{0, 0.0}, {256, 0.0}});
  changes->add(3, {{0, 0.8}, {256, 0.9}});
  Block block(512);
  for (std::size_t i = 0; i < block.in_left.size(); ++i) {
    block.in_left[i] = static_cast<float>(0.3 * std::sin(0.05 * static_cast<double>(i)));
    block.in_right[i] = -block.in_left[i];
  }
  block.data.inputParameterChanges = changes->changes();
  block.context.state = kPlaying | kTempoValid | kProjectTimeMusicValid | kTimeSigValid;
  block.context.tempo = 120.0;
  block.context.sampleRate = 48000.0;
  block.context.timeSigNumerator = 4;
  block.context.timeSigDenominator = 4;
  block.data.processContext = &block.context;
  auto loop = [&] {
    for (auto _ : state) {
      benchmark::DoNotOptimize(processor->process(&block.data));
      benchmark::DoNotOptimize(block.out_left[0]);
    }
  };
  if (scratch_busy) {
    component->scratch_lock().with_lock(loop);
  } else {
    loop();
  }
  changes->release();
  component->release();
}

void BM_Process512FramesFourQueues(benchmark::State& state) {
  run_blocks(state, false);
}
BENCHMARK(BM_Process512FramesFourQueues)->Unit(benchmark::kMicrosecond);

void BM_Process512FramesFourQueuesScratchBusy(benchmark::State& state) {
  run_blocks(state, true);
}
BENCHMARK(BM_Process512FramesFourQueuesScratchBusy)->Unit(benchmark::kMicrosecond);

}  // namespace
