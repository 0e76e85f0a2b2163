/*
 * Times instrument building blocks: rendering an FM voice, retuning a piano voice, and sanitizing
 * four kinds of parameter record. Voices are set up once and reused through the timed loop, while
 * the sanitize cases share one helper that takes the work as a callable.
 */
#include <benchmark/benchmark.h>

#include <vector>

#include "synth/fm_voice.h"
#include "synth/instrument_controls.h"
#include "synth/modal_piano.h"

namespace {

using namespace synth;

// One 512-frame block of a sounding FM voice, by algorithm.
void BM_FmVoiceRender512(benchmark::State& state) {
  FmParams params;
  params.algorithm = static_cast<std::uint8_t>(state.range(0));
  params.feedback = 0.4f;
  for (auto& op : params.operators) op.sustain_level = 1.0f;
  FmVoice voice(48000.0f);
  voice.apply_params(params.sanitized());
  voice.start(60, 0.0f, 0.8f);
  std::vector<float> left(512, 0.0f), right(512, 0.0f);
  for (auto _ : state) {
    voice.render(left, right);
    benchmark::DoNotOptimize(left.data());
    // Makes the compiler assume the sample buffers are read, so the writes cannot be dropped.
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * 512);
}
BENCHMARK(BM_FmVoiceRender512)->ArgName("algorithm")->Arg(0)->Arg(5);

// The piano's per-note retune, over the keyboard.
void BM_ModalPianoRetune(benchmark::State& state) {
  ModalPianoVoice voice(48000.0f, PianoSettings{});
  voice.velocity = 0.7f;
  std::uint8_t note = 21;
  for (auto _ : state) {
    voice.note = note;
    voice.retune();
    benchmark::DoNotOptimize(voice.partials.data());
    // Walks the 88 keys from 21 to 108 and wraps, so the figure is an average over the keyboard.
    note = note == 108 ? 21 : note + 1;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ModalPianoRetune);

// Callers pass their input record through DoNotOptimize inside the callable. Without that, the
// compiler could treat the constant fields as known and fold the work away.
template <typename F>
void per_record(benchmark::State& state, F sanitize) {
  for (auto _ : state) {
    auto r = sanitize();
    benchmark::DoNotOptimize(r);
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_SanitizeAdditive(benchmark::State& state) {
  AdditiveParams p;
  p.partials = 200;
  per_record(state, [&] {
    benchmark::DoNotOptimize(p);
    return p.sanitized();
  });
}
BENCHMARK(BM_SanitizeAdditive);

void BM_SanitizeSampler(benchmark::State& state) {
  SamplerSettings s;
  // The loop end lies beyond the 200 passed to sanitized below.
  s.loop_end = 300;
  per_record(state, [&] {
    benchmark::DoNotOptimize(s);
    return s.sanitized(200);
  });
}
BENCHMARK(BM_SanitizeSampler);

void BM_SanitizeSubtractive(benchmark::State& state) {
  SubtractiveParams p;
  // Above 24000 Hz, half of the 48000 Hz rate passed below.
  p.cutoff_hz = 30000.0f;
  per_record(state, [&] {
    benchmark::DoNotOptimize(p);
    return p.sanitized(48000.0f);
  });
}
BENCHMARK(BM_SanitizeSubtractive);

void BM_SanitizeFm(benchmark::State& state) {
  FmParams p;
  p.operators[1].ratio = 40.0f;
  per_record(state, [&] {
    benchmark::DoNotOptimize(p);
    return p.sanitized();
  });
}
BENCHMARK(BM_SanitizeFm);

}  // namespace
