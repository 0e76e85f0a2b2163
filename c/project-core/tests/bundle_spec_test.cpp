/*
 * Pins the rules a bundle specification must meet and the way a save path becomes a bundle path.
 * project_spec gives a valid baseline, and a table case changes one or two fields of a fresh copy,
 * so a failure points at that change. The specification tests work in memory, while the
 * BundleTarget fixture adds a temporary folder because resolve_bundle_target looks for the parent
 * folder on disk. Refusals are compared by their full message, so rewording an error in the
 * library breaks these tests.
 */
#include "project/bundle/bundle_spec.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "testing/temp_dir.h"

namespace {

using project::bundle::bundle_extension;
using project::bundle::BundleErrorKind;
using project::bundle::BundleSpec;
using project::bundle::resolve_bundle_target;

BundleSpec project_spec() {
  return BundleSpec::make("nattle", "ntlproject", 1);
}

TEST(BundleSpec, MakeFillsTheDefaultLimits) {
  // The extension is given with its dot here and without it in project_spec; validate accepts
  // both. The minimum version starts equal to the version passed in, so 3 gives the range 3
  // through 3.
  const BundleSpec spec = BundleSpec::make("nattle", ".ntlproject", 3);
  EXPECT_EQ(spec.schema_version, 3u);
  EXPECT_EQ(spec.min_schema_version, 3u);
  EXPECT_EQ(spec.max_entries, 64u);
  EXPECT_EQ(spec.max_manifest_bytes, 2097152u);
  EXPECT_EQ(spec.max_document_bytes, 33554432u);
  EXPECT_EQ(spec.max_asset_bytes, 1073741824u);
  // This is 2 to the power 32, one more than a 32-bit unsigned integer holds, so the field has to
  // be wider than that.
  EXPECT_EQ(spec.max_total_bytes, 4294967296u);
  EXPECT_EQ(spec.max_compression_ratio, 200u);
  EXPECT_EQ(spec.max_entry_path_bytes, 255u);
  EXPECT_EQ(spec.max_original_name_bytes, 255u);
  EXPECT_TRUE(spec.validate().has_value());
}

TEST(BundleSpec, ValidationGivesTheFirstBrokenRule) {
  constexpr const char* kProduct = "product must be a non-empty kebab-case identifier";
  constexpr const char* kExtension =
      "extension must contain only ASCII letters, digits, or hyphens";
  // Covers a zero minimum and a reversed range: project_spec has version 1 alone, so raising the
  // minimum to 2 gives 2 through 1.
  constexpr const char* kSchema = "schema range must be non-zero and ordered";
  // The reserved entries are the manifest and the project document, so a limit of 2 passes with no
  // room for assets and a limit of 1 fails.
  constexpr const char* kLimits =
      "all limits must be non-zero and max_entries must include two reserved entries";
  struct Case {
    const char* name;
    // A plain function pointer, so the lambdas in the table must not capture anything.
    void (*change)(BundleSpec&);
    const char* error;  // nullptr: valid
  };
  const Case cases[] = {
      {"upper-case product", [](BundleSpec& s) { s.product = "Nattle"; }, kProduct},
      {"empty product", [](BundleSpec& s) { s.product = ""; }, kProduct},
      {"leading hyphen", [](BundleSpec& s) { s.product = "-x"; }, kProduct},
      {"trailing hyphen", [](BundleSpec& s) { s.product = "x-"; }, kProduct},
      {"product with a space", [](BundleSpec& s) { s.product = "a b"; }, kProduct},
      {"129-byte product", [](BundleSpec& s) { s.product = std::string(129, 'a'); }, kProduct},
      {"double hyphen", [](BundleSpec& s) { s.product = "a--b"; }, nullptr},
      {"128-byte product", [](BundleSpec& s) { s.product = std::string(128, 'a'); }, nullptr},
      {"product before extension",
       [](BundleSpec& s) {
         // Both fields are broken, and the product message is expected, which fixes the order of
         // the two checks.
         s.product = "X";
         s.extension = "";
       },
       kProduct},
      {"dotted extension", [](BundleSpec& s) { s.extension = ".ntlproject"; }, nullptr},
      {"upper-case extension", [](BundleSpec& s) { s.extension = "NTLPROJECT"; }, nullptr},
      {"empty extension", [](BundleSpec& s) { s.extension = ""; }, kExtension},
      {"lone dot", [](BundleSpec& s) { s.extension = "."; }, kExtension},
      {"inner dot", [](BundleSpec& s) { s.extension = "ntl.project"; }, kExtension},
      {"two leading dots", [](BundleSpec& s) { s.extension = "..ntl"; }, kExtension},
      {"33 bytes", [](BundleSpec& s) { s.extension = std::string(33, 'x'); }, kExtension},
      {"32 bytes", [](BundleSpec& s) { s.extension = std::string(32, 'x'); }, nullptr},
      {"minimum 0",
       [](BundleSpec& s) {
         s.min_schema_version = 0;
         s.max_asset_bytes = 0;  // the schema rule comes first
       },
       kSchema},
      {"minimum above current", [](BundleSpec& s) { s.min_schema_version = 2; }, kSchema},
      {"one entry", [](BundleSpec& s) { s.max_entries = 1; }, kLimits},
      {"two entries", [](BundleSpec& s) { s.max_entries = 2; }, nullptr},
      {"zero ratio", [](BundleSpec& s) { s.max_compression_ratio = 0; }, kLimits},
      {"zero name bytes", [](BundleSpec& s) { s.max_original_name_bytes = 0; }, kLimits},
      {"zero total", [](BundleSpec& s) { s.max_total_bytes = 0; }, kLimits},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Built anew for each case, so that one case's change does not carry over into the next.
    BundleSpec spec = project_spec();
    c.change(spec);
    auto r = spec.validate();
    if (c.error == nullptr) {
      // The streamed error is evaluated only if the expectation fails, so error() is not called on
      // a result that holds a value.
      EXPECT_TRUE(r.has_value()) << r.error();
      continue;
    }
    // A failed ASSERT leaves the whole test, so the cases after it do not run; the trace names the
    // one that stopped it.
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().kind(), BundleErrorKind::InvalidSpec);
    EXPECT_EQ(r.error().message(), std::string("invalid bundle specification: ") + c.error);
  }
}

TEST(BundleSpec, ExtensionLosesOneLeadingDot) {
  BundleSpec spec = project_spec();
  spec.extension = ".ntlproject";
  EXPECT_EQ(bundle_extension(spec).value(), "ntlproject");
  spec.extension = "ntlproject";
  EXPECT_EQ(bundle_extension(spec).value(), "ntlproject");
  // Letter case is kept: the dot is what gets removed, and nothing is folded to lower case.
  spec.extension = "NTL-Project";
  EXPECT_EQ(bundle_extension(spec).value(), "NTL-Project");
}

class BundleTarget : public ::testing::Test {
 protected:
  testing_support::TempDir temp_;
  // temp_ must stay declared above this line: members are initialised in declaration order, and
  // this reference binds to what temp_.path() returns.
  const std::filesystem::path& dir_ = temp_.path();
};

TEST_F(BundleTarget, AppendsTheExtensionUnlessTheNameHasIt) {
  struct Case {
    const char* name;
    const char* target;
  };
  // The match with the spec's extension ignores case but keeps the user's spelling, as
  // Mix.NTLPROJECT shows. Another extension is kept and added to, not replaced, and "mix." keeps
  // its own dot, hence the two dots.
  const Case cases[] = {
      {"mix.wav", "mix.wav.ntlproject"},
      {"mix", "mix.ntlproject"},
      {"Mix.NTLPROJECT", "Mix.NTLPROJECT"},
      {"mix.ntlproject", "mix.ntlproject"},
      {"mix.", "mix..ntlproject"},
      {".ntlproject", ".ntlproject.ntlproject"},  // a hidden name, not an extension
  };
  const BundleSpec spec = project_spec();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto target = resolve_bundle_target(spec, dir_ / c.name);
    ASSERT_TRUE(target.has_value()) << target.error();
    EXPECT_EQ(*target, dir_ / c.target);
  }
}

TEST_F(BundleTarget, BareNameResolvesInTheCurrentFolder) {
  // A bare name has an empty parent path, which must not count as a missing folder. The result
  // stays relative, with no "./" in front, since path equality would see that as different.
  auto target = resolve_bundle_target(project_spec(), "song.wav");
  ASSERT_TRUE(target.has_value()) << target.error();
  EXPECT_EQ(*target, std::filesystem::path("song.wav.ntlproject"));
}

TEST_F(BundleTarget, RefusesMissingFoldersNamelessTargetsAndBadExtensions) {
  // The message names the parent, /nope, and not the requested target, so this case needs a
  // machine without such a folder.
  auto missing = resolve_bundle_target(project_spec(), "/nope/x");
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().kind(), BundleErrorKind::Io);
  EXPECT_EQ(missing.error().message(),
            "I/O error while locating the bundle directory at /nope: bundle directory does not "
            "exist");

  // A file where the folder should be is no folder either.
  std::ofstream(dir_ / "plain") << "x";
  // The stream above was a temporary, closed at the end of its statement, so "plain" already
  // exists as a regular file when it is used as the parent.
  auto file = resolve_bundle_target(project_spec(), dir_ / "plain" / "mix");
  ASSERT_FALSE(file.has_value());
  EXPECT_EQ(file.error().kind(), BundleErrorKind::Io);

  // Joining with an empty path leaves a trailing separator and so an empty file name, while ".."
  // is a path element that names no new file.
  for (const std::filesystem::path& p : {dir_ / "", dir_ / ".."}) {
    auto nameless = resolve_bundle_target(project_spec(), p);
    ASSERT_FALSE(nameless.has_value()) << p;
    EXPECT_EQ(nameless.error().message(),
              "invalid bundle specification: bundle target must have a file name");
  }

  // Folder and file name are both good here, so the extension is the one thing left to refuse, and
  // the error is the same as from validate.
  BundleSpec bad = project_spec();
  bad.extension = "ntl.project";
  auto ext = resolve_bundle_target(bad, dir_ / "mix");
  ASSERT_FALSE(ext.has_value());
  EXPECT_EQ(ext.error().message(),
            "invalid bundle specification: extension must contain only ASCII letters, digits, "
            "or hyphens");
}

}  // namespace
