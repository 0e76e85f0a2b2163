// The processor's two calls on the host's and the editor's threads that scale
// with the loaded project: the editor's view of a frame and the saved state,
// with a three-minute mono take at 48 kHz analysed by YIN and loaded.

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "codec/wav_writer.h"
#include "ludmark/api/pluginconvert/processor_view.h"
#include "ludmark/api/pluginproc/plugin_processor.h"
#include "ludmark/api/vocal_analysis.h"
#include "testing/temp_dir.h"

namespace {

// Writes a synthetic take to disk, imports and analyses it, and hands it to a processor. Any step
// that fails returns early and leaves ok false, which the benchmarks must check before use. The
// folder is declared before the processor and so is removed only after the processor is destroyed.
struct Loaded {
  testing_support::TempDir dir;
  ludmark::PluginProcessor processor{48000};
  bool ok = false;

  Loaded() {
    constexpr std::uint32_t kRate = 48000;
    constexpr std::size_t kFrames = kRate * 180;
    std::vector<float> samples(kFrames);
    double phase = 0.0;
    for (std::size_t i = 0; i < kFrames; ++i) {
      // The pitch rises a semitone every half second through seven steps, 220 Hz to about 311 Hz,
      // and then starts again.
      const int step = static_cast<int>((i / (kRate / 2)) % 7);
      // Adding up the phase in cycles keeps the wave continuous where the pitch changes; computing
      // it from the time alone would make it jump.
      phase += 220.0 * std::exp2(step / 12.0) / kRate;
      samples[i] = static_cast<float>(0.3 * std::sin(2 * M_PI * phase));
    }
    const auto file = dir / "take.wav";
    auto wav = codec::WavWriter::create(file, {1, kRate, 32, true});
    // The file must be finalized before the import below reads it.
    if (!wav ||
        !wav->write_bytes(reinterpret_cast<const std::uint8_t*>(samples.data()),
                          samples.size() * sizeof(float)) ||
        !wav->finalize())
      return;
    auto session = *ludmark::PitchEngine::new_project("song", kRate);
    const ludmark::EngineConfig config;
    pcm::CancelToken cancel;
    auto imported = session.import_asset(file, config.byte_ceiling, config.decode_limits(),
                                         config.packet_capacity, cancel);
    if (!imported) return;
    auto runtime = *ludmark::RenderRuntime::create(config);
    if (!ludmark::analyze_and_install(*runtime, session, imported->first,
                                      {ludmark::kCapturedVocalThresholds, true}, cancel, nullptr))
      return;
    // The session moves only after the analysis has been installed in it; the asset id is held
    // separately in imported and stays usable.
    ludmark::LoadedVocal vocal(std::move(session));
    vocal.asset = imported->first;
    vocal.source = file;
    processor.load_vocal(std::move(vocal), {});
    ok = true;
  }
};

void BM_ViewSnapshot(benchmark::State& state) {
  // Built outside the timed loop, but again on each call of this function, which the library may
  // make several times to settle the iteration count.
  Loaded loaded;
  if (!loaded.ok) return state.SkipWithError("take not loaded");
  for (auto _ : state) benchmark::DoNotOptimize(loaded.processor.view_snapshot().change_count);
}
BENCHMARK(BM_ViewSnapshot)->Unit(benchmark::kMicrosecond);

void BM_SerializeState(benchmark::State& state) {
  Loaded loaded;
  if (!loaded.ok) return state.SkipWithError("take not loaded");
  std::size_t bytes = 0;
  for (auto _ : state) bytes = loaded.processor.serialize_state().size();
  // Reports the size of the saved state next to its time.
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_SerializeState)->Unit(benchmark::kMillisecond);

}  // namespace
