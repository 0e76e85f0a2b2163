// Capitals by the full case mapping, which can change a text's length.

#include "ui/unicode.h"

#include <gtest/gtest.h>

namespace ui {
namespace {

TEST(Unicode, UpperCaseUsesTheFullMapping) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"", ""},
      {"Stems & Mix", "STEMS & MIX"},
      {"straße", "STRASSE"},       // one letter becomes two
      {"ﬁle", "FILE"},             // a ligature is spelt out
      {"istanbul", "ISTANBUL"},    // language-neutral: no dotted capital I
      {"ёлка 日本", "ЁЛКА 日本"},  // Cyrillic; CJK has no case
      {"a\xFF"
       "b",
       "A\xEF\xBF\xBD"
       "B"},  // invalid UTF-8 becomes U+FFFD
  };
  for (const Case& c : cases) EXPECT_EQ(to_upper(c.in), c.out) << c.in;
}

TEST(Unicode, LowerCaseUsesTheFullMapping) {
  const std::pair<const char*, const char*> cases[] = {
      {"", ""}, {"  ZLIB ", "  zlib "}, {"ÄÖÜ", "äöü"}, {"ЁЛКА 日本", "ёлка 日本"}, {"\xC4\xB0", "i\xCC\x87"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(to_lower(in), out) << in;
}

}  // namespace
}  // namespace ui
