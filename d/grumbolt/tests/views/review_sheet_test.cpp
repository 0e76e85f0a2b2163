// A review sheet is only worth reading while it shows the texts as they are built: every
// sheet in the repository lists each key of its table once, in order, with the English
// and the translated text exactly as the catalog holds them.

#include <gtest/gtest.h>

#include <filesystem>

#include "testing/plugin/translation_checks.h"
#include "views/shell/catalog.h"

namespace grumbolt {
namespace {

TEST(GrumboltReviewSheets, ShowTheTextsAsTheyAreBuilt) {
  plugin_testing::expect_review_sheets_match(std::filesystem::path(GRUMBOLT_TEXTS_DIR) / "review",
                                             grumbolt_words_english(),
                                             grumbolt_word_translations());
}

}  // namespace
}  // namespace grumbolt
