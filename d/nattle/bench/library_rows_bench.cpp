// One frame of the preset library's list of fixed-height rows in a 600-point pane:
// with 10 rows and with 100,000 the time per frame should be the same, since only the
// visible rows are drawn.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "ui/harness.h"
#include "ui/ui.h"
#include "views/page/page.h"

namespace {

void BM_LibraryScrollRows(benchmark::State& state) {
  using nattle::views::LibraryRow;
  std::vector<LibraryRow> rows(static_cast<std::size_t>(state.range(0)));
  for (std::size_t i = 0; i < rows.size(); ++i) rows[i] = {1, {}, {}, i};
  const nattle::views::LibraryRowViews views{.header = {},
                                             .preset =
                                                 [](ui::Ui& ui, std::size_t) {
                                                   ui.allocate_space({200.0f, 30.0f});
                                                 },
                                             .other = {}};
  ui::Harness h{{240.0f, 600.0f}};
  for (auto _ : state)
    h.step([&](ui::Ui& ui) {
      benchmark::DoNotOptimize(nattle::views::library_scroll_rows(ui, rows, views));
    });
}
BENCHMARK(BM_LibraryScrollRows)->Arg(10)->Arg(100000)->Unit(benchmark::kMicrosecond);

}  // namespace
