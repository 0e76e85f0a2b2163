/*
 * Times five instrument models rendering stereo audio at 48 kHz. Each benchmark sets up its model
 * for a long-lasting sound and hands it to one shared loop, which strikes the notes, renders block
 * after block and reports the cost per frame. Notes are never released, so the load stays near the
 * full note count.
 */
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "synth/additive.h"
#include "synth/fm.h"
#include "synth/guitar.h"
#include "synth/guitar_string.h"
#include "synth/pluck.h"

namespace {

using namespace synth;

constexpr float kRate = 48000.0f;
constexpr std::size_t kBlock = 512;

// Renders 512-frame blocks of an instrument holding `notes` notes, striking them again
// whenever they have died away; items are frames.
void render_blocks(benchmark::State& state, Instrument& inst, int notes) {
  const auto strike = [&] {
    // Keys climb in whole tones from 40, so 16 notes end at 70 and no key repeats.
    for (int i = 0; i < notes; ++i) inst.note_on(static_cast<std::uint8_t>(40 + 2 * i), 0.0f, 0.8f);
  };
  strike();
  std::vector<float> left(kBlock, 0.0f), right(kBlock, 0.0f);
  for (auto _ : state) {
    // This check sits inside the timed loop, so a restrike counts towards the measured cost; it
    // strikes all the notes, including those still sounding.
    if (inst.active_voice_count() < static_cast<std::uint32_t>(notes)) strike();
    inst.render(left, right);
    benchmark::DoNotOptimize(left.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kBlock);
  // Rate and invert together give elapsed seconds per frame: a 512-frame block taking 5.12
  // microseconds yields 1e-8, that is 10 ns.
  state.counters["ns_per_frame"] =
      benchmark::Counter(static_cast<double>(state.iterations() * kBlock),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_FmModel16Voices(benchmark::State& state) {
  FmParams p;
  p.algorithm = 1;
  p.feedback = 0.3f;
  for (FmOperatorParams& op : p.operators) op.sustain_level = 1.0f;
  FmModel m(kRate, 16, p);
  render_blocks(state, m, 16);
}
BENCHMARK(BM_FmModel16Voices);

void BM_AdditiveModel8Voices32Partials(benchmark::State& state) {
  AdditiveParams p;
  p.partials = 32;
  p.sustain_level = 1.0f;
  AdditiveModel m(kRate, 8, p);
  render_blocks(state, m, 8);  // notes 40..54: all 32 partials below 0.45 x rate
}
BENCHMARK(BM_AdditiveModel8Voices32Partials);

void BM_Pluck16Voices(benchmark::State& state) {
  PluckSettings s;
  s.decay_seconds = 20.0f;
  PluckInstrument m(kRate, 16, s);
  render_blocks(state, m, 16);
}
BENCHMARK(BM_Pluck16Voices);

void BM_Guitar16Voices(benchmark::State& state) {
  GuitarSettings s;
  s.decay_seconds = 20.0f;
  GuitarInstrument m(kRate, 16, s);
  render_blocks(state, m, 16);
}
BENCHMARK(BM_Guitar16Voices);

void BM_GuitarString(benchmark::State& state) {
  GuitarStringParams p;
  p.settings.decay_seconds = 20.0f;
  GuitarStringModel m(kRate, p);
  render_blocks(state, m, 1);
}
BENCHMARK(BM_GuitarString);

}  // namespace
