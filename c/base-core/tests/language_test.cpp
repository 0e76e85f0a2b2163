#include "base/language.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using base::Language;

TEST(Language, ParsesOperatingSystemLocaleNames) {
  struct Case {
    std::string text;
    std::optional<Language> expected;
  };
  const std::optional<Language> none;
  const Case cases[] = {
      {"de_DE.UTF-8@euro", Language::German},
      {"  ja_JP \t", Language::Japanese},
      {"\u3000ko_KR\u00A0", Language::Korean},  // Unicode white space
      {"fr_FR@euro", Language::French},
      {"C.UTF-8", Language::English},
      {"C", Language::English},
      {"c", Language::English},
      {"POSIX", Language::English},
      {"posix", Language::English},
      {"en_US_POSIX", Language::English},
      {"ES-mx", Language::Spanish},
      {"pt_BR", Language::Portuguese},
      {"ru", Language::Russian},
      {"", none},
      {"   ", none},
      {"xx", none},
      {"eng", none},           // three-letter codes are not recognised
      {"e", none},             // a one-letter language
      {"en--US", none},        // an empty piece
      {"en-", none},           // a trailing empty piece
      {"en-abcdefghi", none},  // a piece of nine characters
      {"en-abcdefgh", Language::English},
      {"en US", none},  // inner white space
      {"en-Ü", none},   // not ASCII
      {".UTF-8", none},
      // Chinese: the first script or region after up to three extended pieces.
      {"zh", Language::ChineseSimplified},
      {"zh_CN", Language::ChineseSimplified},
      {"zh-TW", Language::ChineseTraditional},
      {"zh_HK", Language::ChineseTraditional},
      {"zh-MO", Language::ChineseTraditional},
      {"zh-SG", Language::ChineseSimplified},
      {"zh-Hant-CN", Language::ChineseTraditional},
      {"zh-Hans-TW", Language::ChineseSimplified},
      {"zh-yue-HK", Language::ChineseTraditional},
      {"zh-yue", Language::ChineseSimplified},
      {"zh-abc-def-ghi-TW", Language::ChineseTraditional},
      {"zh-abc-def-ghi-jkl-TW", Language::ChineseSimplified},  // the fourth is not skipped
      {"zh-Latn", none},
      {"zh-Latn-TW", none},
      {"zh-1994", Language::ChineseSimplified},
      {"zh-419", Language::ChineseSimplified},
      {"zh-a1b", Language::ChineseSimplified},  // three characters, not all letters
      {"zh_TW.Big5", Language::ChineseTraditional},
  };
  for (const Case& c : cases) EXPECT_EQ(Language::from_locale(c.text), c.expected) << c.text;
}

TEST(Language, CodesNamesAndBytesFollowTheFixedOrder) {
  const char* codes[] = {"en", "zh-CN", "zh-Hant", "ja", "ko", "de", "fr", "es", "pt", "ru"};
  for (std::uint8_t b = 0; b < Language::kCount; ++b) {
    const auto language = Language::from_byte(b);
    ASSERT_TRUE(language);
    EXPECT_EQ(language->code(), codes[b]);
    EXPECT_EQ(base::language_byte(language), b);
    // Every code reads back as its own language.
    EXPECT_EQ(Language::from_locale(language->code()), language);
  }
  EXPECT_EQ(Language(Language::ChineseTraditional).name(), "繁體中文");
  EXPECT_EQ(Language(Language::Russian).name(), "Русский");
  EXPECT_EQ(Language::from_byte(Language::kNoneByte), std::nullopt);
  EXPECT_EQ(Language::from_byte(255), std::nullopt);
  EXPECT_EQ(base::language_byte(std::nullopt), 10);
  EXPECT_EQ(Language(), Language::English);
}

}  // namespace
