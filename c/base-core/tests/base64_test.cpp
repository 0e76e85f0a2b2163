/*
 * Checks Base64 against known pairs in both directions, and checks that the decoder refuses
 * malformed or non-canonical texts with an exact message.
 */
#include "base/base64.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::uint8_t> bytes(std::string_view s) {
  return {s.begin(), s.end()};
}

TEST(Base64, KnownVectorsRoundTrip) {
  struct Case {
    std::string plain;
    std::string encoded;
  };
  // The lengths cover no, one and two padding characters. The last plain text has an explicit
  // length because it starts with a NUL, and its encoding uses both "+" and "/".
  const Case cases[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
      {std::string("\x00\xff\xfe\x3e\x3f", 5), "AP/+Pj8="},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.encoded);
    EXPECT_EQ(base::base64_encode(bytes(c.plain)), c.encoded);
    EXPECT_EQ(base::base64_encoded_length(c.plain.size()), c.encoded.size());
    auto decoded = base::base64_decode(c.encoded);
    ASSERT_TRUE(decoded) << decoded.error();
    EXPECT_EQ(*decoded, bytes(c.plain));
  }
  // Every byte value survives.
  std::vector<std::uint8_t> all(256);
  for (int i = 0; i < 256; ++i) all[i] = static_cast<std::uint8_t>(i);
  // 256 bytes are 85 groups of three and one byte over, so this also ends in padding.
  EXPECT_EQ(base::base64_decode(base::base64_encode(all)).value(), all);
}

TEST(Base64, RefusesEveryNonCanonicalText) {
  struct Case {
    std::string text;
    std::string message;
  };
  // The length is judged first: the text with a newline has 9 characters and fails for that, not
  // for the symbol. With two padding characters the low four bits of the second symbol must be
  // zero; "h" is 33, binary 100001, so "Zh==" is refused where "Zg==" passes.
  const Case cases[] = {
      {"Zg=", "invalid length 3 (not a multiple of 4)"},
      {"Zg", "invalid length 2 (not a multiple of 4)"},
      {"Zm9vYg", "invalid length 6 (not a multiple of 4)"},
      {"Zm9v\nYg==", "invalid length 9 (not a multiple of 4)"},
      {"Zm 9", "invalid symbol 0x20 at offset 2"},
      {"Zm9-", "invalid symbol 0x2D at offset 3"},
      {"Zm9_", "invalid symbol 0x5F at offset 3"},
      {"Zm9v\xc3\xa9==", "invalid symbol 0xC3 at offset 4"},
      {"Z===", "invalid padding at offset 1"},
      {"====", "invalid padding at offset 1"},
      {"Zg==Zm9v", "invalid padding at offset 2"},
      {"Z=g=", "invalid padding at offset 1"},
      {"Zh==", "non-zero trailing bits in symbol 'h' at offset 1"},
      {"Zm9=", "non-zero trailing bits in symbol '9' at offset 2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto decoded = base::base64_decode(c.text);
    ASSERT_FALSE(decoded);
    EXPECT_EQ(decoded.error(), c.message);
  }
}

}  // namespace
