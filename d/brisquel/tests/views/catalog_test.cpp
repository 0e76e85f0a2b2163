// The editor catalog: one key order and one placeholder set in every language, the
// lookup rule, and the rows every language must read exactly as written.

#include "views/catalog.h"

#include <gtest/gtest.h>

#include <string>

#include "ostrel/i18n/catalog_check.h"
#include "ostrel/i18n/catalog_format.h"
#include "views/translation_tables.h"

namespace brisquel {
namespace {

using ostrel::Language;

// Adding a word means adding it to every table at the same place: sizes, key order and
// placeholders are compared with English, and one gap in one language fails here.
TEST(BrisquelCatalog, EveryTableHoldsTheEnglishKeysAndPlaceholders) {
  EXPECT_EQ(brisquel_words_english().size(), kBrisquelWordCount);
  // Compared with an empty list and not merely tested for emptiness, so a failure prints the
  // faults themselves.
  EXPECT_EQ(ostrel::catalog_table_faults(brisquel_words_english(), brisquel_word_translations()),
            std::vector<std::string>{});
  EXPECT_EQ(brisquel_catalog(Language::Japanese).english.size(), kBrisquelWordCount);
  for (const auto& table : brisquel_word_translations())
    EXPECT_EQ(table.entries.size(), kBrisquelWordCount);
}

// Three plain dots are refused in every entry of every language; the ellipsis has to be the single
// character.
TEST(BrisquelCatalog, TypographicCharactersStaySingleCharacters) {
  const std::string_view keys[] = {"footer.opening_audio", "open.formats", "phase.retry",
                                   "state.offline"};
  for (std::size_t l = 0; l < Language::kCount; ++l) {
    // The index stays below kCount, so from_byte has a language to give and may be dereferenced
    // without a check.
    const Language language = *Language::from_byte(static_cast<std::uint8_t>(l));
    for (const auto& entry : brisquel_words_english())
      EXPECT_EQ(brisquel_text(language, entry.key).find("..."), std::string_view::npos)
          << language.code() << " " << entry.key;
    // Checked in both directions: a mark present in English must be in the translation, and one
    // that English lacks must not appear there.
    for (std::string_view key : keys) {
      const std::string_view en = brisquel_text(Language::English, key);
      const std::string_view text = brisquel_text(language, key);
      for (std::string_view mark : {"\u2026", "\u00B7", "\u25B8"})
        EXPECT_EQ(en.find(mark) != std::string_view::npos,
                  text.find(mark) != std::string_view::npos)
            << language.code() << " " << key << " " << mark;
    }
  }
}

struct Row {
  std::string_view key;
  // A row with too few texts still compiles, its remaining places being empty, and then fails in
  // SampleRowsReadExactly. A new language therefore needs a text in each row.
  std::string_view texts[Language::kCount];  // in Language order, English first
};

// The rows every language reads exactly as the product writes them.
constexpr Row kSampleRows[] = {
    {"transport.stop",
     {"Stop", "停止", "停止", "停止", "정지", "Stopp", "Arrêter", "Detener", "Parar", "Стоп"}},
    {"notes.one",
     {"{count} note", "{count} 个音符", "{count} 個音符", "音符 {count} 個", "음표 {count}개",
      "{count} Note", "{count} note", "{count} nota", "{count} nota", "Нот: {count}"}},
    {"notes.many",
     {"{count} notes", "{count} 个音符", "{count} 個音符", "音符 {count} 個", "음표 {count}개",
      "{count} Noten", "{count} notes", "{count} notas", "{count} notas", "Нот: {count}"}},
    {"audio.channels",
     {"{count} ch", "{count} 声道", "{count} 聲道", "{count} チャンネル", "{count}채널",
      "{count} Kanäle", "{count} canaux", "{count} canales", "{count} canais", "каналов: {count}"}},
    {"inspect.cents",
     {"{value} ct", "{value} 音分", "{value} 音分", "{value} セント", "{value}센트", "{value} ct",
      "{value} ct", "{value} ct", "{value} ct", "Центы: {value}"}},
    {"inspect.key_major",
     {"{tonic} Major", "{tonic} 大调", "{tonic} 大調", "{tonic} メジャー", "{tonic} 장조",
      "{tonic}-Dur", "{tonic} majeur", "{tonic} mayor", "{tonic} maior", "{tonic} мажор"}},
};

// The language's number is also the position in texts, so reordering the languages without
// reordering the rows fails here.
TEST(BrisquelCatalog, SampleRowsReadExactly) {
  for (const Row& row : kSampleRows)
    for (std::size_t l = 0; l < Language::kCount; ++l) {
      const Language language = *Language::from_byte(static_cast<std::uint8_t>(l));
      EXPECT_EQ(brisquel_text(language, row.key), row.texts[l])
          << language.code() << " " << row.key;
    }
}

// Filling replaces placeholders and nothing more. It does not choose between notes.one and
// notes.many by the count: the caller picks the key, and 3 with notes.one is filled like any other
// value.
TEST(BrisquelCatalog, FilledTemplatesReadInEachLanguage) {
  const auto fill = [](Language language, std::string_view key, ostrel::TemplateArg arg) {
    return brisquel_catalog(language).format(key, {arg});
  };
  EXPECT_EQ(fill(Language::ChineseSimplified, "notes.one", {"count", "3"}), "3 个音符");
  EXPECT_EQ(fill(Language::ChineseSimplified, "notes.many", {"count", "3"}), "3 个音符");
  EXPECT_EQ(fill(Language::Japanese, "audio.channels", {"count", "2"}), "2 チャンネル");
  // Russian puts the word before the number where English puts the unit after it, which is why the
  // whole phrase is one template and not a number with a suffix.
  EXPECT_EQ(fill(Language::Russian, "inspect.cents", {"value", "12"}), "Центы: 12");
  EXPECT_EQ(fill(Language::English, "inspect.cents", {"value", "12"}), "12 ct");
  // A placeholder without a value stays as written; doubled braces give braces.
  EXPECT_EQ(brisquel_catalog(Language::German).format("inspect.span", {{"low", "-5"}}),
            "-5 bis {high} ct");
  // A value for count is supplied on purpose. Doubled braces are an escape, so the name between
  // them is left alone and "3" is not used.
  EXPECT_EQ(ostrel::format_template("{{count}}", {{"count", "3"}}), "{count}");
}

// The kit's rule: the language's table, then English, then the key.
TEST(BrisquelCatalog, MissingKeysFallBackToEnglishThenTheKey) {
  // English has two entries and German one, so demo.vocal is missing only in German, and demo.none
  // is in neither table.
  static constexpr ostrel::CatalogEntry kEnglish[] = {{"demo.try", "Try demo melody"},
                                                      {"demo.vocal", "Vocal lead demo"}};
  static constexpr ostrel::CatalogEntry kGerman[] = {{"demo.try", "Demo-Melodie ausprobieren"}};
  static const ostrel::CatalogTranslation kTables[] = {{kGerman, Language::German}};
  const ostrel::Catalog partial{kEnglish, kTables, Language::German};
  // The three steps in turn: found in German, found only in English, found nowhere, where the key
  // itself is returned so that a missing word stays visible.
  EXPECT_EQ(partial.text("demo.try"), "Demo-Melodie ausprobieren");
  EXPECT_EQ(partial.text("demo.vocal"), "Vocal lead demo");
  EXPECT_EQ(partial.text("demo.none"), "demo.none");
  EXPECT_EQ(brisquel_text(Language::Korean, "no.such.key"), "no.such.key");
  // This key belongs to the shared kit's catalog, so looking it up here ends at the last step even
  // though the deck shows the word.
  EXPECT_EQ(brisquel_text(Language::German, "transport.play"), "transport.play")
      << "kit words are not repeated";
}

}  // namespace
}  // namespace brisquel
