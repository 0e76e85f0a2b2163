/*
 * Times single process_frame calls on four multi-lane adapters. Each benchmark fills a flat
 * control vector, a few shared values followed by one equal group per lane, step or segment, and
 * constructs its adapter once. The loop then reuses the same buffers, so adapter state carries
 * from frame to frame and construction stays out of the timing. Vector lengths have to agree with
 * the lane count given to the constructor.
 */
#include <benchmark/benchmark.h>

#include <array>
#include <vector>

#include "synth/event_node_adapters.h"
#include "synth/modulation_node_adapters.h"
#include "synth/sequencing_node_adapters.h"

namespace {

using namespace synth;

// Callers keep the result in a local and pass a span of its first 98 or 99 flags, so the array has
// to stay alive while that span is used.
std::array<bool, 128> all_bound() {
  std::array<bool, 128> b{};
  b.fill(true);
  return b;
}

// One frame of a 32-lane sample-and-hold bank, every lane clocked by its own input.
void BM_SampleHoldBank32Frame(benchmark::State& state) {
  const auto bound = all_bound();
  SampleHoldBankAdapter bank(32, std::span(bound).first(99));
  std::vector<float> c{1.0f};
  for (int j = 0; j < 32; ++j) {
    for (float v : {static_cast<float>(j % 5), 0.5f, 0.1f, 2.0f, 0.0f, 0.0f}) c.push_back(v);
  }
  // The 99 inputs are 3 shared ones plus 3 for each lane; lane 31 starts at 96 and ends at 98.
  std::vector<float> in(99, 0.0f);
  in[2] = 1.0f;
  std::vector<float> out(130);
  int n = 0;
  for (auto _ : state) {
    for (int j = 0; j < 32; ++j) {
      in[3 + 3 * j] = static_cast<float>(n);
      // The clock of a lane is high one frame in three, staggered by lane: lanes 0, 3, 6 and so on
      // at n = 0, then 2, 5, 8 at n = 1.
      in[4 + 3 * j] = static_cast<float>((n + j) % 3 == 0);
    }
    bank.process_frame(in, c, out);
    benchmark::DoNotOptimize(out.data());
    ++n;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SampleHoldBank32Frame);

// One frame of a 32-channel trigger delay in parallel coupling, retriggered often.
void BM_TriggerDelay32Frame(benchmark::State& state) {
  const auto bound = all_bound();
  TriggerDelayAdapter delay(48000.0f, 32, std::span(bound).first(98));
  std::vector<float> c{1.0f, 1.0f};
  for (int k = 0; k < 32; ++k) {
    for (float v : {0.5f * k, 2.0f, 0.5f, 0.0f, 2.0f, 1.0f}) c.push_back(v);
  }
  std::vector<float> in(98, 0.0f);
  in[1] = 1.0f;
  std::vector<float> out(98);
  int n = 0;
  for (auto _ : state) {
    // High for 32 frames and low for 32, which gives one rising edge every 64 frames.
    in[2] = static_cast<float>(n % 64 < 32);
    delay.process_frame(in, c, out);
    benchmark::DoNotOptimize(out.data());
    ++n;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TriggerDelay32Frame);

// One frame of a 32-step control sequencer on its internal clock.
void BM_ControlSequencer32Frame(benchmark::State& state) {
  std::vector<float> c{200.0f, 32, 0, 2, 0.5f, 0, 1, 1, 1, 1, 1, 0, 0, 0};
  for (int i = 0; i < 32; ++i) {
    for (float v : {1.0f * i, -1.0f * i, 0.5f, 1.0f + (i % 3), 0.5f, 0.0f}) c.push_back(v);
  }
  const std::array<bool, 39> none{};
  ControlSequenceAdapter seq(48000.0f, 32, c, none);
  std::vector<float> in(39, 0.0f);
  in[2] = 1.0f;
  std::vector<float> out(42);
  for (auto _ : state) {
    seq.process_frame(in, c, out);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ControlSequencer32Frame);

// One frame of a 64-segment function generator looping over all its segments.
void BM_FunctionGenerator64Frame(benchmark::State& state) {
  // Ten shared values, then three for each of the 64 segments, 202 in all.
  std::vector<float> c{0, 1, 2, 0, 63, 0, 63, 1, 1, 0};
  for (int i = 0; i < 64; ++i) {
    for (float v : {0.5f + (i % 4), (i % 2) ? 1.0f : -1.0f, 0.25f * (i % 9) - 1.0f}) c.push_back(v);
  }
  const std::array<bool, 5> gate{true, false, false, false, false};
  FunctionAdapter f(48000.0f, 64, true, c, gate);
  std::vector<float> in{1, 0, 0, 0, 0};
  std::vector<float> out(9);
  for (auto _ : state) {
    f.process_frame(in, c, out);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FunctionGenerator64Frame);

}  // namespace
