/*
 * Measures the cost of whole interface frames, of turning shapes into triangles, and of the keyed
 * state store. The frame benchmarks drive a Harness with a build function and run one step before
 * the timed loop, so first-frame work stays out of the figures. The tessellation benchmarks work
 * on shape lists directly, without a Ui. DoNotOptimize keeps the compiler from discarding results
 * that nothing else reads, and the item counts turn the times into rates per widget, shape or
 * access.
 */
#include <benchmark/benchmark.h>

#include "../tests/support/fixed_font.h"
#include "ui/harness.h"
#include "ui/memory.h"
#include "ui/shapes.h"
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
  // Puts the pointer inside the window, so the frames are built with a pointer present.
  h.move_to({100, 100});
  h.step(build);
  for (auto _ : state) {
    const auto& out = h.step(build);
    benchmark::DoNotOptimize(out.primitives.data());
  }
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_FrameOf1000Widgets)->Unit(benchmark::kMicrosecond);

// The rectangles stand on a 100 by 100 grid with a pitch of 40 points. At 30 x 20 they never
// overlap, and the last one ends at (3990, 3980), inside the clip.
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
    // Reset per iteration, so after the loop it holds the count of one pass, which the counter
    // below multiplies by the iterations.
    vertices = 0;
    for (auto& p : prims) vertices += std::get<ui::Mesh>(p.primitive).vertices.size();
    benchmark::DoNotOptimize(prims.data());
  }
  state.counters["vertices/s"] = benchmark::Counter(
      static_cast<double>(vertices) * state.iterations(), benchmark::Counter::kIsRate);
  state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_Tessellate10000RoundedRects)->Unit(benchmark::kMillisecond);

// 10,000 dashes (dash 10, gap 5) along a zigzag of 1,000 segments 150 points long, cut
// and tessellated as a frame that draws them does it.
void BM_Tessellate10000Dashes(benchmark::State& state) {
  std::vector<ui::Vec2> zigzag;
  // A segment goes 120 across and 90 up or down, which makes it 150 long. That is ten periods of
  // 15 points, so 1,000 segments give about 10,000 dashes; the 1,001 points are needed for 1,000
  // segments.
  for (int i = 0; i <= 1000; ++i)
    zigzag.push_back({static_cast<float>(i) * 120.0f, i % 2 ? 90.0f : 0.0f});
  const ui::Rect clip = ui::Rect::everything();
  std::size_t dashes = 0;
  for (auto _ : state) {
    // Built inside the loop so that cutting the dashes is timed along with the tessellation.
    std::vector<ui::ClippedShape> shapes;
    for (ui::Shape& s : ui::dashed_line(zigzag, ui::Stroke{1.5f, ui::Color32::white()}, 10, 5))
      shapes.push_back({clip, std::move(s), 1.0f});
    dashes = shapes.size();
    auto prims = ui::tessellate_shapes(shapes, 1.0f);
    benchmark::DoNotOptimize(prims.data());
  }
  state.counters["dashes"] = static_cast<double>(dashes);
  // Uses the number of dashes really cut, not the nominal 10,000.
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(dashes));
}
BENCHMARK(BM_Tessellate10000Dashes)->Unit(benchmark::kMillisecond);

// One pass laying out 1,000 chips of 70 x 20 points in a wrapping row 1,000 points wide.
void BM_WrappingRowOf1000Chips(benchmark::State& state) {
  // At most 14 chips of 70 points fit in a row, so there are at least 72 rows, or 1,440 points of
  // height before any spacing.
  ui::Harness h({1000.0f, 4000.0f});
  auto build = [](ui::Ui& ui) {
    ui.horizontal_wrapped([](ui::Ui& row) {
      for (int i = 0; i < 1000; ++i) row.allocate_response({70.0f, 20.0f}, ui::Sense::click_only());
    });
  };
  h.step(build);
  for (auto _ : state) {
    const auto& out = h.step(build);
    benchmark::DoNotOptimize(out.passes);
  }
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_WrappingRowOf1000Chips)->Unit(benchmark::kMicrosecond);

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
  // Every id gets a value before the timing starts, so the loop updates existing entries instead
  // of adding new ones.
  for (auto id : ids) m.write<Record>(id, Record{0.0, 1.0f, 0});
  std::size_t i = 0;
  for (auto _ : state) {
    const ui::Id id = ids[i++ % ids.size()];
    Record r = m.read_or<Record>(id, Record{});
    // Changes the record, so the write stores a new value and not the one just read.
    r.pass += 1;
    m.write<Record>(id, r);
    benchmark::DoNotOptimize(r);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MemoryReadWrite);

}  // namespace
