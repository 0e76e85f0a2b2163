/*
 * Pins down the public face of BundleError: the message of each kind and its number in
 * BundleErrorKind. One table holds a sample error per kind, listed in enum order, and a single
 * loop compares kind, position and text. Other tests compare whole messages too, so a change of
 * wording here reaches them as well.
 */
#include "project/bundle/bundle_error.h"

#include <gtest/gtest.h>

#include <string>
#include <system_error>

namespace {

using namespace project::bundle;

// Rows must stand in the order of the enum, because the loop takes the row index as the expected
// numeric value. A new kind in the middle therefore needs its row at the same place.
TEST(BundleError, EveryKindHasItsTextAndItsPlaceInTheOrder) {
  // `error` is built from the detail struct alone, and the kind is then asked of it, so the test
  // also covers the step from detail type to kind.
  struct Case {
    BundleError error;
    BundleErrorKind kind;
    const char* text;
  };
  // The samples use short, distinct values so that swapped arguments show in the text, as in "has
  // 1 bytes; expected 2". The entry size 18446744073709551615 is the largest 64-bit unsigned value
  // and would print as -1 if it were handled as signed. The I/O sample has a space in its path,
  // which must appear as it is, without quotes or escapes.
  const Case cases[] = {
      {{errors::InvalidSpec{"m"}}, BundleErrorKind::InvalidSpec, "invalid bundle specification: m"},
      {{errors::InvalidDocument{"m"}},
       BundleErrorKind::InvalidDocument,
       "invalid project document: m"},
      {{errors::ProductMismatch{"a", "b"}},
       BundleErrorKind::ProductMismatch,
       "project belongs to 'a', expected 'b'"},
      {{errors::UnsupportedSchema{7, 1, 2}},
       BundleErrorKind::UnsupportedSchema,
       "project schema version 7 is unsupported; expected 1 through 2"},
      {{errors::UnsupportedBundleVersion{2, 1}},
       BundleErrorKind::UnsupportedBundleVersion,
       "bundle format version 2 is unsupported; expected 1"},
      {{errors::UnsafeEntryPath{"e"}},
       BundleErrorKind::UnsafeEntryPath,
       "unsafe ZIP entry path 'e'"},
      {{errors::ReservedEntry{"e"}},
       BundleErrorKind::ReservedEntry,
       "ZIP entry 'e' is reserved by the project bundle format"},
      {{errors::DuplicateEntry{"e"}}, BundleErrorKind::DuplicateEntry, "duplicate ZIP entry 'e'"},
      {{errors::UnsafeOriginalName{"n"}},
       BundleErrorKind::UnsafeOriginalName,
       "unsafe original asset name 'n'"},
      {{errors::InvalidMediaType{"e", "t"}},
       BundleErrorKind::InvalidMediaType,
       "asset 'e' has invalid media type 't'"},
      {{errors::InvalidDigest{"e"}},
       BundleErrorKind::InvalidDigest,
       "entry 'e' has an invalid SHA-256 digest"},
      {{errors::TooManyEntries{5, 4}},
       BundleErrorKind::TooManyEntries,
       "bundle has 5 entries; maximum is 4"},
      {{errors::EntryTooLarge{"e", 18446744073709551615u, 3}},
       BundleErrorKind::EntryTooLarge,
       "entry 'e' has 18446744073709551615 bytes; maximum is 3"},
      {{errors::BundleTooLarge{1152049153, 1152049152}},
       BundleErrorKind::BundleTooLarge,
       "bundle expands to 1152049153 bytes; maximum is 1152049152"},
      {{errors::RatioExceeded{"e", 1, 2, 3}},
       BundleErrorKind::RatioExceeded,
       "entry 'e' expands from 1 to 2 bytes, above the 3:1 limit"},
      {{errors::UnsupportedCompression{"e"}},
       BundleErrorKind::UnsupportedCompression,
       "entry 'e' uses unsupported ZIP compression"},
      {{errors::CompressedAsset{"e"}},
       BundleErrorKind::CompressedAsset,
       "asset entry 'e' must be stored without ZIP compression"},
      {{errors::NotRegularFile{"e"}},
       BundleErrorKind::NotRegularFile,
       "ZIP entry 'e' is not a regular file"},
      {{errors::MissingEntry{"e"}}, BundleErrorKind::MissingEntry, "bundle is missing entry 'e'"},
      {{errors::UnreferencedEntry{"e"}},
       BundleErrorKind::UnreferencedEntry,
       "bundle contains unreferenced entry 'e'"},
      {{errors::SizeMismatch{"e", 1, 2}},
       BundleErrorKind::SizeMismatch,
       "entry 'e' has 1 bytes; expected 2"},
      {{errors::DigestMismatch{"e"}},
       BundleErrorKind::DigestMismatch,
       "entry 'e' failed SHA-256 verification"},
      {{errors::UndeclaredAsset{"e"}},
       BundleErrorKind::UndeclaredAsset,
       "bundle has no declared asset 'e'"},
      {{errors::SizeOverflow{}},
       BundleErrorKind::SizeOverflow,
       "bundle size calculation overflowed"},
      {BundleError::io("opening the project bundle", "/t/a b.ntlproject",
                       std::make_error_code(std::errc::permission_denied)),
       BundleErrorKind::Io,
       "I/O error while opening the project bundle at /t/a b.ntlproject: Permission denied"},
      {{errors::Zip{"reading the archive", "Not a zip archive"}},
       BundleErrorKind::Zip,
       "ZIP error while reading the archive: Not a zip archive"},
      {BundleError::json("deserializing the bundle manifest", {"missing field `assets`", 3, 1}),
       BundleErrorKind::Json,
       "JSON error while deserializing the bundle manifest: missing field `assets` at line 3 "
       "column 1"},
  };
  // Stops the build when a detail type is added or removed, so this table cannot be forgotten.
  static_assert(std::variant_size_v<BundleError::Detail> == 27);
  // Then the table must have grown as well. Together with the index check below, 27 rows mean one
  // for each kind, with no duplicates.
  ASSERT_EQ(std::size(cases), 27u);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.text);
    EXPECT_EQ(c.error.kind(), c.kind);
    // Fails when enum values are reordered, even if kinds and messages still agree.
    EXPECT_EQ(static_cast<std::size_t>(c.kind), i);
    EXPECT_EQ(c.error.message(), c.text);
  }
}

}  // namespace
