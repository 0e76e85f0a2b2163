// One modular voice of the base factory patch (two saws, a mixer, a filter opened by an
// envelope, the output) per output frame, in binary32 and binary64 graph signals at render
// factors 1, 2 and 4; and 16 such voices rendering blocks of 512 frames.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "synth/modular_voice.h"

namespace {

using namespace synth;

ModularPatch base_graph(bool binary64, std::uint8_t quality) {
  ModularPatch p = authored_factory_preset(0);
  p.binary64_signals = binary64;
  if (binary64) p.schema_version = 44;
  p.render_quality = quality;
  return p;
}

struct Built {
  SharedProgram program;
  VoiceStoragePlan plan;
};

Built build(bool binary64, std::uint8_t quality) {
  auto program = compile_patch(base_graph(binary64, quality));
  if (!program) std::abort();
  auto plan = VoiceStoragePlan::build(**program, 48000.0f, 16, kPolyphonicControls);
  if (!plan) std::abort();
  return {*program, *plan};
}

// Per output frame of one held voice.
void OneVoiceFrame(benchmark::State& state) {
  const Built b = build(state.range(0) != 0, static_cast<std::uint8_t>(state.range(1)));
  ModularVoice voice(b.program, 48000.0f, 0, nullptr, b.plan);
  voice.start_note(57, 0.0f, 0.8f, std::nullopt);
  std::vector<float> left(256, 0.0f), right(256, 0.0f);
  for (auto _ : state) {
    voice.render(left, right);
    benchmark::DoNotOptimize(left.data());
  }
  state.SetItemsProcessed(state.iterations() * 256);
}
BENCHMARK(OneVoiceFrame)->ArgNames({"binary64", "quality"})->ArgsProduct({{0, 1}, {0, 1, 2}});

// 16 voices, each adding a block of 512 frames.
void SixteenVoicesBlock(benchmark::State& state) {
  const Built b = build(state.range(0) != 0, 0);
  std::vector<std::unique_ptr<ModularVoice>> voices;
  for (std::uint64_t i = 0; i < 16; ++i) {
    voices.push_back(std::make_unique<ModularVoice>(b.program, 48000.0f, i, nullptr, b.plan));
    voices.back()->start_note(static_cast<std::uint8_t>(48 + i), 0.0f, 0.8f, std::nullopt);
  }
  std::vector<float> left(512, 0.0f), right(512, 0.0f);
  for (auto _ : state) {
    for (auto& v : voices) v->render(left, right);
    benchmark::DoNotOptimize(left.data());
  }
  state.SetItemsProcessed(state.iterations() * 512);
}
BENCHMARK(SixteenVoicesBlock)->ArgName("binary64")->Arg(0)->Arg(1);

}  // namespace
