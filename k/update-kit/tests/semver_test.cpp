/*
 * Checks how SemVer values are parsed, written back and ordered. One test sends accepted strings
 * through parse and to_string and expects the same text, then expects parse to return no value for
 * a list of malformed ones. The other parses a list written in ascending order and compares every
 * pair in both directions, so the order of the literals is itself the expected result.
 */
#include "update/semver.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace update {
namespace {

TEST(SemVer, ParsesOnlyTheStrictFormAndWritesItBack) {
  // 18446744073709551615 is 2^64 - 1 and must still parse as a major number; the refused list
  // holds the next value. Leading zeros are accepted in build metadata ("0005") but refused in a
  // numeric pre-release identifier ("01").
  for (const char* text :
       {"0.0.0", "1.2.3", "1.2.3-beta.1", "1.2.3-0.alpha", "1.2.3+5", "1.2.3-rc.1+build.01",
        "1.0.0-x-y-z.--", "1.2.3+0005", "18446744073709551615.0.0"}) {
    SCOPED_TRACE(text);
    const auto v = SemVer::parse(text);
    // Ends the whole test at the first string that does not parse, because the next line
    // dereferences v.
    ASSERT_TRUE(v.has_value());
    EXPECT_EQ(v->to_string(), text);
  }
  const auto v = SemVer::parse("1.2.3-beta.1+exp.5").value();
  EXPECT_EQ(v.major, 1u);
  EXPECT_EQ(v.minor, 2u);
  EXPECT_EQ(v.patch, 3u);
  EXPECT_EQ(v.pre, (std::vector<std::string>{"beta", "1"}));
  EXPECT_EQ(v.build, (std::vector<std::string>{"exp", "5"}));

  for (const char* text :
       {"",         "1",          "1.2",      "1.2.3.4",   "01.2.3",     "1.02.3",
        "1.2.03",   "v1.2.3",     " 1.2.3",   "1.2.3 ",    "1.2.3-",     "1.2.3+",
        "1.2.3-01", "1.2.3-a..b", "1.2.3-a.", "1.2.3+a_b", "1.2.3+a+b",  "18446744073709551616.0.0",
        "1.2.-3",   "-1.2.3",     "1..3",     "1.2.x",     "1.2.3-beta+"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(SemVer::parse(text).has_value());
  }
}

TEST(SemVer, OrdersReleasesPreReleasesAndBuildMetadata) {
  // Ascending; build metadata ranks above none.
  const char* chain[] = {"1.0.0-alpha",
                         "1.0.0-alpha.1",
                         "1.0.0-alpha.beta",
                         "1.0.0-beta",
                         "1.0.0-beta.2",
                         "1.0.0-beta.11",
                         "1.0.0-rc.1",
                         "1.0.0-rc.1+5",
                         "1.0.0",
                         "1.0.0+1",
                         "1.0.0+2",
                         "1.0.0+10",
                         "1.0.0+a",
                         "1.0.0+a.1",
                         "1.0.1-18446744073709551615",
                         "1.0.1-18446744073709551616",
                         "1.0.1",
                         "1.1.0",
                         "2.0.0",
                         "10.0.0"};
  std::vector<SemVer> versions;
  for (const char* text : chain) versions.push_back(SemVer::parse(text).value());
  for (std::size_t i = 0; i < versions.size(); ++i) {
    for (std::size_t j = 0; j < versions.size(); ++j) {
      SCOPED_TRACE(std::string(chain[i]) + " vs " + chain[j]);
      // The indexes act as ranks: for i = 3 and j = 5 both sides must be less, and for i == j both
      // must be equal. A new version therefore has to go into the chain at its exact place.
      EXPECT_EQ(versions[i] <=> versions[j], i <=> j);
    }
  }
  EXPECT_EQ(SemVer::parse("1.0.0+1").value(), SemVer::parse("1.0.0+1").value());
  // Build identifiers that differ only by a leading zero are different versions, although both
  // read as the number 1.
  EXPECT_NE(SemVer::parse("1.0.0+01").value(), SemVer::parse("1.0.0+1").value());
}

}  // namespace
}  // namespace update
