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

}  // namespace
}  // namespace ui
