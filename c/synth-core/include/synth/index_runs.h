#pragma once
// Lists keyed by a 64-bit index are often long stretches of consecutive indices; this
// decides whether such a list is worth keeping as runs instead.

#include <cstdint>
#include <span>
#include <vector>

namespace synth {

// start, start + 1, ..., start + length - 1.
struct IndexRun {
  std::uint64_t start = 0;
  std::uint64_t length = 0;
  friend bool operator==(const IndexRun&, const IndexRun&) = default;
};

// An entry of an indexed list: only the leading index is read.
struct IndexedEntry {
  std::uint64_t index = 0;
  std::uint64_t payload = 0;
};

// The runs of ascending consecutive indices, kept only when they shrink the list at
// least four-fold (4 x runs <= entries); empty otherwise, which tells the caller to
// keep the plain list. A repeated index, a descending step or a gap starts a new run;
// runs never wrap past 2^64 - 1. Allocates. [any thread]
std::vector<IndexRun> compress_index_runs(std::span<const IndexedEntry> entries);

}  // namespace synth
