/*
 * Checks how a list of indexed entries is packed into runs of consecutive indices, each a start
 * and a length. The result is empty when packing does not pay, so callers must read empty as "use
 * the plain list".
 */
#include "synth/index_runs.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace synth {
namespace {

std::vector<IndexedEntry> entries(std::initializer_list<std::uint64_t> indices) {
  std::vector<IndexedEntry> out;
  for (std::uint64_t i : indices) out.push_back({i, 0xABCD});
  return out;
}

TEST(IndexRuns, KeepsRunsOnlyWhenTheyShrinkTheListFourFold) {
  constexpr std::uint64_t kMax = UINT64_MAX;
  struct Case {
    const char* name;
    std::vector<IndexedEntry> input;
    std::vector<IndexRun> runs;
  };
  // Runs are kept when there are at least four entries per run: 8 entries in 2 runs pass, 7 in 2
  // do not.
  const Case cases[] = {
      {"empty", {}, {}},
      {"one run of eight", entries({0, 1, 2, 3, 4, 5, 6, 7}), {{0, 8}}},
      {"two runs of seven entries", entries({0, 1, 2, 10, 11, 12, 13}), {}},
      {"two runs of eight entries", entries({0, 1, 2, 3, 10, 11, 12, 13}), {{0, 4}, {10, 4}}},
      {"no wrap past the top",
       entries({kMax - 2, kMax - 1, kMax, 0, 1, 2, 3, 4}),
       {{kMax - 2, 3}, {0, 5}}},
      {"repeats start runs", entries({5, 5, 5, 5}), {}},
      {"descending steps start runs", entries({3, 2, 1, 0}), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(compress_index_runs(c.input), c.runs);
  }
}

TEST(IndexRuns, TheTopIndexFollowedByZeroIsTwoRuns) {
  // Adding one to the top index would wrap to 0, yet the run must end there: eight entries give
  // lengths 1 and 7.
  std::vector<IndexedEntry> input = entries({UINT64_MAX, 0});
  for (std::uint64_t i = 1; i < 7; ++i) input.push_back({i, 0});
  const std::vector<IndexRun> runs = compress_index_runs(input);
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[0], (IndexRun{UINT64_MAX, 1}));
  EXPECT_EQ(runs[1], (IndexRun{0, 7}));
}

}  // namespace
}  // namespace synth
