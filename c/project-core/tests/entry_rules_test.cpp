/*
 * Runs the bundle's naming, digest and size rules against accepted and refused values, many of
 * them on either side of a limit. A rule takes plain arguments or a BundleSpec and returns an
 * expected whose error carries a kind and a message. Messages are mostly compared as exact text,
 * so rewording one in the library means changing it here too. The tests share no state and touch
 * no files, so they can run in any order.
 */
#include "project/bundle/entry_rules.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "project/bundle/digest.h"

namespace {

using namespace project::bundle;
using namespace std::string_literals;

TEST(EntryRules, EntryPathsMustBeSafeRelativePaths) {
  struct Case {
    std::string entry;
    bool safe;
  };
  // The s suffix on the NUL case keeps its three bytes; a plain literal would end at the NUL and
  // test the accepted path "a" instead. Dots are refused as a whole segment, so "a.b/c..d/.e"
  // passes while "a/./b" does not.
  const Case cases[] = {
      {"audio/source.f32", true},
      {"a", true},
      {"a.b/c..d/.e", true},
      {std::string(255, 'a'), true},
      {"", false},
      {"/a", false},
      {"a/", false},
      {"a//b", false},
      {"a/./b", false},
      {"./a", false},
      {"../a", false},
      {"a/..", false},
      {"a\\b", false},
      {"a:b", false},
      {"C:/a", false},
      {"a\0b"s, false},
      {"a\tb", false},
      {"a\x7f", false},
      {"a\u0085b", false},  // a C1 control character
      {"a\u00a0b", true},   // the next character is not one
      {"a\xff", false},     // not UTF-8
      {std::string(256, 'a'), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    auto r = check_entry_path(c.entry, 255);
    EXPECT_EQ(r.has_value(), c.safe);
    if (!r) {
      EXPECT_EQ(r.error().message(), "unsafe ZIP entry path '" + c.entry + "'");
    }
  }
}

TEST(EntryRules, OriginalNamesMustBeSingleSafeNames) {
  struct Case {
    std::string name;
    bool safe;
  };
  // "..x" passes because the dot names are refused only as the complete name. "source.f32x" has 11
  // bytes, one over the limit of 10.
  const Case cases[] = {
      {"source.f32", true}, {"..x", true},   {"abc", true},   {".", false},
      {"..", false},        {"a/b", false},  {"a\\b", false}, {"a:b", false},
      {"a\0"s, false},      {"a\nb", false}, {"", false},     {"source.f32x", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = check_original_name(c.name, 10);  // "source.f32" is exactly 10 bytes
    EXPECT_EQ(r.has_value(), c.safe);
    if (!r) {
      EXPECT_EQ(r.error().message(), "unsafe original asset name '" + c.name + "'");
    }
  }
}

TEST(EntryRules, MediaTypesAreShortTextWithoutControls) {
  EXPECT_TRUE(check_media_type("audio/x.f32", "audio/x-interleaved-stereo-f32le").has_value());
  EXPECT_TRUE(check_media_type("x", std::string(255, 'a')).has_value());
  for (const std::string& bad : {""s, std::string(256, 'a'), "a\u0085"s, "a\x01"s}) {
    auto r = check_media_type("audio/x.f32", bad);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().kind(), BundleErrorKind::InvalidMediaType);
  }
  EXPECT_EQ(check_media_type("audio/x.f32", "").error().message(),
            "asset 'audio/x.f32' has invalid media type ''");
}

TEST(EntryRules, ReservedNamesIgnoreCase) {
  for (const char* name : {"manifest.json", "PROJECT.json", "Manifest.JSON", "project.json"}) {
    EXPECT_TRUE(is_reserved_entry(name)) << name;
  }
  // A reserved name has to match the whole entry path: neither a longer extension nor the same
  // file name inside a folder counts.
  for (const char* name : {"project.json5", "audio/project.json", "manifest"}) {
    EXPECT_FALSE(is_reserved_entry(name)) << name;
  }
}

TEST(EntryRules, AssetDeclarationsCheckPathReservedNameOriginalNameAndMediaType) {
  BundleSpec spec = BundleSpec::make("nattle", "ntlproject", 1);
  spec.max_entry_path_bytes = 20;
  spec.max_original_name_bytes = 5;
  struct Case {
    const char* entry;
    const char* original;
    const char* media;
    const char* error;  // nullptr: accepted
  };
  // Several cases break more than one rule, which pins the order of the checks: a reserved entry
  // or an unsafe path is reported before the original name, and that before the media type. With
  // the limits above, "s.f32" just fits its 5 bytes, while the long path has 26 bytes against 20.
  const Case cases[] = {
      {"audio/s.f32", "s.f32", "audio/x", nullptr},
      {"PROJECT.json", "s.f32", "audio/x",
       "ZIP entry 'PROJECT.json' is reserved by the project "
       "bundle format"},
      {"manifest.JSON", "..", "",
       "ZIP entry 'manifest.JSON' is reserved by the project bundle "
       "format"},
      {"audio/a-very-long-name.f32", "..", "",
       "unsafe ZIP entry path 'audio/a-very-long-name.f32'"},
      {"audio/s.f32", "source.f32", "", "unsafe original asset name 'source.f32'"},
      {"audio/s.f32", "s.f32", "", "asset 'audio/s.f32' has invalid media type ''"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    auto r = check_asset_declaration(spec, c.entry, c.original, c.media);
    if (c.error == nullptr) {
      EXPECT_TRUE(r.has_value()) << r.error();
    } else {
      // Reading error() from an expected that holds a value is undefined, so the test has to stop
      // here rather than carry on.
      ASSERT_FALSE(r.has_value());
      EXPECT_EQ(r.error().message(), c.error);
    }
  }
}

TEST(EntryRules, DigestTextsAreSixtyFourHexDigitsOfEitherCase) {
  const std::string lower = sha256_hex(std::string_view("abc"));
  EXPECT_EQ(lower, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  std::string upper = lower;
  // The cast to unsigned char is needed because std::toupper is undefined for negative values
  // other than EOF.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_TRUE(check_digest_text("x", upper).has_value());
  EXPECT_TRUE(digest_text_matches(lower, upper));
  EXPECT_FALSE(digest_text_matches(lower, upper.substr(1)));
  EXPECT_FALSE(digest_text_matches(lower, sha256_hex(std::string_view("abd"))));

  // In turn 63 digits, 65 digits, 64 characters with one that is not hexadecimal, and none.
  for (const std::string& bad : {lower.substr(1), lower + "0", "g" + lower.substr(1), ""s}) {
    SCOPED_TRACE(bad);
    auto r = check_digest_text("x", bad);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().message(), "entry 'x' has an invalid SHA-256 digest");
  }
}

TEST(EntryRules, SizesPassAtTheirLimits) {
  EXPECT_TRUE(check_entry_size("x", 100, 100).has_value());
  EXPECT_EQ(check_entry_size("x", 101, 100).error().message(),
            "entry 'x' has 101 bytes; maximum is 100");

  BundleSpec spec = BundleSpec::make("nattle", "ntlproject", 1);
  spec.max_total_bytes = 100;
  // Together with the two sizes of 20 passed below, these make 100, exactly the limit, and the
  // next set makes 101.
  const std::uint64_t fits[] = {30, 30};
  const std::uint64_t over[] = {30, 31};
  EXPECT_TRUE(check_bundle_size(spec, 20, 20, fits).has_value());
  EXPECT_EQ(check_bundle_size(spec, 20, 20, over).error().message(),
            "bundle expands to 101 bytes; maximum is 100");
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  // Adding 1 to this size wraps to 0 in 64 bits, which would pass any limit. The overflow
  // therefore has to be caught during the addition, even with the limit at its maximum.
  const std::uint64_t huge[] = {kMax};
  spec.max_total_bytes = kMax;
  EXPECT_EQ(check_bundle_size(spec, 1, 0, huge).error().message(),
            "bundle size calculation overflowed");
  EXPECT_EQ(check_bundle_size(spec, kMax, 1, {}).error().kind(), BundleErrorKind::SizeOverflow);
}

TEST(EntryRules, CompressionRatioPassesAtExactlyTheLimit) {
  // 200 compressed bytes at 200:1 allow 40000. By the same product 0 compressed bytes allow 0, so
  // an empty entry passes and a single byte does not.
  EXPECT_TRUE(check_compression_ratio("x", 40000, 200, 200).has_value());
  EXPECT_EQ(check_compression_ratio("x", 40001, 200, 200).error().message(),
            "entry 'x' expands from 200 to 40001 bytes, above the 200:1 limit");
  EXPECT_TRUE(check_compression_ratio("x", 0, 0, 200).has_value());  // empty entry
  EXPECT_EQ(check_compression_ratio("x", 1, 0, 200).error().kind(), BundleErrorKind::RatioExceeded);
  // compressed x ratio beyond 64 bits exceeds every possible size
  EXPECT_TRUE(check_compression_ratio("x", std::numeric_limits<std::uint64_t>::max(),
                                      std::uint64_t{1} << 62, 200)
                  .has_value());
}

}  // namespace
