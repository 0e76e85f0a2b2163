// The drum editor's catalog: one key order in every table with no empty text, the
// lookup rule, the counted selection texts, and the translations through the spelling
// checker (every word it does not know is listed in texts/spelling.txt as meant), and
// the review sheets beside the translations.

#include "views/shell/catalog.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "ostrel/i18n/catalog_check.h"
#include "testing/plugin/translation_checks.h"

namespace zephyne {
namespace {

using base::Language;

TEST(ZephyneCatalog, TablesHoldTheSameKeysAndNoEmptyText) {
  const auto english = zephyne_words_english();
  EXPECT_EQ(english.size(), kZephyneWordCount);
  std::set<std::string_view> keys;
  for (const auto& e : english) EXPECT_TRUE(keys.insert(e.key).second) << e.key;
  const auto tables = zephyne_translated_tables();
  EXPECT_EQ(ostrel::catalog_table_faults(english, tables), std::vector<std::string>{});
  ASSERT_EQ(tables.size(), 9u);
  for (std::size_t t = 0; t < tables.size(); ++t) {
    EXPECT_EQ(tables[t].language.index(), t + 1);
    ASSERT_EQ(tables[t].entries.size(), kZephyneWordCount) << tables[t].language.code();
    for (std::size_t i = 0; i < kZephyneWordCount; ++i)
      EXPECT_EQ(tables[t].entries[i].key, english[i].key) << tables[t].language.code();
  }
}

TEST(ZephyneCatalog, LookupUsesTheLanguagesTableThenEnglishThenTheKey) {
  struct Case {
    Language language;
    std::string_view key;
    std::string_view text;
  };
  const Case cases[] = {
      {Language::English, "menu.file", "File"},
      {Language::ChineseSimplified, "menu.file", "文件"},
      {Language::ChineseTraditional, "menu.file", "檔案"},
      {Language::German, "menu.file", "Datei"},
      {Language::Portuguese, "tb.export_pdf", "PDF"},
      {Language::Portuguese, "tb.export_midi", "MIDI"},
      {Language::Russian, "start.title", "Zephyne"},
      {Language::Japanese, "settings.ai_label", "HTDemucs FT Drums"},
      {Language::English, "menu.reset_zoom", "Reset Zoom (100%)"},
      {Language::English, "no.such_key", "no.such_key"},
      {Language::French, "no.such_key", "no.such_key"},
  };
  for (const Case& c : cases) EXPECT_EQ(zephyne_text(c.language, c.key), c.text) << c.key;
}

TEST(ZephyneCatalog, AKeyMissingFromATranslationFallsBackToEnglish) {
  constexpr ostrel::CatalogEntry english[] = {{"a.one", "One"}, {"a.two", "Two"}};
  constexpr ostrel::CatalogEntry german[] = {{"a.one", "Eins"}};
  const ostrel::CatalogTranslation tables[] = {{german, Language::German}};
  const ostrel::Catalog catalog{english, tables, Language::German};
  EXPECT_EQ(catalog.text("a.one"), "Eins");
  EXPECT_EQ(catalog.text("a.two"), "Two");
  EXPECT_EQ(catalog.text("a.three"), "a.three");
}

TEST(ZephyneCatalog, SelectionTextsCountByTheirOwnKeys) {
  EXPECT_EQ(selected_hits_text(Language::English, 1), "1 hit selected");
  EXPECT_EQ(selected_hits_text(Language::English, 3), "3 hits selected");
  EXPECT_EQ(selected_hits_text(Language::ChineseSimplified, 3), "已选择 3 个击打");
  EXPECT_EQ(selected_hits_text(Language::Russian, 12), "Выбрано ударов: 12");
}

TEST(ZephyneCatalog, EveryUnknownWordIsListedAsMeant) {
  plugin_testing::expect_spelling_listed(std::filesystem::path(ZEPHYNE_TEXTS_DIR) / "spelling.txt",
                                         zephyne_translated_tables());
}

// A review sheet is only worth reading while it shows the texts as they are built: one
// sheet per language, each key once and in order, the English and the translated text
// exactly as the catalog holds them, and every back-translation written.
TEST(ZephyneCatalog, ReviewSheetsShowTheTextsAsTheyAreBuilt) {
  plugin_testing::expect_review_sheets_match(std::filesystem::path(ZEPHYNE_TEXTS_DIR) / "review",
                                             zephyne_words_english(), zephyne_translated_tables(),
                                             {.every_language = true, .back_translations = true});
}

}  // namespace
}  // namespace zephyne
