// One host block through the bass component's process road: 512 frames of stereo
// input, a queue for each of the six parameters and 256 note events, with the
// processor lock free (the block renders), the processor busy (the editor holds
// it: the input passes through and the points are held) and the scratch busy.

#include <benchmark/benchmark.h>

#include "plugin/abi/plugin_component.h"
#include "testing/capture_process_bench.h"

namespace {

// state.range(0): 0 with both locks free, 1 with another thread holding the
// processor lock, 2 with another thread holding the scratch lock.
void BM_Process512FramesSixQueues256Events(benchmark::State& state) {
  auto* component = new grumbolt::plugin::PluginComponent;
  base::PoisonMutex* const busy[] = {nullptr, &component->processor()->lock,
                                     &component->scratch_lock()};
  plugin_fakes::process_capture_blocks(state, component, busy[state.range(0)], 256, 2);
}
BENCHMARK(BM_Process512FramesSixQueues256Events)->Arg(0)->Arg(1)->Arg(2);

}  // namespace
