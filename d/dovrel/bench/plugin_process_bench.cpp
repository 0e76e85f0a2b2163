// One host block through the transcription component's process road: 512 frames of
// stereo input, a queue for each of the six parameters and 32 note events, with
// the processor lock free (the block renders) and busy (the editor holds it: the
// input passes through and the points are held).

#include <benchmark/benchmark.h>

#include "plugin/abi/plugin_component.h"
#include "testing/capture_process_bench.h"

namespace {

// state.range(0): 0 with the processor lock free, 1 with another thread holding it.
void BM_Process512FramesSixQueues32Events(benchmark::State& state) {
  auto* component = new dovrel::plugin::PluginComponent;
  base::PoisonMutex* busy = state.range(0) == 1 ? &component->processor()->lock : nullptr;
  plugin_fakes::process_capture_blocks(state, component, busy, 32, 16);
}
BENCHMARK(BM_Process512FramesSixQueues32Events)->Arg(0)->Arg(1);

}  // namespace
