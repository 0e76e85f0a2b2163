/*
 * Checks the conversions between UTF-8 text and the fixed-size char and char16_t arrays of the
 * interface, in both directions. Copies into an array must end in zero, cut only between whole
 * characters and stay inside the given size. Decoding comes in a lenient form that substitutes
 * U+FFFD and a strict form that returns nothing for bad input.
 */
#include <gtest/gtest.h>

#include <string>

#include "vst3/abi/text.h"

namespace vst3::abi {
namespace {

TEST(AbiText, CopyToCstringZeroFillsAndKeepsTheLastByteZero) {
  struct Case {
    std::string text;
    std::size_t size;
    std::string expected;
  };
  // The size includes the final zero, so "Orvath" in 4 bytes keeps three letters. The last two
  // rows differ by one byte of room: 'a' plus a four-byte character plus the zero needs 6, so 5
  // leaves only "a".
  const Case cases[] = {
      {"Orvath", 16, "Orvath"},
      {"Orvath", 4, "Orv"},
      {"", 4, ""},
      {"abc", 1, ""},
      {"\xC3\xA9", 2, ""},        // the cut would split the first character
      {"a\xE2\x82\xAC", 3, "a"},  // a three-byte character never half-written
      {"a\xF0\x9F\x8E\xB9"
       "b",
       5, "a"},  // nor a four-byte one
      {"a\xF0\x9F\x8E\xB9"
       "b",
       6, "a\xF0\x9F\x8E\xB9"},
  };
  for (const Case& c : cases) {
    char buf[16];
    // The filler makes both mistakes visible: a tail that was not zeroed, and a write at or beyond
    // the given size.
    std::fill(buf, buf + 16, 'x');
    copy_to_cstring(c.text, buf, c.size);
    EXPECT_EQ(std::string(buf), c.expected);
    for (std::size_t i = c.expected.size(); i < c.size; ++i) EXPECT_EQ(buf[i], '\0') << i;
    if (c.size < 16) {
      EXPECT_EQ(buf[c.size], 'x');
    }
  }
}

TEST(AbiText, CopyToString128NeverSplitsASurrogatePair) {
  struct Case {
    std::string text;
    std::size_t units;
    std::u16string expected;
  };
  const Case cases[] = {
      {"Main Out", 128, u"Main Out"},
      {"abcd", 4, u"abc"},
      {std::string(200, 'n'), 128, std::u16string(127, u'n')},
      {"", 128, u""},
      {"ab\xF0\x9F\x8E\xB9", 4, u"ab"},            // pair needs units 2 and 3: only 3 fit
      {"ab\xF0\x9F\x8E\xB9", 5, u"ab\U0001F3B9"},  // pair fits, terminator stays
      {"\xC3\xA9t\xC3\xA9", 128, u"\u00e9t\u00e9"},
      {"a\xFF"
       "b",
       128, u"a\uFFFDb"},
      {"a\xE2\x82"
       "b",
       128, u"a\uFFFDb"},  // a cut-short sequence is one replacement
  };
  for (const Case& c : cases) {
    char16_t buf[128];
    std::fill(buf, buf + 128, u'x');
    // The returned count is in UTF-16 units without the terminator, so a character outside the
    // basic plane adds 2.
    const std::size_t written = copy_to_string128(c.text, buf, c.units);
    EXPECT_EQ(std::u16string(buf), c.expected) << c.text;
    EXPECT_EQ(written, c.expected.size()) << c.text;
    for (std::size_t i = c.expected.size(); i < c.units; ++i) EXPECT_EQ(buf[i], u'\0');
  }
}

TEST(AbiText, CopiesWithNoRoomWriteNothing) {
  char16_t buf[4] = {u'x', u'x', u'x', u'x'};
  EXPECT_EQ(copy_to_string128("abc", buf, 0), 0u);
  // The length is passed because the untouched array holds no zero to stop at.
  EXPECT_EQ(std::u16string(buf, 4), u"xxxx");
  char bytes[4] = {'x', 'x', 'x', 'x'};
  copy_to_cstring("abc", bytes, 0);
  EXPECT_EQ(std::string(bytes, 4), "xxxx");
}

TEST(AbiText, FixedArraysDecodeUpToTheirFirstZero) {
  const char name[8] = {'Z', 'a', 'm', '\0', 'x', 'y', 'z', 'w'};
  EXPECT_EQ(cstring_to_utf8(name, 8), "Zam");
  // No zero in the array: the size alone ends the text.
  const char full[4] = {'a', 'b', 'c', 'd'};
  EXPECT_EQ(cstring_to_utf8(full, 4), "abcd");
  // 0xC3 opens a two-byte sequence but 'b' cannot continue it. The lead byte becomes one U+FFFD
  // and 'b' is kept.
  const char bad[4] = {'a', '\xC3', 'b', '\0'};
  EXPECT_EQ(cstring_to_utf8(bad, 4),
            "a\xEF\xBF\xBD"
            "b");

  // 0xD83C is the first half of a surrogate pair with no second half after it.
  char16_t units[128] = {u'V', 0xD83C, u'!', 0};
  EXPECT_EQ(string128_to_utf8(units), "V\xEF\xBF\xBD!");
  EXPECT_EQ(string128_to_utf8_strict(units), std::nullopt);
  // The two halves combine as 0x10000 + (0x3C << 10) + 0x3B9 = 0x1F3B9, which takes four bytes in
  // UTF-8.
  char16_t pair[128] = {0xD83C, 0xDFB9, 0};
  EXPECT_EQ(string128_to_utf8_strict(pair), "\xF0\x9F\x8E\xB9");
}

TEST(AbiText, StrictDecodeRefusesAnArrayWithoutTerminator) {
  char16_t units[128];
  std::fill(units, units + 128, u'a');
  EXPECT_EQ(string128_to_utf8_strict(units), std::nullopt);
  EXPECT_EQ(string128_to_utf8(units), std::string(128, 'a'));
}

TEST(AbiText, Utf8ValidationRefusesMalformedSequences) {
  struct Case {
    std::string text;
    bool valid;
  };
  // C0 AF spells '/' in two bytes where one is enough, ED A0 80 encodes the surrogate U+D800, F4
  // 90 80 80 would be 0x110000, one past the last code point, and 80 is a continuation byte with
  // no lead.
  const Case cases[] = {
      {"plain", true},
      {"\xC3\xA9", true},
      {"\xF0\x9F\x8E\xB9", true},
      {"\xC0\xAF", false},
      {"\xED\xA0\x80", false},  // overlong, surrogate
      {"\xF4\x90\x80\x80", false},
      {"\xE2\x82", false},  // above U+10FFFF, truncated
      {"\x80", false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_valid_utf8(c.text), c.valid) << c.text;
  EXPECT_EQ(utf8_to_utf16("a\xF0\x9F\x8E\xB9"), u"a\U0001F3B9");
}

}  // namespace
}  // namespace vst3::abi
