#pragma once
// Every character of a catalog's texts, in every language, has a glyph in each of the
// kit's text families (proportional, button, emphasis): a missing one would show as an
// empty box in one language only.

#include <cstddef>
#include <string_view>
#include <vector>

namespace plugin_testing {

// Fails the current test for each character of `texts` (UTF-8) that a kit family
// lacks, naming the family, the code point and a text that holds it; spaces have no
// ink and are skipped. `at_least` distinct characters are expected (the CJK texts
// among them), so that an empty or English-only catalog cannot pass. [ui thread]
void expect_kit_fonts_cover(const std::vector<std::string_view>& texts, std::size_t at_least);

// The texts of a catalog: its English entries and those of every translated table
// (entries with a `text`, tables with `entries`).
template <class English, class Tables>
std::vector<std::string_view> catalog_texts(const English& english, const Tables& tables) {
  std::vector<std::string_view> texts;
  for (const auto& entry : english) texts.push_back(entry.text);
  for (const auto& table : tables)
    for (const auto& entry : table.entries) texts.push_back(entry.text);
  return texts;
}

}  // namespace plugin_testing
