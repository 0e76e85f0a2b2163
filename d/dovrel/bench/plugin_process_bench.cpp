// One host block through the transcription component's process road: 512 frames of
// stereo input, a queue for each of the six parameters and 32 note events, with
// the processor lock free (the block renders) and busy (the editor holds it: the
// input passes through and the points are held).

#include <benchmark/benchmark.h>

#include <atomic>
#include <thread>

#include "plugin/abi/plugin_component.h"
#include "testing/plugin_fakes.h"

namespace {

using namespace plugin_fakes;

// state.range(0): 0 with the processor lock free, 1 with another thread holding it.
void BM_Process512FramesSixQueues32Events(benchmark::State& state) {
  auto* component = new dovrel::plugin::PluginComponent;
  auto* processor = component->face_as<IAudioProcessor, 2>();
  ProcessSetup setup{kRealtime, kSample32, 512, 48000};
  processor->setupProcessing(&setup);
  component->face_as<IComponent, 1>()->setActive(1);
  processor->setProcessing(1);
  // MIDI input with MIDI out and the preview synth on, no take: the notes go through.
  CaptureHostBlock host(512, 32, 16);

  std::atomic<bool> held{false}, done{false};
  std::thread holder;
  if (state.range(0) == 1) {
    holder = std::thread([&] {
      (void)component->processor()->lock.with_lock([&] {
        held.store(true);
        while (!done.load()) std::this_thread::yield();
      });
    });
    while (!held.load()) std::this_thread::yield();
  }
  for (auto _ : state) {
    benchmark::DoNotOptimize(processor->process(&host.block.data));
    benchmark::DoNotOptimize(host.block.out_left.data());
  }
  state.SetItemsProcessed(state.iterations());
  done.store(true);
  if (holder.joinable()) holder.join();
  component->release();
}
BENCHMARK(BM_Process512FramesSixQueues32Events)->Arg(0)->Arg(1);

}  // namespace
