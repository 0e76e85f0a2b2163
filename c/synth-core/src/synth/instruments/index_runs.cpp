/*
 * Packs entries whose indices follow one another into start and length runs.
 */
#include "synth/index_runs.h"

namespace synth {

std::vector<IndexRun> compress_index_runs(std::span<const IndexedEntry> entries) {
  std::vector<IndexRun> runs;
  for (const IndexedEntry& e : entries) {
    if (!runs.empty()) {
      IndexRun& last = runs.back();
      std::uint64_t next = 0;
      if (!__builtin_add_overflow(last.start, last.length, &next) && next == e.index) {
        ++last.length;
        continue;
      }
    }
    runs.push_back({e.index, 1});
  }
  // Runs must average at least four entries: 3 runs for 10 entries (12 > 10) return empty.
  if (4 * runs.size() > entries.size()) return {};
  runs.shrink_to_fit();
  return runs;
}

}  // namespace synth
