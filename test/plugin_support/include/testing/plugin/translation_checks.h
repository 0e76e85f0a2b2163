#pragma once
// Checks of a product's translated catalog against the files beside its sources: the
// review sheets (one markdown table per language) must show the texts as built, and
// every word the spelling checker does not know must be listed as meant.

#include <filesystem>
#include <span>

#include "ostrel/i18n/catalog.h"

namespace plugin_testing {

// What a product's sheets must hold beyond the texts as built.
struct ReviewSheetRules {
  bool every_language = false;     // one sheet per table
  bool back_translations = false;  // every row's back-translation written
};

// Every sheet `<code>.md` in `review_dir` lists each key of its language's table once,
// in order ("| `key` | English | text | back-translation | remark |", bars inside a
// cell written "\|"), with the English and the translated text exactly as built; at
// least one sheet exists and every sheet names a table.
void expect_review_sheets_match(const std::filesystem::path& review_dir,
                                std::span<const ostrel::CatalogEntry> english,
                                std::span<const ostrel::CatalogTranslation> tables,
                                ReviewSheetRules rules = {});

// Runs `hunspell -l` over the de, fr, es, pt and ru tables (placeholders "{…}" removed)
// and fails for each reported word that `spelling_list` does not list for the
// language or under "all" ("code: word word …" lines, "#" comments).
// `least_text_bytes`: each checked table's texts are at least this long (a table that
// lost its texts would pass the checker).
void expect_spelling_listed(const std::filesystem::path& spelling_list,
                            std::span<const ostrel::CatalogTranslation> tables,
                            std::size_t least_text_bytes = 1000);

}  // namespace plugin_testing
