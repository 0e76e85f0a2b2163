// The workspace catalog: one key order and one placeholder set in every table, the
// lookup rule, and the rows every language must read exactly as written.

#include "views/workspace/catalog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ostrel/i18n/catalog_check.h"
#include "ostrel/i18n/catalog_format.h"
#include "views/workspace/translation_tables.h"

namespace dovrel {
namespace {

using ostrel::Language;

TEST(DovrelCatalog, TablesHoldTheEnglishKeysAndPlaceholders) {
  EXPECT_EQ(dovrel_words_english().size(), kDovrelWordCount);
  EXPECT_EQ(ostrel::catalog_table_faults(dovrel_words_english(), dovrel_word_translations()),
            std::vector<std::string>{"expected 9 translated tables, found 0"});
  for (const auto& table : dovrel_word_translations())
    EXPECT_EQ(table.entries.size(), kDovrelWordCount) << table.language.code();
}

TEST(DovrelCatalog, EnglishTableKeepsItsAreaOrder) {
  // The first and last key of every area, in table order: a moved row shows here.
  const std::string_view ends[] = {"action.apply",  "action.undo",         "analysis.apply_split",
                                   "keyboard.hint", "keyboard.left_hand"};
  const auto english = dovrel_words_english();
  EXPECT_EQ(english.front().key, ends[0]);
  EXPECT_EQ(english[7].key, ends[1]);
  EXPECT_EQ(english[8].key, ends[2]);
  EXPECT_EQ(english.back().key, ends[3]);
  EXPECT_EQ(english[english.size() - 3].key, ends[4]);
}

TEST(DovrelCatalog, LookupFallsBackToTheKeyAndFillsTemplates) {
  struct Case {
    Language language;
    std::string_view key;
    std::string_view text;
  };
  const Case cases[] = {
      {Language::English, "status.ready", "Ready"},
      {Language::English, "file.export_pdf", "Export PDF\u2026"},
      {Language::English, "no.such_key", "no.such_key"},
      {Language::German, "no.such_key", "no.such_key"},
  };
  for (const Case& c : cases) EXPECT_EQ(dovrel_text(c.language, c.key), c.text) << c.key;

  const ostrel::Catalog en = dovrel_catalog(Language::English);
  EXPECT_EQ(en.format("count.notes", {{"notes", "12"}}), "12 notes");
  EXPECT_EQ(en.format("count.chords", {{"chords", "1"}}), "1 chords");
  EXPECT_EQ(en.format("key.minor", {{"pitch", "E\u266D"}}), "E\u266D minor");
  EXPECT_EQ(en.format("keyboard.hint", {{"split", "C4"}}),
            "Click any key to audition \u00B7 Left hand below C4, right hand from C4");
}

}  // namespace
}  // namespace dovrel
