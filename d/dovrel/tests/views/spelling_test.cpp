// The translated tables through the spelling checker: every word it does not know is
// fixed or listed in texts/spelling.txt as meant.

#include <gtest/gtest.h>

#include <filesystem>

#include "testing/plugin/translation_checks.h"
#include "views/workspace/catalog.h"

namespace dovrel {
namespace {

TEST(TranslationSpelling, EveryUnknownWordIsListedAsMeant) {
  plugin_testing::expect_spelling_listed(std::filesystem::path(DOVREL_TEXTS_DIR) / "spelling.txt",
                                         dovrel_word_translations());
}

}  // namespace
}  // namespace dovrel
