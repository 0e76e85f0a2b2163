#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "dovrel/domain/harmony.h"
#include "dovrel/domain/project.h"
#include "dovrel/domain/project_json.h"
#include "dovrel/service/score_export.h"
#include "testing/peak_memory.h"

namespace {

// The largest valid score: 120,000 notes over 1800 s at 120 BPM, 960 PPQ, chords
// over half of it, every note transcribed.
dovrel::Project largest_project() {
  dovrel::Project p("Largest");
  p.end_tick = 3'456'000;
  p.notes.reserve(dovrel::Project::kMaxNotes);
  for (std::uint64_t i = 0; i < dovrel::Project::kMaxNotes; ++i) {
    dovrel::Note n;
    n.start = i * 28;
    n.end = n.start + 480;
    n.pitch = static_cast<std::uint8_t>(21 + (i * 7) % 88);
    n.velocity = static_cast<std::uint8_t>(1 + i % 127);
    n.hand = n.pitch < 60 ? dovrel::Hand::Left : dovrel::Hand::Right;
    n.confidence = static_cast<float>(i % 1000) / 1000.0f;
    p.push_note(n);
  }
  for (std::uint64_t t = 0; t + 960 <= p.end_tick / 2; t += 960) {
    p.chords.push_back({t, t + 960, "Am7", 0.5f});
  }
  return p;
}

void BM_ProjectValidate(benchmark::State& state) {
  const dovrel::Project p = largest_project();
  for (auto _ : state) {
    auto r = p.validate();
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_ProjectValidate)->Unit(benchmark::kMillisecond);

void BM_EstimateHarmony(benchmark::State& state) {
  const dovrel::Project original = largest_project();
  for (auto _ : state) {
    state.PauseTiming();
    dovrel::Project p = original;
    state.ResumeTiming();
    dovrel::estimate_harmony(p);
    benchmark::DoNotOptimize(p.chords.data());
  }
}
BENCHMARK(BM_EstimateHarmony)->Unit(benchmark::kMillisecond);

void BM_ProjectJsonRoundTrip(benchmark::State& state) {
  const dovrel::Project p = largest_project();
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto text = dovrel::project_to_json(p);
    auto back = dovrel::project_from_json(*text);
    bytes = text->size();
    benchmark::DoNotOptimize(back);
  }
  state.counters["json_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_ProjectJsonRoundTrip)->Unit(benchmark::kMillisecond);

// The PDF of the largest valid score, chords included: the export a user waits for
// (within 10 s on two cores and 512 MB; MuseScore 3 takes about 100 s and 515 MB to
// write the PDF of the same score's MusicXML). growth_MiB is what the export adds
// to the process at its highest.
void BM_ExportPdfLargest(benchmark::State& state) {
  const dovrel::Project p = largest_project();
  for (auto _ : state) {
    const testing_support::PeakMemory peak;
    auto pdf = dovrel::export_pdf(p, true);
    if (!pdf) state.SkipWithError(pdf.error().c_str());
    benchmark::DoNotOptimize(pdf);
    state.counters["bytes"] = pdf ? static_cast<double>(pdf->size()) : 0.0;
    state.counters["growth_MiB"] = static_cast<double>(peak.growth_bytes()) / (1 << 20);
  }
}
BENCHMARK(BM_ExportPdfLargest)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
