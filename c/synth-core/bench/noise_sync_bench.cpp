#include <benchmark/benchmark.h>

#include <vector>

#include "synth/modal_piano.h"
#include "synth/noise.h"
#include "synth/sine_cubic.h"
#include "synth/sync_phase_law.h"

namespace {

using namespace synth;

// One sample through the 32-section tilt bank (default pink).
void BM_TiltShelfBank32(benchmark::State& state) {
  TiltShelfBank bank(48000.0f, 32, SpectrumGeometry{});
  WhiteNoise white;
  for (auto _ : state) benchmark::DoNotOptimize(bank.process(white.next()));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TiltShelfBank32);

// Retuning every section of a 32-section noise bank from its cache.
void BM_NoiseRetune32(benchmark::State& state) {
  NoiseBank bank = NoiseBank::build(32, 20.0, 20000.0, 48000.0, 0.3, false, false);
  double b = 1.0;
  for (auto _ : state) {
    b = b == 1.0 ? 1.25 : 1.0;
    NoiseRetuner::retune({bank.freqs, bank.a, b, bank.x, bank.count, false}, bank.cache,
                         bank.coefficients, 0);
    benchmark::DoNotOptimize(bank.coefficients.data());
  }
}
BENCHMARK(BM_NoiseRetune32);

// A modal piano voice with all 20 modes sounding, per 256-frame block.
void BM_ModalPianoRender20(benchmark::State& state) {
  PianoVoice voice = PianoVoice::create(48000.0f, PianoSettings{});
  ModalPianoVoice& m = *voice.modal;
  m.note = 28;
  m.velocity = 0.8f;
  m.retune();
  for (int j = 0; j < m.partial_count; ++j) {
    ModalPartial& p = m.partials[j];
    p.state = {1.0, 0.0, 1.0, 0.0};
    p.prompt = p.aftersound = p.damper = 1.0f;  // held level: never falls silent
    p.amplitude = 0.5f;
  }
  m.active = true;
  std::vector<float> left(256, 0.0f), right(256, 0.0f);
  for (auto _ : state) {
    voice.render_add(left, right);
    benchmark::DoNotOptimize(left.data());
  }
  state.counters["modes"] = m.partial_count;
  state.SetItemsProcessed(state.iterations() * 256);
}
BENCHMARK(BM_ModalPianoRender20);

// One hard-sync step of the sync phase law, leading wrap as the trigger.
void BM_SyncPhaseLawStep(benchmark::State& state) {
  SyncPhaseState s;
  const SyncSettings settings{0.25, 1.0, SyncMode::Hard};
  const SyncStepInput input{SyncTrigger::LeadingWrap, 0.0, 1230.0, 3170.0};
  for (auto _ : state) benchmark::DoNotOptimize(SyncPhaseLaw::step(s, settings, input));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SyncPhaseLawStep);

void BM_SineWeightedCubics(benchmark::State& state) {
  const std::array<double, 16> cubics = {0.5, -1.0, 0.25, 2.0, 1, 0, 0, 0, 0, 1, 0, 0, 3, 2, 1, 0};
  double d = 0.01 * static_cast<double>(state.range(0));
  for (auto _ : state) {
    benchmark::DoNotOptimize(sine_weighted_cubic_integrals(0.0, 1.0, 0.3, d, cubics));
  }
}
BENCHMARK(BM_SineWeightedCubics)->Arg(1)->Arg(30);

}  // namespace
