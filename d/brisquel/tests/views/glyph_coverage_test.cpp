// Every character of the melody editor's texts, in every language, has a glyph in the
// kit's text families (testing/plugin/glyph_coverage.h).

#include "testing/plugin/glyph_coverage.h"

#include <gtest/gtest.h>

#include "views/catalog.h"

namespace brisquel {
namespace {

TEST(BrisquelCatalog, EveryCharacterHasAGlyphInTheKitFamilies) {
  plugin_testing::expect_kit_fonts_cover(
      plugin_testing::catalog_texts(brisquel_words_english(), brisquel_word_translations()), 500);
}

}  // namespace
}  // namespace brisquel
