/*
 * Exercises two kinds of helper: arithmetic that adds up bytes and allocation counts as
 * StorageSize pairs, and copies of lists and text. The arithmetic reports overflow as an error
 * value instead of wrapping. List copies hand back the first error of the per-element function,
 * while text that is not UTF-8 ends the process.
 */
#include "dsp/memory/storage_copy.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace dsp {
namespace {

struct Record {
  std::vector<std::uint64_t> inner;
};

// The inner lists hold 0 + 2 + 5 = 7 elements of 8 bytes, hence the 56. The count of 3 is the
// outer list plus two inner ones; the empty inner list adds nothing.
TEST(StorageCopy, NestedListsCountTheirOuterAndNonEmptyInnerLists) {
  const std::vector<Record> records = {{{}}, {{1, 2}}, {{1, 2, 3, 4, 5}}};
  const auto size = nested_list_size<Record>(records, sizeof(Record), 8,
                                             [](const Record& r) { return r.inner.size(); });
  ASSERT_TRUE(size);
  EXPECT_EQ(*size, (StorageSize{3 * sizeof(Record) + 56, 3}));
  EXPECT_EQ(*list_size(0, 8), (StorageSize{0, 0}));
  EXPECT_EQ(text_size(""), (StorageSize{0, 0}));
  EXPECT_EQ(text_size("abc"), (StorageSize{3, 1}));
  EXPECT_EQ(*add_optional({5, 1}, std::nullopt), (StorageSize{5, 1}));
  EXPECT_EQ(*add_optional({5, 1}, StorageSize{3, 1}), (StorageSize{8, 2}));
}

TEST(StorageCopy, OverflowIsCapacityOverflow) {
  // UINT64_MAX / 2 + 1 is 2^63, so doubling it gives 2^64, one more than the type can hold.
  EXPECT_EQ(list_size(UINT64_MAX / 2 + 1, 2).error(), StorageLayoutError::CapacityOverflow);
  EXPECT_EQ(add_sizes({UINT64_MAX, 0}, {1, 0}).error(), StorageLayoutError::CapacityOverflow);
  EXPECT_EQ(add_sizes({0, UINT64_MAX}, {0, 1}).error(), StorageLayoutError::CapacityOverflow);
  // One record of UINT64_MAX bytes still fits; it is the 8 inner bytes added on top that overflow.
  const std::vector<Record> one = {{{1}}};
  const auto huge =
      nested_list_size<Record>(one, UINT64_MAX, 8, [](const Record& r) { return r.inner.size(); });
  EXPECT_EQ(huge.error(), StorageLayoutError::CapacityOverflow);
}

TEST(StorageCopy, ListsAreExactAndTheFirstFailureStopsTheCopy) {
  const std::vector<int> source = {1, 2, 3};
  const auto doubled =
      copy_list<long>(std::span<const int>(source),
                      [](int v) -> std::expected<long, std::uint8_t> { return 2L * v; });
  ASSERT_TRUE(doubled);
  EXPECT_EQ(*doubled, (std::vector<long>{2, 4, 6}));
  EXPECT_EQ(doubled->capacity(), 3u);
  // Counts calls: 1 succeeds, 2 fails, and 3 must never be visited, so the total is 2.
  int seen = 0;
  const auto failed = copy_list<long>(std::span<const int>(source),
                                      [&](int v) -> std::expected<long, std::uint8_t> {
                                        ++seen;
                                        if (v == 2) return std::unexpected(std::uint8_t{7});
                                        return v;
                                      });
  EXPECT_EQ(failed.error(), 7);
  EXPECT_EQ(seen, 2);
  const std::vector<int> none;
  const auto empty = copy_list<long>(std::span<const int>(none),
                                     [](int v) -> std::expected<long, std::uint8_t> { return v; });
  EXPECT_EQ(empty->capacity(), 0u);
}

TEST(StorageCopyDeathTest, TextsStayUtf8) {
  // Three bytes but two characters, so a multi-byte sequence must survive whole. The byte 0xff
  // below can occur nowhere in UTF-8.
  EXPECT_EQ(copy_text("h\xc3\xa9"), "h\xc3\xa9");
  EXPECT_TRUE(copy_text("").empty());
  EXPECT_DEATH(copy_text("\xff"), "copying a borrowed str preserves UTF-8");
}

}  // namespace
}  // namespace dsp
