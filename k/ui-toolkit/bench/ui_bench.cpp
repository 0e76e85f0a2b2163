#include <benchmark/benchmark.h>

#include "../tests/support/fixed_font.h"
#include "ui/harness.h"
#include "ui/memory.h"
#include "ui/tessellator.h"
#include "ui/widgets.h"

namespace {

// One frame (one pass) of 1,000 buttons in 50 rows of 20, tessellated.
void BM_FrameOf1000Widgets(benchmark::State& state) {
  ui::Harness h({2000.0f, 1500.0f});
  h.ctx().set_text_layouter(ui::test::make_fixed_font());
  auto build = [](ui::Ui& ui) {
    for (int row = 0; row < 50; ++row)
      ui.horizontal([](ui::Ui& r) {
        for (int i = 0; i < 20; ++i) ui::button(r, "btn");
      });
  };
  h.move_to({100, 100});
  h.step(build);
  for (auto _ : state) {
    const auto& out = h.step(build);
    benchmark::DoNotOptimize(out.primitives.data());
  }
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_FrameOf1000Widgets)->Unit(benchmark::kMicrosecond);

void BM_Tessellate10000RoundedRects(benchmark::State& state) {
  std::vector<ui::ClippedShape> shapes;
  const ui::Rect clip{{0, 0}, {4000, 4000}};
  for (int i = 0; i < 10000; ++i) {
    const float x = static_cast<float>(i % 100) * 40.0f, y = static_cast<float>(i / 100) * 40.0f;
    shapes.push_back({clip,
                      ui::RectShape{{{x, y}, {x + 30, y + 20}},
                                    ui::CornerRadius::same(6),
                                    ui::Color32::from_rgb(60, 60, 60),
                                    ui::Stroke{1, ui::Color32::white()},
                                    ui::StrokeKind::inside},
                      1.0f});
  }
  std::size_t vertices = 0;
  for (auto _ : state) {
    auto prims = ui::tessellate_shapes(shapes, 1.0f);
    vertices = 0;
    for (auto& p : prims) vertices += std::get<ui::Mesh>(p.primitive).vertices.size();
    benchmark::DoNotOptimize(prims.data());
  }
  state.counters["vertices/s"] = benchmark::Counter(
      static_cast<double>(vertices) * state.iterations(), benchmark::Counter::kIsRate);
  state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_Tessellate10000RoundedRects)->Unit(benchmark::kMillisecond);

struct Record {
  double start;
  float value;
  std::uint64_t pass;
};

void BM_MemoryReadWrite(benchmark::State& state) {
  ui::Memory m;
  std::vector<ui::Id> ids;
  for (int i = 0; i < 1000; ++i)
    ids.push_back(ui::Id::from("widget").with("state", static_cast<std::uint64_t>(i)));
  for (auto id : ids) m.write<Record>(id, Record{0.0, 1.0f, 0});
  std::size_t i = 0;
  for (auto _ : state) {
    const ui::Id id = ids[i++ % ids.size()];
    Record r = m.read_or<Record>(id, Record{});
    r.pass += 1;
    m.write<Record>(id, r);
    benchmark::DoNotOptimize(r);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MemoryReadWrite);

}  // namespace
