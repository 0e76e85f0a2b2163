// One host block through the synthesizer component's process road: 512 frames of
// stereo input, a queue for each of the six parameters, 256 note events in and
// the notes the engine sends out.

#include <benchmark/benchmark.h>

#include "plugin/abi/plugin_component.h"
#include "testing/plugin_fakes.h"

namespace {

using namespace plugin_fakes;

void BM_Process512FramesSixQueues256Events(benchmark::State& state) {
  auto* component = new brisquel::plugin::PluginComponent;
  auto* processor = component->face_as<IAudioProcessor, 2>();
  ProcessSetup setup{kRealtime, kSample32, 512, 48000};
  processor->setupProcessing(&setup);
  component->face_as<IComponent, 1>()->setActive(1);
  processor->setProcessing(1);
  // MIDI input with MIDI out and the preview synth on: the notes go through.
  CaptureHostBlock host(512, 256, 2);
  for (auto _ : state) {
    benchmark::DoNotOptimize(processor->process(&host.block.data));
    benchmark::DoNotOptimize(host.block.out_left.data());
  }
  state.SetItemsProcessed(state.iterations());
  component->release();
}
BENCHMARK(BM_Process512FramesSixQueues256Events);

}  // namespace
