// Every character of the drum editor's texts, in every language, has a glyph in the
// kit's text families (testing/plugin/glyph_coverage.h), and so do the editor's own
// Chinese lines and the language names of the menu.

#include "testing/plugin/glyph_coverage.h"

#include <gtest/gtest.h>

#include "views/shell/catalog.h"

namespace zephyne {
namespace {

TEST(ZephyneCatalogGlyphs, EveryCharacterHasAGlyphInTheKitFamilies) {
  std::vector<std::string_view> texts =
      plugin_testing::catalog_texts(zephyne_words_english(), zephyne_translated_tables());
  for (std::string_view own :
       {"转写全轨", "重新转写全轨", "✓ ", "  ›", "English", "简体中文", "繁體中文", "日本語",
        "한국어", "Deutsch", "Français", "Español", "Português", "Русский"})
    texts.push_back(own);
  plugin_testing::expect_kit_fonts_cover(texts, 500);
}

}  // namespace
}  // namespace zephyne
