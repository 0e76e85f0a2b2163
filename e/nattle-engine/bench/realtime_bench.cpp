// The audio thread's frame step with and without a preview (goal with a
// preview: at most 10 % of real time at 48 kHz, 2.08 µs per stereo frame), and
// the program mailbox's read and publish.

#include <benchmark/benchmark.h>

#include <vector>

#include "nattle/realtime/mix_processor.h"
#include "testing/signals.h"

namespace {

using namespace nattle;

// Measures the audio thread's work one frame at a time, and the mailbox calls on their own.
// run_frames feeds a looped 4800-frame noise block through the processor in the order a host block
// needs: prepare, process the frames, publish. An editor is attached with or without a preview, so
// the two frame benchmarks differ only in the preview itself.
void run_frames(benchmark::State& state, bool preview) {
  SharedMixState shared;
  MeterChannel channel(1 << 16, 256, 1024);
  MixProcessor processor(shared, channel, 48000);
  auto link = shared.attach_editor();
  if (preview) link->set_preview(fx::mixbus::factory_patches()[20]);
  const std::vector<float> left = testing_support::noise(4800, 1, 0.4);
  const std::vector<float> right = testing_support::noise(4800, 2, 0.4);
  std::size_t i = 0;
  processor.prepare_block(false);
  for (auto _ : state) {
    benchmark::DoNotOptimize(processor.process_frame({left[i], right[i]}));
    // A block ends every 4800 frames, 0.1 s at 48 kHz, so its publish, discard and prepare costs
    // are spread over 4800 iterations.
    if (++i == left.size()) {
      i = 0;
      processor.publish();
      channel.samples().discard();
      channel.levels().discard();
      channel.snapshots().discard();
      processor.prepare_block(false);
    }
  }
}

void BM_NattleFrameStep(benchmark::State& state) {
  run_frames(state, false);
}
void BM_NattleFrameStepWithPreview(benchmark::State& state) {
  run_frames(state, true);
}

void BM_ProgramMailboxRead(benchmark::State& state) {
  SharedMixState shared;
  for (auto _ : state) benchmark::DoNotOptimize(shared.mailbox().read());
}

void BM_ProgramMailboxPublish(benchmark::State& state) {
  SharedMixState shared;
  Program p = initial_program();
  for (auto _ : state) {
    // Steps morph by 0.01 and returns to 0 once it passes 0.9, so consecutive publishes carry
    // different programs.
    p.morph = p.morph > 0.9f ? 0.0f : p.morph + 0.01f;
    benchmark::DoNotOptimize(shared.mailbox().publish(p));
  }
}

BENCHMARK(BM_NattleFrameStep);
BENCHMARK(BM_NattleFrameStepWithPreview);
BENCHMARK(BM_ProgramMailboxRead);
BENCHMARK(BM_ProgramMailboxPublish);

}  // namespace
