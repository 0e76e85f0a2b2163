/*
 * Times two voice-pool workloads: rendering a 16-voice synthesizer, and picking a voice from a
 * pool with none free. Both fill their voices before the timed loop and release none.
 */
#include <benchmark/benchmark.h>

#include <vector>

#include "synth/subtractive.h"
#include "synth/voice_pool.h"

namespace {

using namespace synth;

// 16 sounding voices of the subtractive model at 48 kHz, per 256-frame block.
void BM_SubtractiveRender16Voices(benchmark::State& state) {
  SubtractiveModel model(48000.0f, 16, SubtractiveParams{});
  for (std::uint8_t n = 0; n < 16; ++n)
    model.note_on(static_cast<std::uint8_t>(48 + n), 0.0f, 0.8f);
  std::vector<float> left(256, 0.0f), right(256, 0.0f);
  for (auto _ : state) {
    model.render(left, right);
    benchmark::DoNotOptimize(left.data());
  }
  // Read after the loop, so a value below 16 shows that voices died during the run.
  state.counters["voices"] = model.active_voice_count();
  state.SetItemsProcessed(state.iterations() * 256);  // frames
}
BENCHMARK(BM_SubtractiveRender16Voices);

// Reports itself sounding even after release, so a pool of these has no silent voice to hand out.
struct BenchVoice {
  bool gated = true;
  bool sounding() const { return true; }
  bool key_gated() const { return gated; }
  void release() { gated = false; }
};

// The stealing rule over a full pool of 64 held voices.
void BM_ChooseVoice64(benchmark::State& state) {
  VoicePool<BenchVoice> pool(std::vector<BenchVoice>(64), false);
  for (int n = 0; n < 64; ++n) pool.note_on(static_cast<std::uint8_t>(n), [](BenchVoice&) {});
  std::uint8_t note = 100;
  for (auto _ : state) {
    benchmark::DoNotOptimize(pool.choose_voice(note, true));
    // Cycles through 100 to 127, clear of the held notes 0 to 63.
    note = static_cast<std::uint8_t>(note == 127 ? 100 : note + 1);
  }
}
BENCHMARK(BM_ChooseVoice64);

}  // namespace
