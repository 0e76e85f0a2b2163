// The studio look: generating the seven surface images (what the first paint of each
// kind costs a new context), and fitting 1,000 captions into their boxes in one pass
// with the real display typefaces (layouts cached after the first iteration, as in
// every later frame of an editor).

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "ostrel/studio/analysis/display_fonts.h"
#include "ostrel/studio/analysis/fitted_text.h"
#include "ostrel/studio/instrument/texture.h"
#include "ui/context.h"
#include "ui/text_engine.h"
#include "ui/ui.h"

namespace {

using namespace ostrel::studio;

void BM_GenerateSevenSurfaceImages(benchmark::State& state) {
  for (auto _ : state) {
    for (SurfaceKind k = 0; k < kSurfaceKinds; ++k) {
      const ui::ColorImage image = generate_surface_image(k);
      benchmark::DoNotOptimize(image.pixels.data());
    }
  }
}
BENCHMARK(BM_GenerateSevenSurfaceImages)->Unit(benchmark::kMicrosecond);

void BM_FitThousandCaptions(benchmark::State& state) {
  ui::Context ctx;
  ctx.set_text_layouter(std::make_shared<ui::TextEngine>());
  register_display_fonts(ctx);
  const char* words[] = {"Threshold", "Attack and release", "Make-up gain", "Ratio", "Knee",
                         "Sidechain high-pass filter", "Mix", "Output", "Drive", "Tone"};
  const char* families[] = {"barlow", "serif", "script", "digital"};
  std::vector<std::string> captions;
  for (int i = 0; i < 1000; ++i) captions.push_back(std::string(words[i % 10]) + " " + std::to_string(i));
  ui::RawInput in;
  in.screen_rect = ui::Rect{{0, 0}, {1200, 800}};
  for (auto _ : state) {
    const ui::FrameOutput out = ctx.run(in, [&](ui::Ui& ui) {
      for (int i = 0; i < 1000; ++i) {
        const float x = static_cast<float>(i % 20) * 60.0f, y = static_cast<float>(i / 20) * 16.0f;
        const ui::FontId font{18.0f, families[i % 4]};
        fit_text_in_rect(ui.painter(), {{x, y}, {x + 56.0f, y + 14.0f + static_cast<float>(i % 3) * 8.0f}},
                         captions[i], font, ui::Color32::white());
      }
    });
    benchmark::DoNotOptimize(out.primitives.size());
  }
}
BENCHMARK(BM_FitThousandCaptions)->Unit(benchmark::kMillisecond);

}  // namespace
