// Every character of the editor's texts, in every language, has a glyph in the kit's
// text families (testing/plugin/glyph_coverage.h).

#include "testing/plugin/glyph_coverage.h"

#include <gtest/gtest.h>

#include "views/shell/editor_catalog.h"

namespace ludmark::editor {
namespace {

TEST(EditorCatalogGlyphs, EveryCharacterHasAGlyphInTheKitFamilies) {
  plugin_testing::expect_kit_fonts_cover(
      plugin_testing::catalog_texts(editor_texts_english(), editor_text_translations()), 500);
}

}  // namespace
}  // namespace ludmark::editor
