/*
 * Pins down the kit's texts and number formats by language. A Catalog is a view over English
 * entries and a list of translations, and a lookup goes through the chosen language, then English,
 * then returns the key itself. Small tables made here check that order, after which the built-in
 * words and dialog texts are checked for completeness and exact wording. The number tests cover
 * decimal separators, percent signs and values with a unit.
 */
#include "ostrel/i18n/catalog.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "ostrel/primitives/numeric.h"

namespace ostrel {
namespace {

constexpr CatalogEntry kEnglish[] = {
    {"hello", "Hello"}, {"only.english", "English only"}, {"about", "About {product}"}};
// German leaves out "only.english" so that one lookup has to fall through to the English table.
constexpr CatalogEntry kGerman[] = {{"hello", "Hallo"}, {"about", "Über {product}"}};
// A second German table is never consulted.
constexpr CatalogEntry kGermanAgain[] = {{"only.english", "Nur zweite Tabelle"}};
constexpr CatalogEntry kFrench[] = {{"hello", "Bonjour"}};
// Order matters for the two German entries: the first one answers for the language, and a key it
// lacks goes on to English and not to the second.
constexpr CatalogTranslation kTranslations[] = {
    {kGerman, Language::German}, {kGermanAgain, Language::German}, {kFrench, Language::French}};

TEST(Catalog, LooksUpTheLanguageThenEnglishThenTheKey) {
  struct Case {
    Language language;
    std::string_view key, text;
  };
  const Case cases[] = {
      {Language::German, "hello", "Hallo"},
      {Language::German, "only.english", "English only"},  // first table only, then English
      {Language::French, "hello", "Bonjour"},
      {Language::French, "about", "About {product}"},
      {Language::English, "hello", "Hello"},
      {Language::Japanese, "hello", "Hello"},  // no table for the language
      {Language::German, "missing.key", "missing.key"},
      {Language::German, "Hello", "Hello"},  // keys compare byte for byte
      {Language::English, "", ""},
  };
  for (const Case& c : cases) {
    // The language is part of the catalog, so each case builds its own. That costs little, as the
    // entry tables are shared by all of them.
    const Catalog catalog{kEnglish, kTranslations, c.language};
    EXPECT_EQ(catalog.text(c.key), c.text) << c.language << " " << c.key;
  }
}

TEST(KitWords, HoldTheFixedKeysWithTheirEnglishTexts) {
  const auto english = kit_words_english();
  // The count and the first and last keys are fixed, so adding, removing or moving a word at
  // either end means updating these three checks.
  ASSERT_EQ(english.size(), 125u);
  EXPECT_EQ(english.front().key, "window.close");
  EXPECT_EQ(english.back().key, "roll.strip");
  std::set<std::string_view> keys;
  for (const CatalogEntry& e : english) {
    // insert() reports false in second when the key is already in the set, so a duplicate fails
    // here and is named in the message.
    EXPECT_TRUE(keys.insert(e.key).second) << "twice: " << e.key;
    EXPECT_FALSE(e.text.empty()) << e.key;
  }
  struct Case {
    std::string_view key, text;
  };
  const Case cases[] = {
      {"window.restore", "Restore"},
      {"search.placeholder", "Search…"},
      {"select.prompt", "Select…"},
      {"select.empty", "No matching options"},
      {"page.summary", "{start}–{end} of {total}"},
      {"gain.input", "IN dB"},
      {"command.count.few", "{count} commands"},
      {"keyboard.escape", "Esc"},
      {"sparkline.summary", "Latest: {latest}  (min {min} · max {max})"},
      {"settings.save_failed",
       "This machine would not keep the choice, so {product} opens the way it did before."},
      {"about.version", "Version {version}"},
      {"transport.starting", "Starting..."},
      {"roll.view_hint", "Ctrl+Scroll zoom · Drag to pan · Dbl-click seek"},
      {"roll.strip", "1/16 triplet"},
  };
  // Each key is read in English and in Russian. The Russian text must differ from the English one,
  // which catches an entry left untranslated or missing, since a missing one would fall back to
  // English.
  for (const Case& c : cases) {
    EXPECT_EQ(kit_text(Language::English, c.key), c.text) << c.key;
    // A translated table answers for its language; only the key cap reads the same.
    EXPECT_EQ(kit_text(Language::Russian, c.key) == c.text, c.key == "keyboard.escape") << c.key;
  }
  EXPECT_EQ(kit_text(Language::German, "no.such.word"), "no.such.word");
  EXPECT_EQ(kit_catalog(Language::French).text("action.undo"), "Annuler");
  EXPECT_EQ(kit_catalog(Language::French).language, Language::French);
}

TEST(DialogTexts, EveryFieldIsWrittenInEveryLanguage) {
  // The loop starts at 0, so English is checked along with the translations, and a newly added
  // language is covered as soon as kCount grows.
  for (std::uint8_t b = 0; b < Language::kCount; ++b) {
    const DialogTexts& t = dialog_texts(*Language::from_byte(b));
    const auto* field = reinterpret_cast<const std::string_view*>(&t);
    for (std::size_t i = 0; i < kDialogTextFields; ++i)
      EXPECT_FALSE(field[i].empty()) << "language " << int(b) << " field " << i;
  }
  const DialogTexts& en = dialog_texts(Language::English);
  EXPECT_EQ(en.close, "Close");
  EXPECT_EQ(en.dont_ask_again, "Don’t ask again");
  EXPECT_EQ(en.unsaved_before_switching, "Save changes before switching to “{target}”?");
  EXPECT_EQ(en.shortcuts_no_match, "No shortcuts match “{query}”.");
  EXPECT_EQ(en.clear_content, "Clear");
  EXPECT_EQ(en.type_to_confirm, "Type “{token}” to confirm");
  EXPECT_EQ(en.copy_diagnostics, "Copy Diagnostics");
}

TEST(Numbers, DecimalCommaOnlyForWholePlainNumbers) {
  struct Case {
    Language language;
    std::string in, out;
  };
  // The point becomes a comma only if the entire text is a number. Digits on one side are enough,
  // so "+3." and ".5" are converted, while "." has none, "1.5e" lacks its exponent digits and
  // "1.2.3" has a second point. "1.5 dB" stays as it is, so the separator has to be localized
  // before a unit is appended.
  const Case cases[] = {
      {Language::German, "1.25", "1,25"},
      {Language::German, "\u22120.5", "\u22120,5"},  // one leading U+2212 minus sign
      {Language::German, "-0.5", "-0,5"},
      {Language::French, "+3.", "+3,"},
      {Language::Russian, ".5", ",5"},
      {Language::Spanish, "1.5e-3", "1,5e-3"},
      {Language::Portuguese, "12", "12"},  // no point
      {Language::German, "1.5 dB", "1.5 dB"},
      {Language::German, "1.2.3", "1.2.3"},
      {Language::German, ".", "."},
      {Language::German, "1.5e", "1.5e"},
      {Language::German, "\u2212\u22121.5", "\u2212\u22121.5"},
      {Language::German, "v1.5", "v1.5"},
      {Language::English, "1.25", "1.25"},
      {Language::ChineseSimplified, "1.25", "1.25"},
      {Language::Korean, "1.25", "1.25"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(localize_decimal_separator(c.language, c.in), c.out) << c.language << " " << c.in;
}

TEST(Numbers, PercentSpacingByLanguage) {
  // The space is U+00A0, which does not break, so the number and its sign stay on one line. An
  // ordinary space would look the same but fail the comparison.
  EXPECT_EQ(format_percent(Language::French, 12), "12\u00A0%");
  EXPECT_EQ(format_percent(Language::German, 0), "0\u00A0%");
  EXPECT_EQ(format_percent(Language::Spanish, 100), "100\u00A0%");
  // This is the largest 32-bit unsigned value; passing through a signed 32-bit type would turn it
  // negative.
  EXPECT_EQ(format_percent(Language::Russian, 4294967295u), "4294967295\u00A0%");
  EXPECT_EQ(format_percent(Language::Portuguese, 12), "12%");
  EXPECT_EQ(format_percent(Language::English, 12), "12%");
  EXPECT_EQ(format_percent(Language::Japanese, 7), "7%");
}

TEST(Numbers, ValueTextsWithSignDecimalsAndUnit) {
  struct Case {
    double value;
    std::size_t decimals;
    std::string_view unit;
    bool show_plus;
    std::string text;
  };
  // The plus sign depends on the value and not on the rounded text: 0.0005 with four decimals
  // shows a nonzero digit but no sign, while 0.0006 gets one. A minus comes with the number
  // itself. Both 2.5 and 0.125 are exact in binary, so they are true ties and go to the even
  // digit, 2 and 0.12.
  const Case cases[] = {
      {0.0004, 3, "dB", true, "0.000 dB"},  // at most 0.0005: no sign
      {0.0005, 4, "", true, "0.0005"},     {0.0006, 4, "", true, "+0.0006"},
      {1.5, 2, "dB", true, "+1.50 dB"},    {1.5, 2, "", false, "1.50"},
      {-3.0, 0, "st", true, "-3 st"},      {2.5, 0, "", false, "2"},  // exact ties round to even
      {0.125, 2, "", false, "0.12"},       {1e21, 1, "Hz", false, "1000000000000000000000.0 Hz"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(format_value(c.value, c.decimals, c.unit, c.show_plus), c.text) << c.text;
  // A formatter passed in supplies the entire text: 0.5 becomes "50", with no plus, decimals or
  // percent sign added, although all three are asked for.
  EXPECT_EQ(format_value(0.5, 2, "%", true, [](double v) { return std::to_string(int(v * 100)); }),
            "50");
  // The largest accepted count of decimals must be written in full: "1." takes two characters and
  // the zeros the other 65535.
  EXPECT_EQ(format_value(1.0, 65535, "", false).size(), 2u + 65535u);
}

TEST(NumbersDeathTest, MoreThan65535DecimalsStopsTheProgram) {
  // One decimal above the limit ends the process. EXPECT_DEATH runs the call in a child process
  // and looks for "65535" in its error output, so the message has to name the limit.
  EXPECT_DEATH(format_value(1.0, 65536, "", false), "65535");
}

}  // namespace
}  // namespace ostrel
