// The translated tables through the spelling checker: every word it does not know is
// fixed or listed in texts/spelling.txt as meant.

#include <gtest/gtest.h>

#include <filesystem>

#include "nattle/components/copy.h"
#include "testing/plugin/translation_checks.h"

namespace nattle::components {
namespace {

TEST(NattleSpelling, EveryUnknownWordIsListedAsMeant) {
  // The catalog holds few texts so far: each language's table is a few hundred bytes.
  plugin_testing::expect_spelling_listed(std::filesystem::path(NATTLE_TEXTS_DIR) / "spelling.txt",
                                         nattle_text_translations(), 300);
}

}  // namespace
}  // namespace nattle::components
