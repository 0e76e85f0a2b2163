// The shared table check finds each kind of drift between a translation and English.

#include "ostrel/i18n/catalog_check.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace ostrel {
namespace {

constexpr CatalogEntry kEnglish[] = {{"a.count", "{count} items"}, {"a.name", "Hello {name}"}};
constexpr CatalogEntry kGood[] = {{"a.count", "Anzahl: {count}"}, {"a.name", "Hallo {name}"}};

// Nine tables in Language order, each `good` except the one at `broken_index`.
std::vector<CatalogTranslation> tables(std::span<const CatalogEntry> broken,
                                       std::size_t broken_index) {
  // The result holds spans that own nothing, so the entry arrays must outlive it. The ones passed
  // in here are all static or at namespace scope.
  std::vector<CatalogTranslation> out;
  // Counting starts at 1 because byte 0 is English, the reference and not a translation. Table
  // index and language byte therefore differ by one: broken_index 4 replaces the table of language
  // 5, which the expected messages call de.
  for (std::size_t i = 1; i < Language::kCount; ++i)
    out.push_back({i - 1 == broken_index ? broken : std::span<const CatalogEntry>(kGood),
                   *Language::from_byte(static_cast<std::uint8_t>(i))});
  return out;
}

TEST(CatalogCheck, SoundTablesHaveNoFaults) {
  EXPECT_TRUE(catalog_table_faults(kEnglish, tables(kGood, 0)).empty());
}

TEST(CatalogCheck, FindsEveryKindOfDrift) {
  static constexpr CatalogEntry kRenamed[] = {{"a.count", "{anzahl} Stück"},
                                              {"a.name", "Hallo {name}"}};
  static constexpr CatalogEntry kDropped[] = {{"a.count", "Stück"}, {"a.name", "Hallo {name}"}};
  // Rows are compared by position, so holding the right keys is not enough. Here row 0 has
  // "a.name" where English has "a.count".
  static constexpr CatalogEntry kMoved[] = {{"a.name", "Hallo {name}"},
                                            {"a.count", "{count} Stück"}};
  static constexpr CatalogEntry kShort[] = {{"a.count", "{count} Stück"}};
  // This text lacks the placeholder as well, yet the empty text is what must be reported first.
  static constexpr CatalogEntry kEmpty[] = {{"a.count", ""}, {"a.name", "Hallo {name}"}};
  struct Case {
    std::span<const CatalogEntry> table;
    std::string fault;
  } cases[] = {
      {kRenamed, "placeholders of de \"a.count\" differ from English: \"{anzahl} Stück\""},
      {kDropped, "placeholders of de \"a.count\" differ from English: \"Stück\""},
      {kMoved, "de \"a.name\" at row 0 where English has \"a.count\""},
      {kShort, "de has 1 entries, English 2"},
      {kEmpty, "empty text de \"a.count\""},
  };
  for (const Case& c : cases) {
    const auto faults = catalog_table_faults(kEnglish, tables(c.table, 4));
    // The assertion has to come before front(), which is undefined on an empty vector. Only the
    // first fault is compared, so a table may give rise to more than one.
    ASSERT_FALSE(faults.empty()) << c.fault;
    EXPECT_EQ(faults.front(), c.fault);
  }
  // A moved placeholder is no fault.
  static constexpr CatalogEntry kReordered[] = {{"a.count", "Stück: {count}"},
                                                {"a.name", "{name}, hallo"}};
  EXPECT_TRUE(catalog_table_faults(kEnglish, tables(kReordered, 4)).empty());
}

TEST(CatalogCheck, FindsEnglishFaultsAndMisorderedTables) {
  static constexpr CatalogEntry kTwice[] = {{"a.count", "{count} items"}, {"a.count", ""}};
  // The second row repeats a key and is empty, and each problem gets its own message. Faults in
  // English come first, then the missing translations, so passing no tables does not hide them.
  const auto english = catalog_table_faults(kTwice, {});
  EXPECT_EQ(english,
            (std::vector<std::string>{"duplicate key en \"a.count\"", "empty text en \"a.count\"",
                                      "expected 9 translated tables, found 0"}));
  auto swapped = tables(kGood, 0);
  // Both tables hold the same entries, so the swap changes nothing but the languages. Each of the
  // two is then out of place, which accounts for exactly two faults.
  std::swap(swapped[0], swapped[1]);
  const auto faults = catalog_table_faults(kEnglish, swapped);
  ASSERT_EQ(faults.size(), 2u);
  EXPECT_EQ(faults[0], "table 0 is zh-Hant, out of Language order");
}

}  // namespace
}  // namespace ostrel
