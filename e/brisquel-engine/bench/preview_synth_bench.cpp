#include <benchmark/benchmark.h>

#include <vector>

#include "brisquel/service/pluginproc/preview_synth.h"

namespace {

using namespace brisquel;

// One host block through the product's default preset with a three-note chord held:
// the audio-thread cost of the preview synthesizer.
void BM_PreviewRender512DefaultPresetChord(benchmark::State& state) {
  PreviewSynth synth(48000);
  std::vector<float> l(512), r(512);
  const vst3::HostMidiEvent chord[] = {vst3::make_note_on(0, 0, 60, 0.8f),
                                       vst3::make_note_on(0, 0, 64, 0.8f),
                                       vst3::make_note_on(0, 0, 67, 0.8f)};
  synth.render(chord, l, r, 0.78f);
  for (auto _ : state) {
    synth.render({}, l, r, 0.78f);
    benchmark::DoNotOptimize(l.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_PreviewRender512DefaultPresetChord)->Unit(benchmark::kMicrosecond);

}  // namespace
