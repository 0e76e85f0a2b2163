/*
 * Tests reading a bundle back, from the ZIP directory through the manifest to the bytes of an
 * asset. write_good() makes a proper bundle with the real writer, and python_zip() builds or
 * alters archives in ways the writer does not offer. read_bundle() is expected to refuse a bad
 * directory or manifest, but it does not verify asset content; that happens in read_bundle_asset()
 * while the bytes flow to the sink. check_manifest() is also tested directly, without an archive.
 */
#include "project/bundle/bundle_reader.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>

#include "project/bundle/digest.h"
#include "scripted_stream.h"
#include "test_specs.h"
#include "testing/commands.h"
#include "testing/finish_within.h"
#include "testing/temp_dir.h"

namespace {

using namespace project::bundle;
namespace fs = std::filesystem;

constexpr const char* kMedia = "audio/x-interleaved-stereo-f32le";
// Compared byte for byte after reading, so the reader must return the stored text and not a
// reformatted one.
const std::string kDocument = "{\n  \"product\": \"nattle\",\n  \"schemaVersion\": 1\n}";

using test::project_spec;

// Gives repeatable bytes that cover the full range: index 0 gives 11, index 1 gives 48, and index
// 7 gives 270 & 0xff = 14. As 37 is odd, 256 bytes in a row contain each value once, zero
// included.
std::string pattern(std::size_t n) {
  std::string s(n, '\0');
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 37 + 11) & 0xff);
  return s;
}

// A bundle of the writer's own with two assets.
fs::path write_good(const testing_support::TempDir& dir, const std::string& source) {
  // Two assets plus the manifest and the document make four entries, which is exactly the limit of
  // project_spec(). Several cases below depend on that.
  std::vector<AssetSource> assets;
  assets.push_back(
      {"audio/source.f32", "source.f32", kMedia, std::make_unique<test::ScriptedStream>(source)});
  // Sixteen bytes of value 7, which a later case stores again under another name.
  std::vector<std::byte> reference(16, std::byte{7});
  assets.push_back({"audio/reference.f32", "reference.f32", kMedia, reference});
  return write_bundle(
             project_spec(), dir / "good",
             [] { return std::expected<std::string, base::json::JsonError>(kDocument); },
             std::move(assets))
      .value();
}

// python3's zipfile makes the archives the writer never would. Each line of
// `entries` is "name|method|mode|data" (mode in octal, 0 for none; data "@N" is N
// spaces); `copy` first takes every entry of an existing bundle except those
// named again, and "!upper" turns the manifest's digests to upper case.
void python_zip(const fs::path& out, const std::string& entries, const fs::path& copy = {}) {
  // Entries named in `entries` are left out of the copy and written afresh at the end, so "~drop",
  // which skips the writing, removes an entry. The data field is split off last and may itself
  // contain "|", but not a line break. A mode goes into the upper 16 bits of the external
  // attributes, and create_system 3 marks it as Unix, which gives those bits their meaning. The
  // method numbers are those of ZIP: 0 stored, 8 deflate, 12 bzip2.
  const std::string script =
      "import zipfile,sys,json\n"
      "out, spec, src = sys.argv[1], sys.argv[2], sys.argv[3]\n"
      "lines = [l for l in spec.split(\"\\n\") if l]\n"
      "named = {l.split(\"|\")[0] for l in lines if not l.startswith(\"!\")}\n"
      "z = zipfile.ZipFile(out, \"w\")\n"
      "if src:\n"
      "    s = zipfile.ZipFile(src)\n"
      "    for i in s.infolist():\n"
      "        if i.filename in named: continue\n"
      "        data = s.read(i.filename)\n"
      "        if i.filename == \"manifest.json\" and \"!upper\" in lines:\n"
      "            m = json.loads(data)\n"
      "            m[\"document\"][\"sha256\"] = m[\"document\"][\"sha256\"].upper()\n"
      "            for a in m[\"assets\"]: a[\"sha256\"] = a[\"sha256\"].upper()\n"
      "            data = json.dumps(m, indent=2).encode()\n"
      "        z.writestr(i, data)\n"
      "for l in lines:\n"
      "    if l.startswith(\"!\"): continue\n"
      "    name, method, mode, data = l.split(\"|\", 3)\n"
      "    if data.startswith(\"@\"): data = \" \" * int(data[1:])\n"
      "    if data == \"~drop\": continue\n"
      "    i = zipfile.ZipInfo(name)\n"
      "    i.compress_type = int(method)\n"
      "    if int(mode, 8): i.external_attr = int(mode, 8) << 16; i.create_system = 3\n"
      "    z.writestr(i, data)\n"
      "z.close()\n";
  // An empty `copy` still has to be passed as a quoted empty argument, so that sys.argv[3] exists
  // and reads as false in the script.
  const std::string command = "/usr/bin/python3 -c " + testing_support::shell_quoted(script) + " " +
                              testing_support::shell_quoted(out) + " " +
                              testing_support::shell_quoted(entries) + " " +
                              testing_support::shell_quoted(copy.string());
  ASSERT_EQ(testing_support::run_shell(command).status, 0) << command;
}

TEST(BundleReader, ReadsWhatTheWriterWroteAndStreamsAnAssetOut) {
  testing_support::TempDir dir;
  // Long enough to need several pieces, so the copy has to join them in the right order.
  const std::string source = pattern(200000);
  const fs::path path = write_good(dir, source);
  auto read = read_bundle(project_spec(), path);
  ASSERT_TRUE(read.has_value()) << read.error();
  EXPECT_EQ(read->document, kDocument);
  EXPECT_EQ(read->header.schema_version, 1u);
  ASSERT_EQ(read->manifest.assets.size(), 2u);
  std::string out;
  const EntrySink sink =
      [&](std::span<const std::byte> piece) -> std::expected<void, std::error_code> {
    out.append(reinterpret_cast<const char*>(piece.data()), piece.size());
    return {};
  };
  // Takes the manifest from the earlier read, so the two calls belong together: first
  // read_bundle(), then the asset by its entry name.
  auto copied = read_bundle_asset(project_spec(), path, read->manifest, "audio/source.f32", sink);
  ASSERT_TRUE(copied.has_value()) << copied.error();
  EXPECT_EQ(out, source);
  // The lookup of a declared asset respects case, unlike the check for duplicates. The path does
  // not exist, so an I/O error here would mean the file was opened first.
  EXPECT_EQ(
      read_bundle_asset(project_spec(), dir / "gone", read->manifest, "audio/Source.f32", sink)
          .error()
          .message(),
      "bundle has no declared asset 'audio/Source.f32'");  // before the file is opened
}

// A FIFO named as a project blocked the open until a writer came (forever, with
// none); a folder reached the ZIP reader. Both are refused at the open, and so is
// an asset read through either.
TEST(BundleReader, RefusesWhatIsNotARegularFileWithoutWaiting) {
  testing_support::TempDir dir;
  const fs::path fifo = dir / "pipe.ntlproject";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  fs::create_directory(dir / "folder.ntlproject");
  for (const fs::path& path : {fifo, dir / "folder.ntlproject"}) {
    // Starts as an unrelated error, so a read that does not store its result fails on the message
    // below.
    std::expected<ReadBundle, BundleError> r = std::unexpected(BundleError{errors::SizeOverflow{}});
    // The second function opens the way for a read that is stuck on the FIFO.
    testing_support::finish_within(
        "reading a bundle on " + path.string(), std::chrono::seconds(2),
        [&] { r = read_bundle(project_spec(), path); },
        [&] { testing_support::unblock_fifo(fifo); });
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), "I/O error while opening the project bundle at " +
                                       path.string() + ": not a regular file");
  }
}

// Each case breaks one rule that can be judged from the ZIP directory alone, and expects the
// message of that rule and no other.
TEST(BundleReader, RefusesHostileDirectoriesBeforeInflatingAnything) {
  testing_support::TempDir dir;
  struct Case {
    const char* name;
    std::string entries;
    std::string error;  // a message, or its start when it ends in "…"
  };
  // Limits are tested just past their edge: five entries against four, 16385 bytes against 16384.
  // The ratio case uses 32768 spaces, the largest document allowed, so the size check lets it pass
  // and its extreme compression is what gets refused. The modes 40755 and 120777 are the Unix
  // types for a folder and a symbolic link; the folder is already refused for the slash at the end
  // of its name. The deflated asset is small and has a regular mode, so its method is the reason.
  const Case cases[] = {
      {"five entries", "a|0|0|x\nb|0|0|x\nc|0|0|x\nd|0|0|x\ne|0|0|x\n",
       "bundle has 5 entries; maximum is 4"},
      {"parent component", "../x|0|0|x\n", "unsafe ZIP entry path '../x'"},
      {"absolute", "/x|0|0|x\n", "unsafe ZIP entry path '/x'"},
      {"colon", "a:b|0|0|x\n", "unsafe ZIP entry path 'a:b'"},
      {"folder", "d/|0|40755|\n", "unsafe ZIP entry path 'd/'"},
      {"symbolic link", "link|0|120777|target\n", "ZIP entry 'link' is not a regular file"},
      {"case twins", "A.json|0|0|x\na.json|0|0|x\n", "duplicate ZIP entry 'a.json'"},
      {"deflated asset", "audio/source.f32|8|100600|@1000\n",
       "asset entry 'audio/source.f32' must be stored without ZIP compression"},
      {"bzip2", "project.json|12|0|@1000\n",
       "entry 'project.json' uses unsupported ZIP compression"},
      {"ratio", "project.json|8|0|@32768\n", "entry 'project.json' expands from …"},
      {"long manifest", "manifest.json|0|0|@16385\n",
       "entry 'manifest.json' has 16385 bytes; maximum is 16384"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path path = dir / (std::string(c.name) + ".ntlproject");
    python_zip(path, c.entries);
    auto r = read_bundle(project_spec(), path);
    ASSERT_FALSE(r.has_value());
    // The compressed size depends on the zlib in use, so the ratio message is compared only up to
    // the numbers.
    if (c.error.ends_with("…")) {
      // The ellipsis takes three bytes in UTF-8, hence the 3. rfind() with position 0 tests for a
      // prefix.
      EXPECT_EQ(r.error().message().rfind(c.error.substr(0, c.error.size() - 3), 0), 0u)
          << r.error();
      EXPECT_EQ(r.error().kind(), BundleErrorKind::RatioExceeded);
    } else {
      EXPECT_EQ(r.error().message(), c.error);
    }
  }
}

// The claimed size stays far below the asset limit, so the comparison with the length of the file
// has to catch it.
TEST(BundleReader, RefusesADirectoryClaimingMoreBytesThanTheFileHolds) {
  testing_support::TempDir dir;
  const fs::path path = dir / "forged.ntlproject";
  python_zip(path, "audio/source.f32|0|0|abcd\n");
  // The central directory's compressed size of the one entry: offset 20 of its record.
  const std::string patch =
      "import sys\n"
      "b = bytearray(open(sys.argv[1], \"rb\").read())\n"
      "at = b.rfind(b\"PK\\x01\\x02\") + 20\n"
      "b[at:at + 4] = (1000000).to_bytes(4, \"little\")\n"
      "open(sys.argv[1], \"wb\").write(bytes(b))\n";
  ASSERT_EQ(
      testing_support::run_shell("/usr/bin/python3 -c " + testing_support::shell_quoted(patch) +
                                 " " + testing_support::shell_quoted(path))
          .status,
      0);
  // The message gives the length of the whole archive as the actual size, since an entry cannot
  // hold more than that.
  auto r = read_bundle(project_spec(), path);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().message(), "entry 'audio/source.f32' has " +
                                     std::to_string(fs::file_size(path)) +
                                     " bytes; expected 1000000");
}

// Alters a good bundle in one respect per case. Faults in the set of entries must stop
// read_bundle(), while changed asset bytes must get past it and fail in the copy.
TEST(BundleReader, HoldsTheArchiveToItsManifest) {
  testing_support::TempDir dir;
  // Letters only: the altered copy goes to python on its command line.
  std::string source(5000, 'a');
  for (std::size_t i = 0; i < source.size(); ++i) source[i] = static_cast<char>('a' + i % 26);
  const fs::path good = write_good(dir, source);
  std::string altered = source;
  // Index 100 held 'w' (100 % 26 = 22), so exactly one byte differs.
  altered[100] = 'Z';  // same size; zipfile writes a CRC that matches
  struct Case {
    const char* name;
    std::string entries;
    std::string error;  // empty: the manifest and document read
  };
  // The extra entry makes five and fails on the count before its name is looked at. Swapping the
  // reference asset for another name keeps four entries and the same 16 bytes, so the names have
  // to be compared; the missing entry is reported ahead of the undeclared one. Upper-case digests
  // must be accepted for the document as well as for the assets.
  const Case cases[] = {
      {"extra entry", "notes.txt|0|0|x\n", "bundle has 5 entries; maximum is 4"},
      {"missing asset", "audio/reference.f32|0|0|~drop\n",
       "bundle is missing entry 'audio/reference.f32'"},
      {"undeclared entry in its place",
       "audio/reference.f32|0|0|~drop\naudio/other.f32|0|0|" + std::string(16, '\x07') + "\n",
       "bundle is missing entry 'audio/reference.f32'"},
      {"upper-case digests", "!upper\n", ""},
      {"altered asset", "audio/source.f32|0|0|" + altered + "\n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path path = dir / (std::string(c.name) + ".ntlproject");
    // Passing `good` makes this an edit of that bundle; `good` itself is only read, so the cases
    // do not affect one another.
    python_zip(path, c.entries, good);
    auto r = read_bundle(project_spec(), path);
    if (!c.error.empty()) {
      ASSERT_FALSE(r.has_value());
      EXPECT_EQ(r.error().message(), c.error);
      continue;
    }
    // Reached by the altered asset too, which shows that reading the manifest and document does
    // not hash assets.
    ASSERT_TRUE(r.has_value()) << r.error();
    std::size_t received = 0;
    auto copied = read_bundle_asset(
        project_spec(), path, r->manifest, "audio/source.f32",
        [&](std::span<const std::byte> piece) -> std::expected<void, std::error_code> {
          received += piece.size();
          return {};
        });
    if (std::string_view(c.name) == "altered asset") {
      ASSERT_FALSE(copied.has_value());
      EXPECT_EQ(copied.error().message(), "entry 'audio/source.f32' failed SHA-256 verification");
      EXPECT_EQ(received, source.size());  // the sink had every byte first
    } else {
      EXPECT_TRUE(copied.has_value()) << copied.error();
    }
  }

  // An entry no declaration names.
  BundleSpec roomy = project_spec();
  // Raises the limit by one so that the count no longer hides the check for undeclared entries.
  roomy.max_entries = 5;
  const fs::path extra = dir / "extra.ntlproject";
  python_zip(extra, "notes.txt|0|0|x\n", good);
  EXPECT_EQ(read_bundle(roomy, extra).error().message(),
            "bundle contains unreferenced entry 'notes.txt'");
}

// Applies one change per case to a valid manifest and expects the first rule it breaks to answer.
TEST(BundleReader, ChecksTheManifestInOrder) {
  BundleManifest m;
  m.product = "nattle";
  // Fields not set here keep their defaults, which must already be valid for the baseline check
  // below. The digests need only the right form, since no content is compared with them.
  m.document = {"project.json", 10, std::string(64, 'a')};
  m.assets = {{"audio/source.f32", "source.f32", kMedia, 8, std::string(64, 'b')}};
  struct Case {
    const char* name;
    void (*change)(BundleManifest&);
    const char* error;
  };
  // The three identical assets are duplicates as well, but 3 + 2 = 5 entries breaks the count, and
  // that is reported first. The document size is one byte above its limit of 32768, and the digest
  // has 63 characters where 64 are needed. "MANIFEST.json" and "AUDIO/source.f32" show that
  // reserved and duplicate names are compared without regard to case.
  const Case cases[] = {
      {"version 2", [](BundleManifest& x) { x.bundleVersion = 2; },
       "bundle format version 2 is unsupported; expected 1"},
      {"other product", [](BundleManifest& x) { x.product = "other"; },
       "project belongs to 'other', expected 'nattle'"},
      {"schema 2", [](BundleManifest& x) { x.documentSchemaVersion = 2; },
       "project schema version 2 is unsupported; expected 1 through 1"},
      {"document elsewhere", [](BundleManifest& x) { x.document.entry = "doc.json"; },
       "bundle is missing entry 'project.json'"},
      {"document too large", [](BundleManifest& x) { x.document.sizeBytes = 32769; },
       "entry 'project.json' has 32769 bytes; maximum is 32768"},
      {"digest of 63", [](BundleManifest& x) { x.assets[0].sha256.pop_back(); },
       "entry 'audio/source.f32' has an invalid SHA-256 digest"},
      {"reserved asset", [](BundleManifest& x) { x.assets[0].entry = "MANIFEST.json"; },
       "ZIP entry 'MANIFEST.json' is reserved by the project bundle format"},
      {"case twins",
       [](BundleManifest& x) {
         x.assets.push_back(x.assets[0]);
         x.assets[1].entry = "AUDIO/source.f32";
       },
       "duplicate ZIP entry 'AUDIO/source.f32'"},
      {"three assets",
       [](BundleManifest& x) {
         x.assets.push_back(x.assets[0]);
         x.assets.push_back(x.assets[0]);
       },
       "bundle has 5 entries; maximum is 4"},
      {"media type", [](BundleManifest& x) { x.assets[0].mediaType = ""; },
       "asset 'audio/source.f32' has invalid media type ''"},
      {"original name", [](BundleManifest& x) { x.assets[0].originalName = ".."; },
       "unsafe original asset name '..'"},
  };
  // Must pass first; otherwise the refusals below could come from the starting manifest and not
  // from the change.
  EXPECT_TRUE(check_manifest(project_spec(), m).has_value());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Works on a copy, so changes do not add up from case to case.
    BundleManifest changed = m;
    c.change(changed);
    auto r = check_manifest(project_spec(), changed);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().message(), c.error);
  }
}

}  // namespace
