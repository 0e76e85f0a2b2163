// One host block through the drum component's process road: 512 frames of stereo
// input, a queue for each of the six parameters (the preview synth on) and 256 note
// events that keep all sixteen drum voices busy.

#include <benchmark/benchmark.h>

#include "plugin/abi/plugin_component.h"
#include "testing/capture_process_bench.h"

namespace {

void BM_Process512FramesSynth256Events(benchmark::State& state) {
  plugin_fakes::process_capture_blocks(state, new zephyne::plugin::PluginComponent, nullptr, 256,
                                       2);
}
BENCHMARK(BM_Process512FramesSynth256Events);

}  // namespace
