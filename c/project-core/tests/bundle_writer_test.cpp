/*
 * Saves real bundles into temporary folders and examines them with zipinfo, unzip and Python as
 * well as with the project's own reader. Document text and assets go through write_bundle into one
 * file, whose entry order, compression, mode, digests and contents are then compared with what
 * went in. Other tests make the save fail and compare folder listings, so that a left-over
 * temporary or a lost target shows. The command-line tools must be installed, with Python at
 * /usr/bin/python3.
 */
#include "project/bundle/bundle_writer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "project/bundle/bundle_reader.h"
#include "project/bundle/digest.h"
#include "project/bundle/manifest.h"
#include "scripted_stream.h"
#include "test_specs.h"
#include "testing/commands.h"
#include "testing/temp_dir.h"

namespace {

using namespace project::bundle;
namespace fs = std::filesystem;

constexpr const char* kMedia = "audio/x-interleaved-stereo-f32le";

using test::ScriptedStream;

using test::project_spec;

// The lambda owns its string and returns a copy, so the encoder does not depend on the caller's
// argument and gives the same text however often it is called.
DocumentEncoder document_text(std::string text) {
  return [text = std::move(text)]() -> std::expected<std::string, base::json::JsonError> {
    return text;
  };
}

// Its size, digest and extracted text are compared exactly, so the spaces and line breaks are part
// of the test data.
const std::string kDocument =
    "{\n  \"product\": \"nattle\",\n  \"schemaVersion\": 1,\n  \"notes\": \"a small project\"\n}";

// Repeatable bytes that do not simply cycle. i * 131 alone would repeat after 256 bytes; adding i
// / 7 shifts it, so byte 0 is 0 but byte 256 is 36. For i = 7 the sum is 917 + 1 = 918, and its
// low eight bits are 150.
std::string samples(std::size_t bytes) {
  std::string s(bytes, '\0');
  for (std::size_t i = 0; i < bytes; ++i) s[i] = static_cast<char>((i * 131 + i / 7) & 0xff);
  return s;
}

std::vector<std::byte> bytes_of(const std::string& text) {
  std::vector<std::byte> out(text.size());
  std::memcpy(out.data(), text.data(), text.size());
  return out;
}

// Uses both forms of asset, a stream and bytes in memory. The source goes in before the reference,
// the reverse of name order, so the sorting done by the writer can be seen. The vector is filled
// with push_back because a unique_ptr cannot be copied out of an initializer list.
std::vector<AssetSource> two_assets(const std::string& source, const std::string& reference) {
  std::vector<AssetSource> assets;
  assets.push_back(
      {"audio/source.f32", "source.f32", kMedia, std::make_unique<ScriptedStream>(source)});
  assets.push_back({"audio/reference.f32", "reference.f32", kMedia, bytes_of(reference)});
  return assets;
}

// The names in the folder, so that a left-over temporary shows.
std::vector<std::string> names_in(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  // directory_iterator promises no order, and the callers compare whole lists.
  std::sort(names.begin(), names.end());
  return names;
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(BundleWriter, ASavedProjectOpensInUnzipZipinfoAndPython) {
  testing_support::TempDir dir;
  const std::string source = samples(48000 * 8);
  const std::string reference = samples(800);
  auto written = write_bundle(project_spec(), dir / "mix", document_text(kDocument),
                              two_assets(source, reference));
  ASSERT_TRUE(written.has_value()) << written.error();
  // The writer returns the path it resolved, with the extension added, and not the path it was
  // given.
  EXPECT_EQ(*written, dir / "mix.ntlproject");
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"mix.ntlproject"});
  const std::string file = testing_support::shell_quoted(*written);

  // The manifest comes first, then the project document, then the assets sorted by entry name,
  // although two_assets supplies the source first.
  EXPECT_EQ(testing_support::checked_output("zipinfo -1 " + file),
            "manifest.json\nproject.json\naudio/reference.f32\naudio/source.f32\n");
  const std::string listing = testing_support::checked_output("zipinfo -l " + file);
  for (const char* name :
       {"manifest.json", "project.json", "audio/reference.f32", "audio/source.f32"}) {
    std::istringstream lines(listing);
    std::string line;
    bool found = false;
    while (std::getline(lines, line)) {
      // The entry name is the last column, so the end of the line is compared. Requiring the line
      // to be longer than the name keeps the unsigned subtraction from wrapping round.
      if (line.size() > std::strlen(name) &&
          line.compare(line.size() - std::strlen(name), std::string::npos, name) == 0) {
        found = true;
        // Searching backwards from position 0 can match only at the start of the line, so this is
        // a prefix test on the mode column: read and write for the owner alone.
        EXPECT_EQ(line.rfind("-rw-------", 0), 0u) << line;
        const bool asset = std::string_view(name).starts_with("audio/");
        // zipinfo prints "stor" for stored entries and "defN" for normally deflated ones. Audio is
        // expected uncompressed and the JSON compressed.
        EXPECT_NE(line.find(asset ? " stor " : " defN "), std::string::npos) << line;
      }
    }
    EXPECT_TRUE(found) << name << "\n" << listing;
  }
  const std::string verbose = testing_support::checked_output("zipinfo -v " + file);
  // The archive is far below the 4 GiB at which ZIP needs 64-bit fields, so zipinfo must report
  // none of them.
  EXPECT_EQ(verbose.find("64-bit sizes"), std::string::npos);
  EXPECT_EQ(verbose.find("Zip64"), std::string::npos);
  EXPECT_NE(testing_support::checked_output("unzip -t " + file).find("No errors detected"),
            std::string::npos);

  // unzip extracts the manifest here, not the project's reader, so a mistake shared by reader and
  // writer would not hide itself.
  const std::string manifest_text =
      testing_support::checked_output("unzip -p " + file + " manifest.json");
  auto manifest = decode_bundle_manifest(manifest_text);
  ASSERT_TRUE(manifest.has_value()) << manifest.error();
  ASSERT_EQ(manifest->assets.size(), 2u);
  EXPECT_EQ(manifest->assets[0].entry, "audio/reference.f32");
  // Index 1 is the source because the manifest lists the assets in the same sorted order as the
  // archive.
  EXPECT_EQ(manifest->assets[1].sizeBytes, source.size());
  EXPECT_EQ(manifest->document.sizeBytes, kDocument.size());
  EXPECT_EQ(manifest->document.sha256, sha256_hex(kDocument));
  // sha256sum prints a dash for standard input after two spaces, which is why that suffix is added
  // to the digest from the manifest.
  EXPECT_EQ(testing_support::checked_output("unzip -p " + file + " audio/source.f32 | sha256sum"),
            manifest->assets[1].sha256 + "  -\n");
  EXPECT_EQ(testing_support::checked_output("unzip -p " + file + " project.json"), kDocument);

  // Python: no extra fields, Unix mode 0600, the time written is UTC.
  const std::string python = testing_support::checked_output(
      "/usr/bin/python3 -c 'import zipfile,sys,calendar,time\n"
      "z = zipfile.ZipFile(sys.argv[1])\n"
      "ok = all(i.extra == b\"\" and i.create_system == 3 and i.external_attr >> 16 == 0o100600\n"
      "         for i in z.infolist())\n"
      "age = time.time() - calendar.timegm(z.infolist()[0].date_time + (0, 0, -1))\n"
      "print(ok, -5 < age < 600)' " +
      file);
  // The first True covers extra fields, system and mode of all entries. The second reads the first
  // entry's time as UTC and wants it less than 600 seconds old and less than 5 seconds ahead of
  // the clock. A time written in a zone one hour away would be 3600 seconds off and print False.
  EXPECT_EQ(python, "True True\n");
}

// Saving over a linked project replaced the link with a file, leaving the link's
// target with the old project. The save writes through the link, atomically beside
// the target; a spec that owns its folder still replaces the link.
TEST(BundleWriter, SavesThroughALinkedProjectAndTheLinkStays) {
  testing_support::TempDir dir;
  fs::create_directory(dir / "store");
  const fs::path real = dir / "store" / "real.ntlproject";
  const fs::path link = dir / "linked.ntlproject";
  ASSERT_TRUE(write_bundle(project_spec(), real, document_text(kDocument), {}));
  fs::create_symlink(real, link);
  const std::string changed =
      "{\n  \"product\": \"nattle\",\n  \"schemaVersion\": 1,\n  \"notes\": \"changed\"\n}";
  const auto written = write_bundle(project_spec(), link, document_text(changed), {});
  ASSERT_TRUE(written) << written.error().message();
  EXPECT_TRUE(fs::is_symlink(link));
  // Reads the target by its own path, not through the link, which proves that the new text arrived
  // there.
  EXPECT_EQ(read_bundle(project_spec(), real).value().document, changed);
  EXPECT_EQ(names_in(dir / "store"), std::vector<std::string>{"real.ntlproject"});

  BundleSpec owned = project_spec();
  // With this off the link itself is what gets replaced: the path becomes a regular file, and the
  // old target keeps the "changed" document.
  owned.write_through_links = false;
  ASSERT_TRUE(write_bundle(owned, link, document_text(kDocument), {}));
  EXPECT_FALSE(fs::is_symlink(link));
  EXPECT_EQ(read_bundle(project_spec(), real).value().document, changed);
}

TEST(BundleWriter, JsonEntriesAreDeflatedUnlessTheyWouldExceedTheRatio) {
  testing_support::TempDir dir;
  struct Case {
    const char* name;
    std::string document;
    // In the ZIP format 8 means deflated and 0 means stored.
    const char* method;  // python's compress_type of project.json
  };
  // With these spaces the document is a little over 32000 bytes and would need more than 160
  // compressed bytes to stay within 200:1. A run of one character deflates to far fewer, so the
  // entry must be stored.
  const std::string filler(32000, ' ');
  const Case cases[] = {
      {"short", R"({"product":"nattle","schemaVersion":1})", "8"},
      {"ordinary", kDocument, "8"},
      {"compresses beyond 200:1",
       "{\"product\": \"nattle\", \"schemaVersion\": 1, \"x\": \"" + filler + "\"}", "0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto written = write_bundle(project_spec(), dir / c.name, document_text(c.document), {});
    ASSERT_TRUE(written.has_value()) << written.error();
    const std::string file = testing_support::shell_quoted(*written);
    EXPECT_EQ(testing_support::checked_output(
                  "/usr/bin/python3 -c 'import zipfile,sys\n"
                  "print(zipfile.ZipFile(sys.argv[1]).getinfo(\"project.json\").compress_type)' " +
                  file),
              std::string(c.method) + "\n");
    EXPECT_EQ(testing_support::checked_output("unzip -p " + file + " project.json"), c.document);
  }
  // 200 bytes cannot exceed 200:1, as deflated data takes at least one byte. The 40001 spaces
  // below would need at least 201 compressed bytes to stay within the ratio and take far fewer.
  EXPECT_EQ(choose_entry_compression("project.json", std::string(200, ' '), 200).value(),
            EntryCompression::Deflated);
  EXPECT_EQ(choose_entry_compression("project.json", std::string(40001, ' '), 200).value(),
            EntryCompression::Stored);
}

TEST(BundleWriter, RefusalsLeaveTheTargetAsItWasAndNoTemporary) {
  testing_support::TempDir dir;
  fs::create_directory(dir / "folder.ntlproject");
  // A rename needs write permission on the folder, not on the file it replaces, so a read-only
  // target is refused only if the writer checks for it.
  std::ofstream(dir / "locked.ntlproject") << "old";
  fs::permissions(dir / "locked.ntlproject",
                  fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  std::ofstream(dir / "kept.ntlproject") << "old bundle";
  ASSERT_EQ(::mkfifo((dir / "pipe.ntlproject").c_str(), 0600), 0);
  fs::create_symlink(dir / "pipe.ntlproject", dir / "link.ntlproject");
  struct Case {
    const char* name;
    const char* target;
    // A function and not a vector, because an asset may own a stream and cannot be copied out of a
    // const table; calling it builds a fresh set.
    std::vector<AssetSource> (*assets)();
    std::string error;
  };
  const Case cases[] = {
      {"case twins", "a",
       [] {
         std::vector<AssetSource> v;
         v.push_back({"audio/source.f32", "source.f32", kMedia, bytes_of("x")});
         // Differs from the first name in letter case alone. The check ignores case, and the
         // message names the entry added second.
         v.push_back({"audio/SOURCE.f32", "source.f32", kMedia, bytes_of("y")});
         return v;
       },
       "duplicate ZIP entry 'audio/SOURCE.f32'"},
      {"a third asset", "b",
       [] {
         std::vector<AssetSource> v = two_assets("12345678", "87654321");
         // Three assets plus the manifest and the project document make 5 entries, one above the
         // limit of 4 in this spec.
         v.push_back({"audio/third.f32", "third.f32", kMedia, bytes_of("z")});
         return v;
       },
       "bundle has 5 entries; maximum is 4"},
      {"a stream above the asset limit", "c",
       [] {
         auto s = std::make_unique<ScriptedStream>("x");
         // Makes the stream report one byte more than the asset limit without creating that much
         // data; the refusal rests on the reported size, not on the one byte it holds.
         s->claimed = 576000001;
         std::vector<AssetSource> v;
         v.push_back({"audio/source.f32", "source.f32", kMedia, std::move(s)});
         return v;
       },
       "entry 'audio/source.f32' has 576000001 bytes; maximum is 576000000"},
      {"a folder in the target's place", "folder", [] { return std::vector<AssetSource>{}; },
       "I/O error while preparing a project bundle at {dir}/folder.ntlproject: Is a directory"},
      {"a read-only target", "locked.ntlproject", [] { return std::vector<AssetSource>{}; },
       "I/O error while preparing a project bundle at {dir}/locked.ntlproject: Permission "
       "denied"},
      // A rename would swap the FIFO for the bundle and report it written.
      {"a FIFO in the target's place", "pipe.ntlproject", [] { return std::vector<AssetSource>{}; },
       "I/O error while preparing a project bundle at {dir}/pipe.ntlproject: Invalid argument"},
      {"a link to a FIFO", "link.ntlproject", [] { return std::vector<AssetSource>{}; },
       "I/O error while preparing a project bundle at {dir}/link.ntlproject: Invalid argument"},
      {"a stream that changes on its second pass", "kept",
       [] {
         std::vector<AssetSource> v;
         // The second string is what the stream gives when it is read again. The length is the
         // same and the last byte differs, so the size cannot reveal the change and the digest has
         // to.
         v.push_back({"audio/source.f32", "source.f32", kMedia,
                      std::make_unique<ScriptedStream>("12345678", "12345679")});
         return v;
       },
       "entry 'audio/source.f32' failed SHA-256 verification"},
      {"a stream that grows on its second pass", "kept",
       [] {
         std::vector<AssetSource> v;
         // Here the second pass is one byte longer, and the size error is expected instead of the
         // digest error.
         v.push_back({"audio/source.f32", "source.f32", kMedia,
                      std::make_unique<ScriptedStream>("12345678", "123456789")});
         return v;
       },
       "entry 'audio/source.f32' has 9 bytes; expected 8"},
  };
  // Taken after the setup, so it holds the prepared targets; a name added or lost by a refused
  // save makes the comparison fail.
  const auto before = names_in(dir.path());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = write_bundle(project_spec(), dir / c.target, document_text(kDocument), c.assets());
    ASSERT_FALSE(r.has_value());
    std::string expected = c.error;
    // The temporary folder is known only at run time, so the table writes the five characters
    // {dir} in its place. Messages without a path go through unchanged.
    if (auto at = expected.find("{dir}"); at != std::string::npos) {
      expected.replace(at, 5, dir.path().string());
    }
    EXPECT_EQ(r.error().message(), expected);
    EXPECT_EQ(names_in(dir.path()), before);
  }
  // Both second-pass failures were aimed at this file, so its old content shows that the target is
  // left alone until the new bundle has been verified.
  EXPECT_EQ(read_file(dir / "kept.ntlproject"), "old bundle");
  EXPECT_TRUE(fs::is_fifo(dir / "pipe.ntlproject"));
}

TEST(BundleWriter, ChecksTheDocumentItWrites) {
  testing_support::TempDir dir;
  auto other = write_bundle(project_spec(), dir / "x",
                            document_text(R"({"product":"other","schemaVersion":1})"), {});
  EXPECT_EQ(other.error().message(), "project belongs to 'other', expected 'nattle'");
  BundleSpec range = project_spec();
  // The spec's minimum is not changed, yet the message says 2 through 2: a save demands the
  // current version, though a read may take older ones.
  range.schema_version = 2;
  auto old = write_bundle(range, dir / "x", document_text(kDocument), {});
  EXPECT_EQ(old.error().message(), "project schema version 1 is unsupported; expected 2 through 2");
  auto failing =
      write_bundle(project_spec(), dir / "x",
                   [] {
                     // The encoder can fail as well, and the writer passes its text on behind a
                     // prefix that says what it was doing.
                     return std::expected<std::string, base::json::JsonError>(
                         std::unexpected(base::json::JsonError{"string is not valid UTF-8"}));
                   },
                   {});
  EXPECT_EQ(failing.error().message(),
            "JSON error while serializing the project document: string is not valid UTF-8");
  BundleSpec small = project_spec();
  // The limit applies to the encoded text, and the message gives its full size, taken from
  // kDocument so that editing the constant does not break the test.
  small.max_document_bytes = 10;
  EXPECT_EQ(
      write_bundle(small, dir / "x", document_text(kDocument), {}).error().message(),
      "entry 'project.json' has " + std::to_string(kDocument.size()) + " bytes; maximum is 10");
  // The refused saves share one target that did not exist before, so neither a bundle nor a
  // temporary may remain.
  EXPECT_TRUE(names_in(dir.path()).empty());
}

}  // namespace
