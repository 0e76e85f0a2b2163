// A review sheet is only worth reading while it shows the texts as they are built: every
// sheet in the repository lists each key of its table once, in order, with the English
// and the translated text exactly as the catalog holds them.

#include <gtest/gtest.h>

#include <filesystem>

#include "testing/plugin/translation_checks.h"
#include "views/workspace/catalog.h"

namespace dovrel {
namespace {

TEST(DovrelReviewSheets, ShowTheTextsAsTheyAreBuilt) {
  plugin_testing::expect_review_sheets_match(std::filesystem::path(DOVREL_TEXTS_DIR) / "review",
                                             dovrel_words_english(), dovrel_word_translations());
}

}  // namespace
}  // namespace dovrel
