// YIN analysis of a three-minute mono take at 48 kHz through the public entry
// point: cold (a fresh runtime each time: decode, detect, spectrum, segment) and
// from the caches (the pitch track and notes found by their keys).

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "codec/wav_writer.h"
#include "ludmark/api/vocal_analysis.h"
#include "testing/temp_dir.h"

namespace {

// Members are destroyed in reverse order, so the session goes before the folder holding the file
// it imported. The constructor has no return value to report a failure with, so ok turns true only
// after the import succeeds, and both benchmarks check it first.
struct Take {
  testing_support::TempDir dir;
  ludmark::PitchEngine session = *ludmark::PitchEngine::new_project("song", 48000);
  ludmark::AssetId asset;
  pcm::CancelToken cancel;
  bool ok = false;

  Take() {
    constexpr std::uint32_t kRate = 48000;
    constexpr std::size_t kFrames = kRate * 180;
    // A phrase of sung notes: a new pitch every half second, stepping around A3.
    std::vector<float> samples(kFrames);
    double phase = 0.0;
    for (std::size_t i = 0; i < kFrames; ++i) {
      // A step lasts 24,000 frames and the cycle has seven, 0 to 6 semitones: 220 Hz up to about
      // 311 Hz, then back to 220 Hz at frame 168,000.
      const int step = static_cast<int>((i / (kRate / 2)) % 7);
      const double hz = 220.0 * std::exp2(step / 12.0);
      // Phase is summed in cycles, frame by frame, so the waveform stays continuous when hz
      // changes; computing it from i and hz would make it jump at each new note.
      phase += hz / kRate;
      const double x = 2.0 * M_PI * phase;
      samples[i] =
          static_cast<float>(0.3 * std::sin(x) + 0.15 * std::sin(2 * x) + 0.08 * std::sin(3 * x));
    }
    const auto file = dir / "take.wav";
    auto wav = codec::WavWriter::create(file, {1, kRate, 32, true});
    // The order matters: finalize runs only after all samples are written, and the import below
    // needs the finished file.
    if (!wav ||
        !wav->write_bytes(reinterpret_cast<const std::uint8_t*>(samples.data()),
                          samples.size() * sizeof(float)) ||
        !wav->finalize())
      return;
    const ludmark::EngineConfig config;
    auto imported = session.import_asset(file, config.byte_ceiling, config.decode_limits(),
                                         config.packet_capacity, cancel);
    if (!imported) return;
    asset = imported->first;
    ok = true;
  }
};

const ludmark::AnalysisThresholds kYin{ludmark::kCapturedVocalThresholds, true};

void BM_YinAnalysisCold(benchmark::State& state) {
  Take take;
  if (!take.ok) return state.SkipWithError("take not written");
  const ludmark::JobContext job = take.session.job_context();
  for (auto _ : state) {
    // The caches belong to the runtime, so a new one per iteration keeps each analysis cold;
    // creating it is part of the measured time.
    auto runtime = *ludmark::RenderRuntime::create(ludmark::EngineConfig{});
    auto result = ludmark::analyze_vocal_asset(*runtime, job, take.asset, kYin,
                                               ludmark::kAnalysisNoteSplit, take.cancel);
    if (!result) return state.SkipWithError(result.error().text().c_str());
    benchmark::DoNotOptimize(result->notes.notes.size());
  }
}
BENCHMARK(BM_YinAnalysisCold)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_YinAnalysisCached(benchmark::State& state) {
  Take take;
  if (!take.ok) return state.SkipWithError("take not written");
  const ludmark::JobContext job = take.session.job_context();
  auto runtime = *ludmark::RenderRuntime::create(ludmark::EngineConfig{});
  // This untimed first run fills the caches. The loop must pass the same asset, thresholds and
  // split settings, or its keys would differ and it would measure a full analysis.
  if (!ludmark::analyze_vocal_asset(*runtime, job, take.asset, kYin, ludmark::kAnalysisNoteSplit,
                                    take.cancel))
    return state.SkipWithError("first analysis failed");
  for (auto _ : state) {
    auto result = ludmark::analyze_vocal_asset(*runtime, job, take.asset, kYin,
                                               ludmark::kAnalysisNoteSplit, take.cancel);
    if (!result) return state.SkipWithError(result.error().text().c_str());
    benchmark::DoNotOptimize(result->notes.notes.size());
  }
}
BENCHMARK(BM_YinAnalysisCached)->Unit(benchmark::kMillisecond);

}  // namespace
