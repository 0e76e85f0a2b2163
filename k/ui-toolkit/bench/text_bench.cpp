#include <benchmark/benchmark.h>

#include <limits>
#include <string>
#include <vector>

#include "ui/text_engine.h"

namespace {

constexpr float kNoWrap = std::numeric_limits<float>::infinity();
const ui::FontId kBody{14.0f, "proportional"};

std::vector<std::string> mixed_lines(std::size_t count, std::uint64_t salt) {
  static const char* kLatin[] = {"Mixer channel", "Stem volume", "Tempo", "Übersicht", "Piste"};
  static const char* kCjk[] = {"音量", "テンポ", "混音器", "트랙", "節拍"};
  std::vector<std::string> lines;
  for (std::size_t i = 0; i < count; ++i)
    lines.push_back(std::string(kLatin[i % 5]) + " " + kCjk[(i / 5) % 5] + " " +
                    std::to_string(salt * count + i));
  return lines;
}

// 1,000 distinct lines never laid out before (glyphs already in the atlas).
void BM_Layout1000MixedLinesCold(benchmark::State& state) {
  ui::TextEngine engine;
  engine.begin_frame(1.0f);
  for (const auto& l : mixed_lines(1000, 0)) engine.layout(l, kBody, ui::Color32::white(), kNoWrap);
  std::uint64_t salt = 1;
  for (auto _ : state) {
    state.PauseTiming();
    auto lines = mixed_lines(1000, salt++);
    state.ResumeTiming();
    for (const auto& l : lines)
      benchmark::DoNotOptimize(engine.layout(l, kBody, ui::Color32::white(), kNoWrap));
    state.PauseTiming();
    engine.end_frame();  // drops what the previous frame used
    engine.end_frame();
    engine.begin_frame(1.0f);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_Layout1000MixedLinesCold)->Unit(benchmark::kMillisecond);

// The same 1,000 lines again: every one from the galley cache.
void BM_Layout1000MixedLinesCached(benchmark::State& state) {
  ui::TextEngine engine;
  const auto lines = mixed_lines(1000, 0);
  for (auto _ : state) {
    engine.begin_frame(1.0f);
    for (const auto& l : lines)
      benchmark::DoNotOptimize(engine.layout(l, kBody, ui::Color32::white(), kNoWrap));
    engine.end_frame();
  }
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_Layout1000MixedLinesCached)->Unit(benchmark::kMicrosecond);

// A paragraph of about 10,000 characters in words of 1 to 9 letters, unique by salt.
std::string paragraph(std::uint64_t salt) {
  std::string text = std::to_string(salt);
  std::uint64_t x = salt * 2654435761u + 1;
  while (text.size() < 10000) {
    x = x * 6364136223846793005ull + 1442695040888963407ull;
    text += ' ';
    text.append(1 + (x >> 60) % 9, static_cast<char>('a' + (x >> 40) % 26));
  }
  return text;
}

// The paragraph limited to 3 rows of 300 points, its last row elided: laid out anew
// (a text never seen) and again from the galley cache.
void BM_ThreeRowLimitOf10000Characters(benchmark::State& state) {
  ui::TextEngine engine;
  const bool cached = state.range(0) != 0;
  std::uint64_t salt = 0;
  ui::LayoutJob job{paragraph(salt), kBody, ui::Color32::white(), 300.0f};
  job.max_rows = 3;
  engine.begin_frame(1.0f);
  ui::layout_job(engine, job);
  for (auto _ : state) {
    if (!cached) {
      state.PauseTiming();
      job.text = paragraph(++salt);
      state.ResumeTiming();
    }
    benchmark::DoNotOptimize(ui::layout_job(engine, job).galley);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ThreeRowLimitOf10000Characters)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// Rasterising one glyph into the atlas: a new size per iteration makes every glyph new.
void BM_RasteriseGlyph(benchmark::State& state) {
  ui::TextEngine engine;
  const std::string text = state.range(0) ? "語" : "g";
  int step = 0;
  for (auto _ : state) {
    const float size = 10.0f + static_cast<float>(step++ % 2000) / 64.0f;
    benchmark::DoNotOptimize(
        engine.layout(text, ui::FontId{size, "proportional"}, ui::Color32::white(), kNoWrap));
    if (step % 2000 == 0) {
      state.PauseTiming();
      engine.set_fonts(engine.fonts());  // forget the glyphs: the next ones are new again
      state.ResumeTiming();
    }
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RasteriseGlyph)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
