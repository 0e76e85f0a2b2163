// The workspace catalog: one key order and one placeholder set in every table, the
// lookup rule, and the rows every language must read exactly as written.

#include "views/workspace/catalog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "ostrel/i18n/catalog_check.h"
#include "ostrel/i18n/catalog_format.h"
#include "views/workspace/translation_tables.h"

namespace dovrel {
namespace {

using ostrel::Language;

// Checks the workspace catalog in three steps: the tables against each other, the lookup with its
// fallback, then the translated rows language by language. Several tests pair row i of a
// translation with row i of the English table, which holds only while the tables share the same
// keys in the same order; this first test is the one that checks that. Expected texts and word
// lists are written by position in Language order, so a new language needs a new entry in each of
// them.
TEST(DovrelCatalog, TablesHoldTheEnglishKeysAndPlaceholders) {
  EXPECT_EQ(dovrel_words_english().size(), kDovrelWordCount);
  EXPECT_EQ(ostrel::catalog_table_faults(dovrel_words_english(), dovrel_word_translations()),
            std::vector<std::string>{});
  for (const auto& table : dovrel_word_translations())
    EXPECT_EQ(table.entries.size(), kDovrelWordCount) << table.language.code();
}

TEST(DovrelCatalog, EnglishTableKeepsItsAreaOrder) {
  // The first and last key of every area, in table order: a moved row shows here.
  const std::string_view ends[] = {"action.apply", "action.undo", "analysis.apply_split",
                                   "keyboard.hint", "keyboard.left_hand"};
  const auto english = dovrel_words_english();
  EXPECT_EQ(english.front().key, ends[0]);
  // Rows 0 to 8 are nine action rows. A key added among them moves action.undo to 9 and
  // analysis.apply_split to 10, and both checks fail until the indexes here are raised.
  EXPECT_EQ(english[8].key, ends[1]);
  EXPECT_EQ(english[9].key, ends[2]);
  EXPECT_EQ(english.back().key, ends[3]);
  // Counted from the end, so rows added in earlier areas do not disturb it: keyboard.left_hand
  // stays two rows before the last one.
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
  // Templates only put values in and have no singular form: a count of 1 still reads "1 chords".
  EXPECT_EQ(en.format("count.chords", {{"chords", "1"}}), "1 chords");
  EXPECT_EQ(en.format("key.minor", {{"pitch", "E\u266D"}}), "E\u266D minor");
  // The single split value fills two places in this row, one on each side of the comma.
  EXPECT_EQ(en.format("keyboard.hint", {{"split", "C4"}}),
            "Click any key to audition \u00B7 Left hand below C4, right hand from C4");
}

TEST(DovrelCatalog, GermanTableGivesGermanForEveryKey) {
  // Words German shares with English, each checked by hand.
  const std::string_view same[] = {"action.details",      "file.audio",    "menu.view",
                                   "mixer.original",      "note.title",    "transport.pause",
                                   "theme.system",        "about.engine",  "keyboard.left_hand",
                                   "keyboard.right_hand", "mixer.ch_score"};
  for (const auto& entry : dovrel_words_english()) {
    const std::string_view de = dovrel_text(Language::German, entry.key);
    // Listed keys are skipped, not required to match English. The next test is the strict one and
    // compares in both directions.
    if (std::find(std::begin(same), std::end(same), entry.key) != std::end(same)) continue;
    // A row missing from the German table would fall back to the English text, so it fails here
    // just as an untranslated one does.
    EXPECT_NE(de, entry.text) << entry.key;
  }
  EXPECT_EQ(dovrel_text(Language::German, "status.ready"), "Bereit");
}

TEST(DovrelCatalog, ATextEqualsEnglishOnlyWhereTheLanguageSharesTheWord) {
  // Words each language writes as English does (loan words and cognates), in
  // Language order after English; everything else must be the language's own text.
  const std::vector<std::string_view> shared[] = {
      {},
      {},
      {},
      {},
      {"action.details", "file.audio", "mixer.original", "mixer.ch_score", "note.title",
       "theme.system", "transport.pause", "about.engine", "keyboard.left_hand",
       "keyboard.right_hand"},
      {"file.audio", "mixer.isolated", "mixer.original", "mixer.ch_stem", "note.title",
       "roll.title", "transport.pause"},
      {"file.audio", "mixer.isolated", "mixer.original", "mixer.ch_stem", "roll.title"},
      {"mixer.isolated", "mixer.original", "mixer.title", "mixer.ch_stem", "roll.title",
       "transport.loop"},
      {},
  };
  const auto tables = dovrel_word_translations();
  // Stops on a mismatch because shared[t] would otherwise be read past its end. English has no
  // translation table, so German, column 5 in kFilledRows, is table 4 here.
  ASSERT_EQ(tables.size(), std::size(shared));
  for (std::size_t t = 0; t < tables.size(); ++t)
    for (std::size_t i = 0; i < tables[t].entries.size(); ++i) {
      const auto& entry = tables[t].entries[i];
      // Compares by position, not by key: row i must be the same key in both tables.
      const bool same = entry.text == dovrel_words_english()[i].text;
      const bool allowed =
          std::find(shared[t].begin(), shared[t].end(), entry.key) != shared[t].end();
      // Fails both ways: for a row left in English that is not listed, and for a listed row that
      // no longer matches English. German "transport.pause", for example, must read exactly as the
      // English row.
      EXPECT_EQ(same, allowed) << tables[t].language.code() << " " << entry.key;
    }
}

// The array is sized by Language::kCount, so a row written with too few texts ends in empty views
// and fails its comparison instead of being read out of range.
struct Row {
  std::string_view key;
  std::string_view texts[Language::kCount];  // in Language order, English first
};

// Filled templates every language must read exactly so.
const Row kFilledRows[] = {
    {"key.minor",
     {"E\u266D minor", "E\u266D 小调", "E\u266D 小調", "E\u266D マイナー", "E\u266D 단조",
      "E\u266D-Moll", "E\u266D mineur", "E\u266D menor", "E\u266D menor", "E\u266D минор"}},
    {"count.notes",
     {"12 notes", "音符：12", "音符：12", "音符: 12", "음표: 12", "Noten: 12", "Notes\u00A0: 12",
      "Notas: 12", "Notas: 12", "Нот: 12"}},
};

TEST(DovrelCatalog, TemplatesFillInEveryLanguage) {
  for (std::size_t l = 0; l < Language::kCount; ++l) {
    // from_byte gives an optional; it is read unchecked because l stays below kCount.
    const Language language = *Language::from_byte(static_cast<std::uint8_t>(l));
    const ostrel::Catalog catalog = dovrel_catalog(language);
    EXPECT_EQ(catalog.format("key.minor", {{"pitch", "E\u266D"}}), kFilledRows[0].texts[l])
        << language.code();
    EXPECT_EQ(catalog.format("count.notes", {{"notes", "12"}}), kFilledRows[1].texts[l])
        << language.code();
    const std::string hint = catalog.format("keyboard.hint", {{"split", "C4"}});
    // A brace left in the result means a placeholder that was not filled, such as a misspelt name
    // in one translation.
    EXPECT_EQ(hint.find('{'), std::string::npos) << language.code();
    // Both places name the split, and the row keeps its middle dot.
    const auto first = hint.find("C4");
    // Has to stop here on npos: npos + 2 wraps round to 1, and the second search would then start
    // near the front of the text.
    ASSERT_NE(first, std::string::npos) << language.code();
    // Starts two characters on, the length of "C4", so a row that names the split only once fails.
    EXPECT_NE(hint.find("C4", first + 2), std::string::npos) << language.code();
    EXPECT_NE(hint.find(" \u00B7 "), std::string::npos) << language.code();
  }
}

TEST(DovrelCatalog, DialogRowsKeepTheirEllipsisAndNamesStay) {
  for (const auto& table : dovrel_word_translations()) {
    for (std::size_t i = 0; i < table.entries.size(); ++i) {
      const std::string_view en = dovrel_words_english()[i].text;
      const std::string_view text = table.entries[i].text;
      // Presence is compared, not count or place: a mark in the English row must be in the
      // translation, and one the English row lacks must not appear there.
      for (std::string_view mark : {"\u2026", " \u00B7 ", "Dovrel", "MIDI", "MusicXML", "PDF"})
        EXPECT_EQ(en.find(mark) != std::string_view::npos,
                  text.find(mark) != std::string_view::npos)
            << table.language.code() << " " << table.entries[i].key << " " << mark;
      EXPECT_EQ(text.find("..."), std::string_view::npos) << table.entries[i].key;
      // front and back need a text of at least one character.
      EXPECT_NE(text.front(), ' ') << table.entries[i].key;
      EXPECT_NE(text.back(), ' ') << table.entries[i].key;
    }
  }
}

}  // namespace
}  // namespace dovrel
