// One host block through the bass component's process road: 512 frames of stereo
// input, a queue for each of the six parameters and 256 note events, with the
// processor lock free (the block renders), the processor busy (the editor holds
// it: the input passes through and the points are held) and the scratch busy.

#include <benchmark/benchmark.h>

#include <atomic>
#include <thread>

#include "plugin/abi/plugin_component.h"
#include "testing/plugin_fakes.h"

namespace {

using namespace plugin_fakes;

// state.range(0): 0 with both locks free, 1 with another thread holding the
// processor lock, 2 with another thread holding the scratch lock.
void BM_Process512FramesSixQueues256Events(benchmark::State& state) {
  auto* component = new grumbolt::plugin::PluginComponent;
  auto* processor = component->face_as<IAudioProcessor, 2>();
  ProcessSetup setup{kRealtime, kSample32, 512, 48000};
  processor->setupProcessing(&setup);
  component->face_as<IComponent, 1>()->setActive(1);
  processor->setProcessing(1);
  // MIDI input with MIDI out and the preview synth on, no take: the notes go through.
  CaptureHostBlock host(512, 256, 2);

  std::atomic<bool> held{false}, done{false};
  std::thread holder;
  if (state.range(0) != 0) {
    base::PoisonMutex& lock =
        state.range(0) == 1 ? component->processor()->lock : component->scratch_lock();
    holder = std::thread([&] {
      (void)lock.with_lock([&] {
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
BENCHMARK(BM_Process512FramesSixQueues256Events)->Arg(0)->Arg(1)->Arg(2);

}  // namespace
