/*
 * Checks the text form of a class uid, 32 hex digits for 16 bytes, in both directions: parsing,
 * refusing malformed text, and formatting.
 */
#include <gtest/gtest.h>

#include "vst3host/plugin_descriptor.h"

namespace vst3host {
namespace {

TEST(ClassUid, ParsesTrimmedDigitsOfEitherCase) {
  // Spaces before, a newline after and mixed case are all accepted; the first two digits, 01,
  // become byte 0.
  const auto uid = parse_class_uid("  0123456789ABCDEF0123456789abcdef\n");
  ASSERT_TRUE(uid.has_value());
  const ClassUid expected{0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef,
                          0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef};
  EXPECT_EQ(*uid, expected);
}

TEST(ClassUid, RefusesMalformedTextsWithTheTextAsPassed) {
  const char* cases[] = {
      "0123456789abcdef0123456789abcde",         // 31 digits
      "0123456789abcdef0123456789abcdeg",        // a g
      "{00112233-4455-6677-8899-AABBCCDDEEFF}",  // braced GUID form
      "0123456789abcdef0123456789abcdef0",       // 33 digits
      "",
  };
  for (const char* text : cases) {
    const auto uid = parse_class_uid(text);
    ASSERT_FALSE(uid.has_value()) << text;
    // For the empty text the message ends right after the colon and space.
    EXPECT_EQ(to_string(uid.error()), std::string("invalid VST3 UID string: ") + text);
  }
}

TEST(ClassUid, FormatsLowerCaseDigitsInMemoryOrder) {
  ClassUid uid;
  for (int i = 0; i < 16; ++i) uid[i] = static_cast<std::uint8_t>(i);
  EXPECT_EQ(format_class_uid(uid), "000102030405060708090a0b0c0d0e0f");
  // Formatted text parses back to the same bytes.
  const auto back = parse_class_uid(format_class_uid(uid));
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(*back, uid);
}

}  // namespace
}  // namespace vst3host
