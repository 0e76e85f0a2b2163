// Every character of the stem player's texts, in every language, has a glyph in the
// kit's text families (testing/plugin/glyph_coverage.h).

#include "testing/plugin/glyph_coverage.h"

#include <gtest/gtest.h>

#include "i18n/catalog.h"

namespace tamblin {
namespace {

TEST(TamblinCatalog, EveryCharacterHasAGlyphInTheKitFamilies) {
  plugin_testing::expect_kit_fonts_cover(
      plugin_testing::catalog_texts(tamblin_words_english(), tamblin_word_translations()), 500);
}

}  // namespace
}  // namespace tamblin
