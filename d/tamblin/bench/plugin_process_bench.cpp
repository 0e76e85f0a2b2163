// One host block through the component's process road: 512 frames of stereo
// input, a parameter queue for each of the 26 parameters and the transport.

#include <benchmark/benchmark.h>

#include "plugin/abi/plugin_component.h"
#include "testing/plugin_fakes.h"

namespace {

using namespace plugin_fakes;

void BM_Process512FramesWith26Queues(benchmark::State& state) {
  tamblin::PluginEngineServices services;
  services.start_worker = false;
  auto* component = new tamblin::plugin::PluginComponent(std::move(services));
  auto* processor = component->face_as<IAudioProcessor, 2>();
  ProcessSetup setup{kRealtime, kSample32, 512, 48000};
  processor->setupProcessing(&setup);
  component->face_as<IComponent, 1>()->setActive(1);
  processor->setProcessing(1);

  // Every queue sets its parameter's current value again, except the input
  // monitor (on, so the input is mixed in) and play (off: no song is loaded).
  auto* changes = new ParameterChanges;
  for (ParamID id = 0; id < 26; ++id) {
    const ParamValue value = id == 6 ? 1.0 : component->getParamNormalized(id);
    changes->add(id, {{0, value}, {256, value}});
  }
  Block block(512);
  for (int i = 0; i < 512; ++i) {
    block.in_left[i] = 0.5f * std::sin(0.01f * static_cast<float>(i));
    block.in_right[i] = 0.5f * std::cos(0.01f * static_cast<float>(i));
  }
  block.data.inputParameterChanges = changes->changes();
  block.data.processContext = &block.context;
  for (auto _ : state) {
    benchmark::DoNotOptimize(processor->process(&block.data));
    benchmark::DoNotOptimize(block.out_left.data());
  }
  state.SetItemsProcessed(state.iterations());
  changes->release();
  component->release();
}
BENCHMARK(BM_Process512FramesWith26Queues);

}  // namespace
