// The bass editor's catalog: one key order in every table, the locale mapping with its
// Spanish/French swap, the lookup rule, and the sample rows every language must read
// exactly as written.

#include "views/shell/catalog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "ostrel/i18n/catalog_check.h"
#include "views/shell/translation_tables.h"

namespace grumbolt {
namespace {

using ostrel::Language;

// Duplicates show up because insert reports false for a key the set already holds. The rest
// compares position by position, so entry i stands for the same key in every table. Later tests
// lean on that when they pair english[i] with entries[i] without looking at the key.
TEST(GrumboltCatalog, TablesHoldTheSameKeysAndNoEmptyText) {
  const auto english = grumbolt_words_english();
  EXPECT_EQ(english.size(), kGrumboltWordCount);
  std::set<std::string_view> keys;
  for (const auto& e : english) EXPECT_TRUE(keys.insert(e.key).second) << e.key;
  // The checker returns its findings as texts, so comparing with an empty list prints each fault
  // when this fails.
  EXPECT_EQ(ostrel::catalog_table_faults(english, grumbolt_word_translations()),
            std::vector<std::string>{});
  const auto tables = grumbolt_word_translations();
  ASSERT_EQ(tables.size(), 9u);
  // English has index 0 and a table of its own, so table t belongs to language t + 1: table 0 has
  // index 1 and table 8 has index 9.
  for (std::size_t t = 0; t < tables.size(); ++t) {
    // Language order after English: zh-CN … ru.
    EXPECT_EQ(tables[t].language.index(), t + 1);
    // This one is an ASSERT because the loop below indexes entries up to kGrumboltWordCount and
    // would run past the end of a shorter table.
    ASSERT_EQ(tables[t].entries.size(), kGrumboltWordCount) << tables[t].language.code();
    for (std::size_t i = 0; i < kGrumboltWordCount; ++i) {
      EXPECT_EQ(tables[t].entries[i].key, english[i].key) << tables[t].language.code();
      EXPECT_FALSE(tables[t].entries[i].text.empty()) << english[i].key;
    }
  }
}

TEST(GrumboltCatalog, LocalesMapOntoTheKitLanguagesWithSpanishAndFrenchSwapped) {
  // Position is the Locale byte, value the Language byte it must map to. Only 6 and 7 differ:
  // Locale 6 (Es) gives Language 7, and Locale 7 (Fr) gives Language 6.
  const std::uint8_t kit[] = {0, 1, 2, 3, 4, 5, 7, 6, 8, 9};
  for (std::uint8_t b = 0; b < kLocaleCount; ++b) {
    const Locale l = *locale_from_byte(b);
    EXPECT_EQ(locale_language(l).byte(), kit[b]) << int(b);
    // The way back must undo the swap as well, or Spanish would return as French.
    EXPECT_EQ(language_locale(locale_language(l)), l) << int(b);
  }
  // Ten is one past the last byte in the table above, so it has to give no locale instead of a
  // wrong one.
  EXPECT_FALSE(locale_from_byte(10).has_value());
  EXPECT_EQ(locale_names()[6], "Es");
  EXPECT_EQ(locale_names()[7], "Fr");
  EXPECT_EQ(locale_display_name(Locale::ZhHant), "繁體中文");
  EXPECT_EQ(locale_display_name(Locale::Es), "Español");
}

// A key that no table holds comes back as its own text, for English and for German alike, so a
// missing entry stays visible on screen and is never blank.
TEST(GrumboltCatalog, LookupUsesTheLocalesTableThenEnglishThenTheKey) {
  struct Case {
    Locale locale;
    std::string_view key;
    std::string_view text;
  };
  const Case cases[] = {
      {Locale::En, "menu.file", "File"},
      {Locale::ZhHans, "menu.file", "文件"},
      {Locale::ZhHant, "menu.file", "檔案"},
      {Locale::Es, "menu.file", "Archivo"},
      {Locale::Fr, "menu.file", "Fichier"},
      {Locale::En, "menu.open_audio", "Open Audio File\u2026"},
      {Locale::En, "no.such_key", "no.such_key"},
      {Locale::De, "no.such_key", "no.such_key"},
      {Locale::En, "Menu.File", "Menu.File"},  // keys compare byte for byte
  };
  for (const Case& c : cases) EXPECT_EQ(catalog_text(c.locale, c.key), c.text) << c.key;
}

// The pair carries one Chinese text, so ZhHant also gets the simplified one. Locales other than
// the two Chinese ones, Japanese included, take the English text.
TEST(GrumboltCatalog, PairsGiveSimplifiedChineseForBothChineseLocales) {
  struct Case {
    Locale locale;
    std::string_view text;
  };
  const Case cases[] = {{Locale::En, "Stop"}, {Locale::ZhHans, "停止"}, {Locale::ZhHant, "停止"},
                        {Locale::De, "Stop"}, {Locale::Ja, "Stop"},     {Locale::Ru, "Stop"}};
  for (const Case& c : cases)
    EXPECT_EQ(pick_en_or_zh(c.locale, "Stop", "停止"), c.text) << int(c.locale);
  // The catalog tells the two Chinese locales apart where the pair does not.
  EXPECT_NE(catalog_text(Locale::ZhHans, "menu.file"), catalog_text(Locale::ZhHant, "menu.file"));
}

// The texts are read by Locale byte, so the Spanish column stands before the French one. Writing a
// row in Language order would exchange the two.
struct Row {
  std::string_view key;
  std::string_view
      texts[kLocaleCount];  // in Locale order: en, zh-CN, zh-Hant, ja, ko, de, es, fr, pt, ru
};

// The rows whose wording is given for every language.
const Row kSampleRows[] = {
    {"menu.file",
     {"File", "文件", "檔案", "ファイル", "파일", "Datei", "Archivo", "Fichier", "Arquivo",
      "Файл"}},
    {"deck.transcribe",
     {"AI Transcribe", "AI 扒谱", "AI 扒譜", "AI 採譜", "AI 채보", "KI-Transkription",
      "IA Transcribir", "IA Transcrire", "IA Transcrever", "ИИ-съём"}},
    {"oled.note",
     {"ACTIVE BASS", "当前贝斯音", "目前貝斯音", "現在のベース音", "현재 베이스 음", "AKTIVER BASS",
      "BAJO ACTIVO", "BASSE ACTIVE", "BAIXO ATIVO", "АКТИВНЫЙ БАС"}},
};

// The lookup goes through the locale mapping, so a lost Spanish/French swap would fail here on
// columns 6 and 7.
TEST(GrumboltCatalog, SampleRowsReadAsGivenInEveryLocale) {
  for (const Row& row : kSampleRows)
    for (std::uint8_t b = 0; b < kLocaleCount; ++b)
      EXPECT_EQ(catalog_text(*locale_from_byte(b), row.key), row.texts[b])
          << row.key << " " << int(b);
}

TEST(GrumboltCatalog, TextsKeepTheirEllipsisNamesAndEdges) {
  const auto english = grumbolt_words_english();
  for (const auto& table : grumbolt_word_translations()) {
    for (std::size_t i = 0; i < table.entries.size(); ++i) {
      const std::string_view en = english[i].text;
      const std::string_view text = table.entries[i].text;
      // The comparison runs both ways: a mark in the English text must survive translation, and a
      // mark English lacks must not appear in the translation.
      for (std::string_view mark :
           {"\u2026", " \u00B7 ", "Grumbolt", "MIDI", "PDF", "HTDemucs", "+O", ".grumbo"})
        EXPECT_EQ(en.find(mark) != std::string_view::npos,
                  text.find(mark) != std::string_view::npos)
            << table.language.code() << " " << table.entries[i].key << " " << mark;
      EXPECT_EQ(text.find("..."), std::string_view::npos) << table.entries[i].key;
      // front and back need a non-empty text, a rule the first test checks for every entry.
      EXPECT_NE(text.front(), ' ') << table.entries[i].key;
      EXPECT_NE(text.back(), ' ') << table.entries[i].key;
    }
  }
}

TEST(GrumboltCatalog, ATextEqualsEnglishOnlyWhereTheLanguageSharesTheWord) {
  // Words a language writes as English does, in Language order after English.
  const std::vector<std::string_view> shared[] = {
      {},
      {},
      {},
      {},
      {"theme.system", "mixer.bass", "mixer.bass_solo", "about.version", "about.website"},
      {"accent.graphite", "about.version"},
      {},
      {},
      {},
  };
  const auto tables = grumbolt_word_translations();
  // The lists are picked by table index, so a table without a list must stop the test before
  // shared[t] is read. Here the fifth list is German and the sixth French, since French precedes
  // Spanish in Language order.
  ASSERT_EQ(tables.size(), std::size(shared));
  for (std::size_t t = 0; t < tables.size(); ++t)
    for (std::size_t i = 0; i < tables[t].entries.size(); ++i) {
      const auto& entry = tables[t].entries[i];
      const bool same = entry.text == grumbolt_words_english()[i].text;
      const bool allowed =
          std::find(shared[t].begin(), shared[t].end(), entry.key) != shared[t].end();
      // Equality is checked in both directions. A text left in English fails unless its key is
      // listed, and a listed key fails once its text differs from English.
      EXPECT_EQ(same, allowed) << tables[t].language.code() << " " << entry.key;
    }
}

}  // namespace
}  // namespace grumbolt
