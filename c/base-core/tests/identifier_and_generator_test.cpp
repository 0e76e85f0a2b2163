/*
 * Pins the output of the SplitMix64 generator and the text and JSON forms of UUIDs. The generator
 * is compared with fixed sequences and exact fractions, so a change in its arithmetic shows at
 * once. The UUID tests read several spellings into one value, write it back in a single form, and
 * check that refusals name what was wrong.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "base/splitmix64.h"
#include "base/uuid.h"
#include "base/uuid_json.h"

namespace {

TEST(SplitMix64, MatchesTheReferenceSequence) {
  // The generator's published reference outputs.
  base::SplitMix64 zero(0);
  EXPECT_EQ(zero.next(), 0xE220A8397B1DCDAFull);
  base::SplitMix64 g(1234567);
  const std::uint64_t expected[] = {6457827717110365317ull, 3203168211198807973ull,
                                    9817491932198370423ull, 4593380528125082431ull,
                                    16408922859458223821ull};
  for (std::uint64_t e : expected) EXPECT_EQ(g.next(), e);
  // The state is a plain counter: five calls have moved it from the seed by five increments,
  // modulo 2^64.
  EXPECT_EQ(g.state(), 1234567 + 5 * base::kSplitMix64Increment);
}

TEST(SplitMix64, UnitValuesUseTheTopFiftyThreeBits) {
  EXPECT_EQ(base::unit_interval_from_bits(0), 0.0);
  EXPECT_EQ(base::unit_interval_from_bits(0x7FF), 0.0);  // low bits are dropped
  // Dropping the low 11 bits turns 2^63 into 2^52, and 2^52 / 2^53 is 0.5. All bits set gives
  // (2^53 - 1) / 2^53, the largest result, so 1.0 is not reached.
  EXPECT_EQ(base::unit_interval_from_bits(1ull << 63), 0.5);
  EXPECT_LT(base::unit_interval_from_bits(~0ull), 1.0);
  EXPECT_EQ(base::unit_interval_from_bits(~0ull), 1.0 - 0x1.0p-53);
}

TEST(Uuid, ReadsEveryTextFormAndWritesTheHyphenatedOne) {
  // The first half holds the leading 16 hex digits, that is the first three groups of the text.
  const base::Uuid id{0x67e5504410b1426full, 0x9247bb680e5fe0c8ull};
  const std::string canonical = "67e55044-10b1-426f-9247-bb680e5fe0c8";
  EXPECT_EQ(base::to_string(id), canonical);
  for (const char* text :
       {"67e55044-10b1-426f-9247-bb680e5fe0c8", "67E5504410B1426F9247BB680E5FE0C8",
        "{67e55044-10b1-426f-9247-BB680E5FE0C8}",
        "URN:uuid:67e55044-10b1-426f-9247-bb680e5fe0c8"}) {
    auto read = base::parse_uuid(text);
    ASSERT_TRUE(read) << text << ": " << read.error();
    EXPECT_EQ(*read, id) << text;
  }
  EXPECT_EQ(base::to_string(base::Uuid{}), "00000000-0000-0000-0000-000000000000");
  EXPECT_TRUE(base::parse_uuid("00000000-0000-0000-0000-000000000000")->is_nil());
}

TEST(Uuid, RefusesMalformedTextNamingTheFault) {
  struct Case {
    const char* text;
    const char* reason_starts;
  };
  // Groups are numbered from 0 but characters from 1: the stray `g` is the last of 36 characters
  // and is reported at 36. The URN prefix is refused when the digits after it have no hyphens.
  const Case cases[] = {
      {"", "invalid length"},
      {"67e5504410b1426f9247bb680e5fe0c", "invalid length"},
      {"67e55044-10b1-426f-9247", "invalid group count: expected 5, found 4"},
      {"67e55044-10b1-426f-9247-bb680e5fe0c8-00", "invalid group count: expected 5, found 6"},
      {"67e5504-410b1-426f-9247-bb680e5fe0c8",
       "invalid group length in group 0: expected 8, found 7"},
      {"67e55044-10b1-426f-9247-bb680e5fe0cg",
       "invalid character: expected [0-9a-fA-F-], found `g` at 36"},
      {"{67e55044-10b1-426f-9247-bb680e5fe0c8", "invalid format"},
      {"urn:uuid:67e5504410b1426f9247bb680e5fe0c8", "invalid length"},
  };
  for (const Case& c : cases) {
    auto read = base::parse_uuid(c.text);
    ASSERT_FALSE(read) << c.text;
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test.
    EXPECT_EQ(read.error().rfind(std::string("UUID parsing failed: ") + c.reason_starts, 0), 0u)
        << c.text << ": " << read.error();
  }
}

TEST(Uuid, JsonFormIsTheTextAndOtherKindsAreRefused) {
  const base::Uuid id{1, 2};
  // The halves 1 and 2 end up as the last digits of the third and fifth groups.
  EXPECT_EQ(base::uuid_to_json(id), base::json::Value("00000000-0000-0001-0000-000000000002"));
  EXPECT_EQ(*base::uuid_from_json(base::uuid_to_json(id)), id);
  auto number = base::uuid_from_json(*base::json::parse("7"));
  ASSERT_FALSE(number);
  EXPECT_EQ(number.error().text(),
            "invalid type: integer `7`, expected a formatted UUID string at line 1 column 1");
  auto bad = base::uuid_from_json(*base::json::parse("\"xyz\""));
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().message.rfind("UUID parsing failed: ", 0), 0u);
}

}  // namespace
