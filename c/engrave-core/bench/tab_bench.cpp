// A ten-minute bass line at 120 BPM (2,400 notes over 300 bars of eighths and
// sixteenths, a chord per bar) converted, snapped, drawn and written as a PDF.

#include <benchmark/benchmark.h>

#include "engrave/tab/bass/tab_render.h"

namespace {
using namespace engrave::tab;

void BM_TabPdfTenMinutes(benchmark::State& state) {
  std::vector<std::vector<TabNote>> strings(4);
  TabEngraveRequest request;
  request.title = "Ten minutes";
  request.tempo = 120.0f;
  request.snap = true;
  request.grid_step = 0.25f;
  request.credit = "Transcribed with Grumbolt";
  const char* chords[] = {"Em7", "Am", "D7", "Gmaj7"};
  std::uint64_t ms = 0;
  for (int n = 0; n < 2400; ++n) {
    const std::uint64_t length = n % 4 == 3 ? 125 : 250;
    strings[n % 4].push_back({ms, length, static_cast<std::uint8_t>(n % 13),
                              n % 7 == 0 ? TabTechnique::Slap : TabTechnique::None});
    if (ms % 2000 == 0) request.chords.push_back({chords[(ms / 2000) % 4], ms});
    ms += length;
  }
  const std::vector<std::filesystem::path> no_fonts;
  for (auto _ : state) {
    const TabDocument doc = convert_tab_document(strings, request);
    auto pdf = render_tab_pdf(doc, no_fonts);
    benchmark::DoNotOptimize(pdf);
  }
}
BENCHMARK(BM_TabPdfTenMinutes)->Unit(benchmark::kMillisecond);

}  // namespace
