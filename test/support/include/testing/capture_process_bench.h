#pragma once
// The process road of a capture component as a benchmark loop: one CaptureHostBlock
// (512 frames, a queue for each of the six parameters, `notes` note events `spacing`
// frames apart) processed again and again, optionally while another thread holds
// one of the component's locks (the editor holding the engine, a second block holding
// the scratch), so the busy road (input passed through, points held) is timed too.
// For benchmark binaries only: it includes the benchmark library's header.

#include <benchmark/benchmark.h>

#include <atomic>
#include <thread>

#include "base/poison_mutex.h"
#include "testing/plugin_fakes.h"

namespace plugin_fakes {

// Sets `component` (a component base object with its one reference) up for 512-frame
// blocks at 48 kHz, active and processing, runs the loop with `busy` held by another
// thread unless it is null, and releases the component.
template <class C>
void process_capture_blocks(benchmark::State& state, C* component, base::PoisonMutex* busy,
                            int notes, int spacing) {
  auto* processor = component->template face_as<IAudioProcessor, 2>();
  ProcessSetup setup{kRealtime, kSample32, 512, 48000};
  processor->setupProcessing(&setup);
  component->template face_as<IComponent, 1>()->setActive(1);
  processor->setProcessing(1);
  // MIDI input with MIDI out and the preview synth on, no take: the notes go through.
  CaptureHostBlock host(512, notes, spacing);

  std::atomic<bool> held{false}, done{false};
  std::thread holder;
  if (busy != nullptr) {
    holder = std::thread([&] {
      (void)busy->with_lock([&] {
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

}  // namespace plugin_fakes
