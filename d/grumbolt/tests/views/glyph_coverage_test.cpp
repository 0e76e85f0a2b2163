// Every character of the bass editor's texts, in every language, has a glyph in the
// kit's text families (testing/plugin/glyph_coverage.h).

#include "testing/plugin/glyph_coverage.h"

#include <gtest/gtest.h>

#include "views/shell/catalog.h"

namespace grumbolt {
namespace {

TEST(GrumboltCatalogGlyphs, EveryCharacterHasAGlyphInTheKitFamilies) {
  plugin_testing::expect_kit_fonts_cover(
      plugin_testing::catalog_texts(grumbolt_words_english(), grumbolt_word_translations()), 500);
}

}  // namespace
}  // namespace grumbolt
