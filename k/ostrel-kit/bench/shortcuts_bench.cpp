// The shortcut table's filtering as one frame of the dialog runs it at most: three
// times (at the start, after a search edit, after a chip), over 300 rows.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "ostrel/dialogs/shortcuts.h"

namespace {

void BM_FilterShortcutsThreeTimes(benchmark::State& state) {
  std::vector<std::string> labels, keys;
  for (int i = 0; i < 300; ++i) {
    labels.push_back("Action number " + std::to_string(i) + " of the editor");
    keys.push_back(i % 2 ? "Cmd+Shift+" + std::to_string(i % 10) : "Ctrl / Cmd+Option+K");
  }
  std::vector<ostrel::ShortcutCategory> table(6);
  for (int c = 0; c < 6; ++c) {
    table[c].title = c % 2 ? "Transport" : "Édition";
    for (int i = 0; i < 50; ++i) table[c].rows.push_back({keys[c * 50 + i], labels[c * 50 + i]});
  }
  std::size_t shown = 0;
  for (auto _ : state) {
    shown = 0;
    for (const char* query : {"  ALT+K ", "number 1", ""})
      for (const auto& c : ostrel::filter_shortcuts(table, query, std::nullopt).categories)
        shown += c.rows.size();
    benchmark::DoNotOptimize(shown);
  }
  state.counters["rows"] = static_cast<double>(shown);
}
BENCHMARK(BM_FilterShortcutsThreeTimes)->Unit(benchmark::kMicrosecond);

}  // namespace
