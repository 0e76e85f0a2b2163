// Every character of the workspace's texts, in every language, has a glyph in the
// kit's text families (testing/plugin/glyph_coverage.h).

#include "testing/plugin/glyph_coverage.h"

#include <gtest/gtest.h>

#include "views/workspace/catalog.h"

namespace dovrel {
namespace {

TEST(DovrelCatalogGlyphs, EveryCharacterHasAGlyphInTheKitFamilies) {
  plugin_testing::expect_kit_fonts_cover(
      plugin_testing::catalog_texts(dovrel_words_english(), dovrel_word_translations()), 500);
}

}  // namespace
}  // namespace dovrel
