// The text font preparation of one export and the finishing of a long score.

#include <benchmark/benchmark.h>

#include "score_pdf/pdf_document.h"
#include "score_pdf/text_font_source.h"
#include "testing/peak_memory.h"

namespace {
using namespace score_pdf;

const std::vector<std::string> kChords = {"Cmaj7",  "Am7", "Dm7", "G7", "F\u266Fm7\u266D5",
                                          "B\u266D"};

void BM_LoadTextFontCjkTitle(benchmark::State& state) {
  // Besides guarding against a missing font, this first call runs the one-time font search, so
  // reading and unpacking the file stay outside the timed loop.
  if (embedded_font_data().empty()) {
    state.SkipWithError("no text font: run scripts/setup");
    return;
  }
  testing_support::PeakMemory peak;
  for (auto _ : state) {
    auto font =
        load_text_font("\u6708\u5149\u594F\u9E23\u66F2\u00B7\u7B2C\u4E00\u4E50\u7AE0", kChords);
    benchmark::DoNotOptimize(font);
  }
  state.counters["peak_growth_MiB"] = static_cast<double>(peak.growth_bytes()) / (1 << 20);
}
BENCHMARK(BM_LoadTextFontCjkTitle)->Unit(benchmark::kMillisecond);

// 30 pages of 2,000 operations each (staff lines, curves, chord texts).
void BM_Finish30Pages(benchmark::State& state) {
  auto font = load_text_font("Score", kChords);
  if (!font) {
    state.SkipWithError("no text font: run scripts/setup");
    return;
  }
  std::vector<std::vector<PdfOperation>> pages;
  for (int p = 0; p < 30; ++p) {
    // The page only points at the font, so `font` has to stay in place while pages are drawn.
    PdfPage page{{}, &*font, nullptr};
    int i = 0;
    while (page.operations.size() < 2000) {
      // y cycles through 60 to 759 points, which keeps the drawing within the page height of
      // 841.89.
      const float y = 60 + static_cast<float>(i % 700);
      if (i % 3 == 0)
        page.stroke_line(38, y, 547.28f, y, 0.56f);
      else if (i % 3 == 1)
        page.stroke_curve(40, y, 60, y - 5, 80, y - 5, 100, y, 1);
      else
        page.text(kChords[static_cast<std::size_t>(i) % kChords.size()], 50 + i % 400, y, 11);
      ++i;
    }
    // One drawing call may append several operations and overshoot, so the excess is cut to give
    // the pages equal length.
    page.operations.resize(2000);
    pages.push_back(std::move(page.operations));
  }
  std::size_t bytes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // finish consumes its font and pages, so each iteration needs fresh copies; they are made with
    // the timer paused to keep copying out of the result.
    auto copy_font = font;
    auto copy_pages = pages;
    state.ResumeTiming();
    auto pdf = PdfDocument::finish("Score", std::move(copy_font), std::move(copy_pages));
    bytes = pdf ? pdf->size() : 0;
    benchmark::DoNotOptimize(pdf);
  }
  state.counters["file_KiB"] = static_cast<double>(bytes) / 1024;
}
BENCHMARK(BM_Finish30Pages)->Unit(benchmark::kMillisecond);

}  // namespace
