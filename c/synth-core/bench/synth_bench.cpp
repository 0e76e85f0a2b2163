/*
 * Measures the running cost of five control-signal processors at 48 kHz or on plain frames. Each
 * one is built once before its timed loop and carries its state from one iteration to the next.
 * The envelope and slew benchmarks step 4096 samples per iteration and count samples; the other
 * three process one frame per iteration, so their items are whole frames, not lanes or channels.
 */
#include <benchmark/benchmark.h>

#include <vector>

#include "synth/adsr_law.h"
#include "synth/control_sequencer.h"
#include "synth/sample_hold_bank.h"
#include "synth/slew_law.h"
#include "synth/trigger_delay.h"

namespace {

using namespace synth;

constexpr int kFrames = 4096;

void BM_AdsrPerSample(benchmark::State& state) {
  AdsrControls controls{5.0f, 150.0f, 0.6f, 250.0f};
  // The law sanitizes the controls in place, so they must be a modifiable variable, not a
  // temporary.
  AdsrLaw law(48000.0f, controls, state.range(0) != 0);
  for (auto _ : state) {
    // Re-entering the attack keeps the envelope moving: the 5 ms attack lasts at most 240 samples
    // and the 150 ms decay 7200, so a 4096-sample run ends before it settles at sustain.
    law.set_stage(AdsrStage::Attack);
    float sum = 0.0f;
    for (int i = 0; i < kFrames; ++i) sum += law.next_level();
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kFrames);
}
BENCHMARK(BM_AdsrPerSample)->ArgName("binary64")->Arg(0)->Arg(1);

void BM_SlewPerSample(benchmark::State& state) {
  const SlewMode mode = state.range(0) ? SlewMode::Exponential : SlewMode::Linear;
  SlewLaw law(48000.0f, mode, {mode == SlewMode::Linear ? 24.0f : 20.0f, 36.0f, 0.0f});
  for (auto _ : state) {
    float sum = 0.0f;
    for (int i = 0; i < kFrames; ++i) {
      // The target flips every 1024 samples, -1 for 0 to 1023 and then +1, so the law keeps
      // getting new steps to follow.
      sum += law.step({(i & 1024) ? 1.0f : -1.0f}).value;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kFrames);
}
BENCHMARK(BM_SlewPerSample)->ArgName("exponential")->Arg(0)->Arg(1);

void BM_SampleHold32Lanes(benchmark::State& state) {
  std::vector<SampleHoldLaneParams> params(32);
  for (int i = 0; i < 32; ++i) params[i].capture = static_cast<float>(i % 5);
  SampleHoldBank bank;
  SampleHoldInputs<float> in;
  in.clock.connected = true;
  SampleHoldOutputs<float> out;
  int frame = 0;
  for (auto _ : state) {
    // Eight frames low, then eight high: the clock rises once every 16 frames, first at frame 8.
    in.clock.value = (frame & 8) ? 1.0f : 0.0f;
    for (int i = 0; i < 32; ++i) in.signals[i] = static_cast<float>(frame + i);
    bank.process_frame(params, in, 32, out);
    benchmark::DoNotOptimize(out);
    ++frame;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SampleHold32Lanes);

void BM_TriggerDelay32Channels(benchmark::State& state) {
  std::vector<TriggerDelayChannelParams> params(32);
  for (int i = 0; i < 32; ++i) {
    params[i].delay_ms = 0.5f * i;
    // 2 ms is 96 frames, longer than the 64 frames between requests, so a new request arrives
    // within the pulse length of the last.
    params[i].pulse_width_ms = 2.0f;
  }
  TriggerDelayBank bank(48000.0f, 32);
  TriggerDelayInputs in;
  for (auto& t : in.triggers) t.connected = true;
  TriggerDelayOutputs out;
  int frame = 0;
  for (auto _ : state) {
    // A request on every channel every 64 frames: the exact conversion runs often.
    const float level = (frame & 32) ? 1.0f : 0.0f;
    for (auto& t : in.triggers) t.value = level;
    bank.process_frame(params, in, TriggerCoupling::Independent, out);
    benchmark::DoNotOptimize(out);
    ++frame;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TriggerDelay32Channels);

void BM_Sequencer32Steps(benchmark::State& state) {
  std::vector<SequencerStep> steps(32);
  for (int i = 0; i < 32; ++i) {
    steps[i].rows = {static_cast<float>(i), 0.5f, -0.5f};
    steps[i].duration_multiplier = 0.125f;
    // Steps 3, 10, 17, 24 and 31 are skipped, which includes the last step before the wrap.
    steps[i].mode = (i % 7 == 3) ? StepMode::Skip : StepMode::Normal;
  }
  SequencerParams params;
  params.internal_rate = 1000.0f;
  ControlSequencer seq(48000.0);
  SequencerInputs in;
  for (auto _ : state) benchmark::DoNotOptimize(seq.process_frame(params, steps, in));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Sequencer32Steps);

}  // namespace
