/*
 * Compares the translated catalog tables with the English one and returns a readable line for each
 * fault found. English is checked first for duplicate keys and empty texts, then each translated
 * table is compared with it row by row. An empty result means that no check failed.
 */
#include "ostrel/i18n/catalog_check.h"

#include <algorithm>
#include <set>
#include <string_view>

#include "ostrel/i18n/catalog_format.h"

namespace ostrel {

namespace {

// Sorted because translations may reorder words: "{a} of {b}" and "{b}: {a}" match. Repeats are
// kept, so using "{a}" twice where English has it once is a difference.
std::vector<std::string_view> placeholder_names(std::string_view text) {
  std::vector<std::string_view> names;
  for (const TemplatePiece& p : parse_template(text))
    if (p.kind == TemplatePiece::Kind::Placeholder) names.push_back(p.name);
  std::sort(names.begin(), names.end());
  return names;
}

std::string where(Language language, std::string_view key) {
  return std::string(language.code()) + " \"" + std::string(key) + "\"";
}

}  // namespace

std::vector<std::string> catalog_table_faults(std::span<const CatalogEntry> english,
                                              std::span<const CatalogTranslation> translations) {
  std::vector<std::string> faults;
  std::set<std::string_view> keys;
  for (const CatalogEntry& e : english) {
    if (!keys.insert(e.key).second)
      faults.push_back("duplicate key " + where(Language::English, e.key));
    if (e.text.empty()) faults.push_back("empty text " + where(Language::English, e.key));
  }
  // A wrong count is only noted; the tables that are there are still checked.
  if (translations.size() != Language::kCount - 1)
    faults.push_back("expected " + std::to_string(Language::kCount - 1) +
                     " translated tables, found " + std::to_string(translations.size()));
  for (std::size_t t = 0; t < translations.size(); ++t) {
    const CatalogTranslation& table = translations[t];
    const Language language = table.language;
    // English has index 0 and no table here, so table 0 must be the language with index 1.
    if (language.index() != t + 1)
      faults.push_back("table " + std::to_string(t) + " is " + std::string(language.code()) +
                       ", out of Language order");
    if (table.entries.size() != english.size())
      faults.push_back(std::string(language.code()) + " has " +
                       std::to_string(table.entries.size()) + " entries, English " +
                       std::to_string(english.size()));
    // The shorter length keeps both row accesses in range after a size mismatch.
    const std::size_t n = std::min(table.entries.size(), english.size());
    for (std::size_t i = 0; i < n; ++i) {
      const CatalogEntry& entry = table.entries[i];
      // This also catches duplicate or unknown keys in a translation, which have no check of their
      // own.
      if (entry.key != english[i].key) {
        faults.push_back(where(language, entry.key) + " at row " + std::to_string(i) +
                         " where English has \"" + std::string(english[i].key) + "\"");
        break;  // every later row would repeat the same shift
      }
      if (entry.text.empty()) faults.push_back("empty text " + where(language, entry.key));
      if (placeholder_names(entry.text) != placeholder_names(english[i].text))
        faults.push_back("placeholders of " + where(language, entry.key) +
                         " differ from English: \"" + std::string(entry.text) + "\"");
    }
  }
  return faults;
}

}  // namespace ostrel
