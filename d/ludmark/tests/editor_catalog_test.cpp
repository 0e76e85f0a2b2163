// The editor catalog: fallback order, the inline pairs, the formatters and the
// structure of the ten tables.

#include "views/shell/editor_catalog.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>

#include "ostrel/i18n/catalog_check.h"
#include "ostrel/i18n/catalog_format.h"
#include "testing/allocation_counter.h"

namespace ludmark::editor {
namespace {

std::string_view japanese_only_key() {
  // A key whose Japanese text differs from the English one.
  return "action.undo";
}

TEST(EditorCatalog, JapaneseTextThenEnglishThenTheKey) {
  const Language ja = Language::Japanese;
  const std::string_view english = editor_text(Language::English, japanese_only_key());
  EXPECT_EQ(english, "Undo");
  EXPECT_NE(editor_text(ja, japanese_only_key()), english);

  // A table without the key falls back to English: a Japanese table of one entry.
  static constexpr ostrel::CatalogEntry kOne[] = {{"action.undo", "元に戻す"}};
  static const ostrel::CatalogTranslation kTables[] = {{kOne, Language::Japanese}};
  // The one-entry table has no "action.redo", so that lookup has to go on to the English list.
  const ostrel::Catalog catalog{editor_texts_english(), kTables, ja};
  EXPECT_EQ(catalog.text("action.undo"), "元に戻す");
  EXPECT_EQ(catalog.text("action.redo"), "Redo");
  EXPECT_EQ(editor_text(ja, "no.such.key"), "no.such.key");
}

// Covers the three ways a lookup can end: a text from a table, a missing key that comes back as
// itself, and a scale name chosen by number.
TEST(EditorCatalog, LookupsAllocateNothing) {
  // The sizes are summed and checked at the end so that the results of the lookups are used.
  std::size_t bytes = 0;
  // Created just before the loop, so that the lookups are what it counts; the assertions come
  // after them.
  const testing_support::AllocationCounter counter;
  for (const Language language : {Language::English, Language::Russian, Language::Japanese}) {
    for (const auto& entry : editor_texts_english())
      bytes += editor_text(language, entry.key).size();
    bytes += editor_text(language, "no.such.key").size();
    bytes += scale_kind_text(language, 7).size();
  }
  EXPECT_EQ(counter.allocations(), 0u);
  EXPECT_GT(bytes, 0u);
}

// An inline pair has an English and a Chinese side only. Both Chinese variants take the Chinese
// side and the other languages English, whereas keyed texts have a table for each variant.
TEST(EditorCatalog, TraditionalChineseUsesItsTableButTheSimplifiedInlineSide) {
  const InlineText pair{"Exporting processed vocal audio\u2026", "正在导出处理后人声音频…"};
  struct Case {
    Language language;
    std::string_view expected;
  };
  const Case cases[] = {
      {Language::English, pair.english},
      {Language::ChineseSimplified, pair.chinese},
      {Language::ChineseTraditional, pair.chinese},
      {Language::Japanese, pair.english},
      {Language::Russian, pair.english},
  };
  for (const Case& c : cases) EXPECT_EQ(pair.in(c.language), c.expected) << c.language.code();
  EXPECT_NE(editor_text(Language::ChineseTraditional, "file.save"),
            editor_text(Language::ChineseSimplified, "file.save"));
}

TEST(EditorCatalog, TemplatesFillNamedArgumentsAndKeepMissingOnes) {
  EXPECT_EQ(editor_text_format(Language::English, "notice.analyzed",
                               {{"name", "Take 1"}, {"count", "12"}}),
            "Analyzed Take 1 (12 notes)");
  // With no count given, the placeholder stays readable in the text instead of leaving a gap.
  EXPECT_EQ(editor_text_format(Language::English, "notice.analyzed", {{"name", "Take 1"}}),
            "Analyzed Take 1 ({count} notes)");
  EXPECT_EQ(editor_text_format(Language::English, "notice.preset_saved", {{"name", "Lead"}}),
            "Saved preset \"Lead\"");
}

// An unknown key comes back as the key itself, so a result that differs from the key shows that a
// text was found for that language.
TEST(EditorCatalog, ProgressCancelAndBannerDismissComeFromTheKitWords) {
  for (std::uint8_t i = 0; i < Language::kCount; ++i) {
    const Language language = *Language::from_byte(i);
    EXPECT_NE(progress_cancel_text(language), "action.cancel") << language.code();
    EXPECT_NE(banner_dismiss_text(language), "notification.dismiss") << language.code();
  }
  EXPECT_EQ(progress_cancel_text(Language::English), "Cancel");
}

// Minutes are not carried into hours: 3725.5 s is 62 minutes (3720 s) and 5.5 s. Negative and NaN
// input show zero, and a huge value stops at 4294967295 minutes, the largest 32-bit unsigned
// number, with 59.99 seconds.
TEST(EditorCatalog, FormatClock) {
  struct Case {
    double seconds;
    std::string_view text;
  };
  const Case cases[] = {
      {65.25, "01:05.25"},         {7500.0, "125:00.00"}, {-3.0, "00:00.00"},
      {3725.5, "62:05.50"},        {0.0, "00:00.00"},     {std::nan(""), "00:00.00"},
      {1e300, "4294967295:59.99"},
  };
  for (const Case& c : cases) EXPECT_EQ(format_clock(c.seconds), c.text) << c.seconds;
}

// Key numbers wrap at twelve, so 13 names the same key as 1, C sharp. Modes 0 and 1 add Major and
// Minor; 2 and 255 leave the key name alone. Scale kinds above 13 read as Chromatic.
TEST(EditorCatalog, KeyAndScaleNames) {
  EXPECT_EQ(key_display_name(Language::English, 13, 0), "C\u266F Major");
  EXPECT_EQ(key_display_name(Language::English, 3, 1), "E\u266D Minor");
  EXPECT_EQ(key_display_name(Language::English, 10, 2), "B\u266D");
  EXPECT_EQ(key_display_name(Language::English, 6, 255), "F\u266F");
  struct Case {
    std::uint32_t kind;
    std::string_view text;
  };
  const Case cases[] = {{0, "Chromatic"},      {1, "Major"},      {2, "Minor"},
                        {3, "Harmonic Minor"}, {9, "Locrian"},    {12, "Blues"},
                        {13, "Custom"},        {14, "Chromatic"}, {200, "Chromatic"}};
  for (const Case& c : cases)
    EXPECT_EQ(scale_kind_text(Language::English, c.kind), c.text) << c.kind;
  EXPECT_NE(scale_kind_text(Language::German, 1), "Major");
}

TEST(EditorCatalog, TenTablesHoldEveryKeyWithTheEnglishPlaceholders) {
  // The nine translations and the English list make the ten tables. The sizes are checked first;
  // the kit's check then reports each fault as a failure of its own.
  ASSERT_EQ(editor_texts_english().size(), kEditorTextCount);
  ASSERT_EQ(editor_text_translations().size(), 9u);
  for (const auto& table : editor_text_translations()) {
    EXPECT_EQ(table.entries.size(), kEditorTextCount) << table.language.code();
  }
  const auto faults =
      ostrel::catalog_table_faults(editor_texts_english(), editor_text_translations());
  for (const std::string& fault : faults) ADD_FAILURE() << fault;
}

// The placeholder set of a text, by the kit's own template parser.
std::set<std::string_view> placeholders(std::string_view text) {
  // A set forgets order and repetition, so a translation may place {count} before {name} and still
  // compare equal to the English text.
  std::set<std::string_view> names;
  for (const auto& piece : ostrel::parse_template(text)) {
    if (piece.kind == ostrel::TemplatePiece::Kind::Placeholder) names.insert(piece.name);
  }
  return names;
}

bool valid_utf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    // The lead byte gives the length of the sequence. The ellipsis is E2 80 A6: E2 shifted right
    // by 4 is 14, so three bytes. A continuation byte in lead position matches no case and gives
    // 0.
    const std::size_t length = c < 0x80         ? 1
                               : (c >> 5) == 6  ? 2
                               : (c >> 4) == 14 ? 3
                               : (c >> 3) == 30 ? 4
                                                : 0;
    // Has to come before the inner loop and the step: it keeps text[i + k] within the text, and a
    // length of 0 would leave i in place and the loop without end.
    if (length == 0 || i + length > text.size()) return false;
    for (std::size_t k = 1; k < length; ++k) {
      // Continuation bytes have the top bits 10, which is 2 after the shift.
      if ((static_cast<unsigned char>(text[i + k]) >> 6) != 2) return false;
    }
    i += length;
  }
  return true;
}

TEST(EditorCatalog, EveryTextIsTrimmedUtf8AndKeepsNamesAndEllipses) {
  const auto english = editor_texts_english();
  for (const auto& table : editor_text_translations()) {
    // Texts are paired with the English ones by position, so a table of another size would be read
    // past its end or compared only in part.
    ASSERT_EQ(table.entries.size(), english.size());
    for (std::size_t i = 0; i < english.size(); ++i) {
      const std::string_view text = table.entries[i].text;
      const std::string where =
          std::string(table.language.code()) + " " + std::string(english[i].key);
      EXPECT_TRUE(valid_utf8(text)) << where;
      EXPECT_FALSE(text.empty()) << where;
      // The expectation above does not stop the test, and front() and back() must not be called on
      // an empty view.
      if (text.empty()) continue;
      EXPECT_NE(text.front(), ' ') << where;
      EXPECT_NE(text.back(), ' ') << where;
      EXPECT_EQ(placeholders(text), placeholders(english[i].text)) << where;
      // Works both ways: an ellipsis the translation adds fails just like one it drops.
      EXPECT_EQ(text.ends_with("\u2026"), english[i].text.ends_with("\u2026")) << where;
      for (std::string_view name :
           {"Ludmark", "Tessaly", "Zurorired", "MIDI", "ONNX", "YIN", "TPDF"}) {
        // A name is required only where the English text contains it.
        if (english[i].text.find(name) != std::string_view::npos) {
          EXPECT_NE(text.find(name), std::string_view::npos) << where << " drops " << name;
        }
      }
    }
  }
}

}  // namespace
}  // namespace ludmark::editor
