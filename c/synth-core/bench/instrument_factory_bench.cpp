#include <benchmark/benchmark.h>

#include <array>

#include "synth/instrument.h"

namespace {

// The factory's whole cost for each fixed model at its default polyphony, at the usual
// rate and at the highest it accepts (voices that size buffers by the rate grow with it).
void BM_BuildInstrument(benchmark::State& state) {
  constexpr std::array kKinds = {synth::InstrumentKind::Subtractive, synth::InstrumentKind::Additive,
                                 synth::InstrumentKind::Fm,          synth::InstrumentKind::Pluck,
                                 synth::InstrumentKind::Guitar,      synth::InstrumentKind::Piano,
                                 synth::InstrumentKind::GuitarString};
  synth::InstrumentSpec spec;
  spec.kind = kKinds[static_cast<std::size_t>(state.range(0))];
  const float rate = static_cast<float>(state.range(1));
  for (auto _ : state) {
    auto built = synth::Instrument::build(rate, spec, nullptr, false);
    benchmark::DoNotOptimize(built);
  }
}
BENCHMARK(BM_BuildInstrument)
    ->ArgNames({"kind", "rate"})
    ->ArgsProduct({{0, 1, 2, 3, 4, 5, 6}, {48000, 384000}})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
