// One host block through the drum component's process road: 512 frames of stereo
// input, a queue for each of the six parameters (the preview synth on) and 256 note
// events that keep all sixteen drum voices busy.

#include <benchmark/benchmark.h>

#include "plugin/abi/plugin_component.h"
#include "testing/plugin_fakes.h"

namespace {

using namespace plugin_fakes;

void BM_Process512FramesSynth256Events(benchmark::State& state) {
  auto* component = new zephyne::plugin::PluginComponent;
  auto* processor = component->face_as<IAudioProcessor, 2>();
  ProcessSetup setup{kRealtime, kSample32, 512, 48000};
  processor->setupProcessing(&setup);
  component->face_as<IComponent, 1>()->setActive(1);
  processor->setProcessing(1);
  CaptureHostBlock host(512, 256, 2);
  for (auto _ : state) {
    benchmark::DoNotOptimize(processor->process(&host.block.data));
    benchmark::DoNotOptimize(host.block.out_left.data());
  }
  state.SetItemsProcessed(state.iterations());
  component->release();
}
BENCHMARK(BM_Process512FramesSynth256Events);

}  // namespace
