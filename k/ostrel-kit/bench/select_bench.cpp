// One pass of an open select popup with 500 options and a query that matches about a
// tenth of them, with the kit's fonts: the trigger, the search field, filtering by the
// normalised labels, the keyboard cursor, the rows in the scroll area, painted and
// tessellated.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "ostrel/components/select.h"
#include "ostrel/fonts/fonts.h"
#include "ostrel/theme/theme.h"
#include "ui/area.h"
#include "ui/context.h"
#include "ui/text_engine.h"
#include "ui/ui.h"

namespace {

using namespace ostrel;

void BM_PassOfA500OptionSelectWithAQuery(benchmark::State& state) {
  ui::ContextOptions options;
  options.max_passes = 1;
  ui::Context ctx(options);
  ctx.set_text_layouter(std::make_shared<ui::TextEngine>());
  register_fonts(ctx);
  ThemeSettings settings;
  settings.mode = ThemeMode::Dark;
  std::vector<SelectOption> opts;
  for (int i = 0; i < 500; ++i) {
    SelectOption o{std::nullopt, "Preset " + std::to_string(i) + (i % 10 == 3 ? " Warm" : " Cold")};
    if (i % 25 == 0) o.description = "Factory bank " + std::to_string(i / 25);
    o.separator_before = i % 50 == 0 ? 1 : 0;
    opts.push_back(std::move(o));
  }
  std::string query = "warm";
  std::size_t index = 13;
  ui::Id control;
  auto build = [&](ui::Ui& ui) {
    control = Select("presets").query(query).show_index(ui, index, opts).id;
  };
  auto frame = [&] {
    Theme::from_settings(ctx, settings).install(ctx, false);
    ui::RawInput input;
    input.screen_rect = ui::Rect::from_min_size({0, 0}, {1280, 800});
    return ctx.run(std::move(input), build);
  };
  frame();
  ctx.open_popup(ui::popup_id_of(control));
  for (int i = 0; i < 3; ++i) frame();  // measured, glyphs cached
  std::size_t vertices = 0;
  for (auto _ : state) {
    const ui::FrameOutput out = frame();
    vertices = 0;
    for (const auto& p : out.primitives)
      if (const auto* mesh = std::get_if<ui::Mesh>(&p.primitive)) vertices += mesh->vertices.size();
    benchmark::DoNotOptimize(vertices);
  }
  state.counters["vertices"] = static_cast<double>(vertices);
}
BENCHMARK(BM_PassOfA500OptionSelectWithAQuery)->Unit(benchmark::kMicrosecond);

}  // namespace
