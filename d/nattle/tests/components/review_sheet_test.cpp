// A review sheet is only worth reading while it shows the texts as they are built: every
// sheet lists each key of its table once, in order, with the English and the translated
// text exactly as the catalog holds them, and its back-translation.

#include <gtest/gtest.h>

#include <filesystem>

#include "nattle/components/copy.h"
#include "testing/plugin/translation_checks.h"

namespace nattle::components {
namespace {

TEST(NattleReviewSheets, ShowTheTextsAsTheyAreBuilt) {
  plugin_testing::expect_review_sheets_match(
      std::filesystem::path(NATTLE_TEXTS_DIR) / "review", nattle_texts_english(),
      nattle_text_translations(), {.every_language = true, .back_translations = true});
}

}  // namespace
}  // namespace nattle::components
