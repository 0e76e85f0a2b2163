/*
 * Exercises a folder of presets through its path, write and read functions, on real files in
 * temporary folders. Writing takes an encoder callback that supplies the document's JSON, and
 * reading takes a decoder callback that turns the stored bytes into the caller's type. The helpers
 * here supply both, with a document reduced to its name. A file that cannot be read or decoded
 * becomes a line in the listing's failures, while the other entries are still returned.
 */
#include "project/bundle/preset_library.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "base/json.h"
#include "test_specs.h"
#include "testing/temp_dir.h"

namespace {

using namespace project::bundle;
namespace fs = std::filesystem;

PresetLibrary library_in(const fs::path& folder) {
  return {folder, test::preset_spec()};
}

// A preset entry reduced to its name.
DocumentEncoder named(std::string name) {
  // The closure owns its copy of the name, so the encoder can be used after the argument is gone.
  // The name goes into the JSON unescaped and must therefore hold no quotes, backslashes or
  // control characters.
  return [name = std::move(name)]() -> std::expected<std::string, base::json::JsonError> {
    return "{\n  \"product\": \"nattle\",\n  \"schemaVersion\": 1,\n  \"name\": \"" + name +
           "\"\n}";
  };
}
std::expected<std::string, base::json::JsonError> name_of(std::string_view bytes) {
  auto v = base::json::parse(bytes);
  if (!v) return std::unexpected(std::move(v.error()));
  const base::json::Value* name = v->find("name");
  if (name == nullptr) return std::unexpected(base::json::JsonError{"missing field `name`"});
  // Copied into a string of its own, since the parsed value ends with this function.
  return std::string(name->as_string());
}

TEST(PresetLibrary, EntryIdsAreShortPlainNames) {
  const PresetLibrary library = library_in("/t/presets");
  EXPECT_EQ(library_entry_path(library, "67e55044-10b1-426f-9247-bb680e5fe0c8").value(),
            fs::path("/t/presets/67e55044-10b1-426f-9247-bb680e5fe0c8.ntlvoice"));
  EXPECT_EQ(library_entry_path(library, std::string(96, 'a')).value().filename(),
            std::string(96, 'a') + ".ntlvoice");
  // 97 letters is one over the longest accepted ID; the others are empty or hold a character that
  // is not allowed.
  for (const std::string& id : {std::string(97, 'a'), std::string(), std::string("a.b"),
                                std::string("a b"), std::string("a/b")}) {
    SCOPED_TRACE(id);
    auto r = library_entry_path(library, id);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().message(), "invalid project document: invalid library entry ID");
  }
}

TEST(PresetLibrary, WritesIntoNewFoldersAndListsEntriesByIdSkippingTheRest) {
  testing_support::TempDir dir;
  const fs::path folder = dir / "a" / "b" / "Presets";
  const PresetLibrary library = library_in(folder);
  // The folder does not exist yet, and that reads as an empty library rather than an error.
  EXPECT_TRUE(read_library<std::string>(library, name_of).value().entries.empty());

  // Written out of order on purpose. The listing below is in byte order, so "B" comes before "a",
  // and "a" before "a-1". Having both "b" and "B" needs a file system that tells case apart.
  for (const char* id : {"b", "B", "a-1", "a"}) {
    auto written = write_library_entry(library, id, named(std::string("preset ") + id));
    ASSERT_TRUE(written.has_value()) << written.error();
    EXPECT_EQ(*written, folder / (std::string(id) + ".ntlvoice"));
  }
  // Writing to an ID in use replaces the entry: the listing still has four, and "a" shows the new
  // name.
  ASSERT_TRUE(write_library_entry(library, "a", named("preset a again")).has_value());
  // Things a scan must pass over.
  std::ofstream(folder / "x.NTLVOICE") << "x";
  std::ofstream(folder / "a.b.ntlvoice") << "x";
  std::ofstream(folder / ".output-Ab12Cd.part") << "x";
  fs::create_directory(folder / "sub.ntlvoice");
  fs::create_symlink(folder / "b.ntlvoice", folder / "link.ntlvoice");
  // Opening a FIFO for reading normally blocks until a writer appears, so a scan that opened it
  // that way would hang here.
  ASSERT_EQ(::mkfifo((folder / "fifo.ntlvoice").c_str(), 0600), 0);
  // Name and file type are both right, so this one is tried and reported instead of skipped.
  std::ofstream(folder / "bad.ntlvoice") << "not a bundle";

  auto listing = read_library<std::string>(library, name_of);
  ASSERT_TRUE(listing.has_value()) << listing.error();
  std::vector<std::string> ids, names;
  for (const auto& e : listing->entries) {
    ids.push_back(e.id);
    names.push_back(e.document);
  }
  EXPECT_EQ(ids, (std::vector<std::string>{"B", "a", "a-1", "b"}));
  EXPECT_EQ(names[1], "preset a again");
  ASSERT_EQ(listing->failures.size(), 1u);
  // rfind from position 0 can match only at the start, so this checks the prefix and leaves the
  // rest of the ZIP error open.
  EXPECT_EQ(
      listing->failures[0].rfind(
          (folder / "bad.ntlvoice").string() + ": ZIP error while opening the project bundle: ", 0),
      0u)
      << listing->failures[0];
}

TEST(PresetLibrary, ReportsEntriesWhoseDocumentDoesNotDecode) {
  testing_support::TempDir dir;
  const PresetLibrary library = library_in(dir.path());
  ASSERT_TRUE(write_library_entry(library, "ok", named("fine")).has_value());
  // The write succeeds because a missing name matters only to name_of, which runs when the library
  // is read.
  ASSERT_TRUE(write_library_entry(library, "nameless", [] {
                return std::expected<std::string, base::json::JsonError>(
                    R"({"product":"nattle","schemaVersion":1})");
              }).has_value());
  auto listing = read_library<std::string>(library, name_of).value();
  ASSERT_EQ(listing.entries.size(), 1u);
  EXPECT_EQ(listing.entries[0].id, "ok");
  EXPECT_EQ(listing.failures,
            std::vector<std::string>{(dir / "nameless.ntlvoice").string() +
                                     ": JSON error while deserializing the project document: "
                                     "missing field `name`"});
  EXPECT_EQ(write_library_entry(library, "x y", named("n")).error().message(),
            "invalid project document: invalid library entry ID");
}

}  // namespace
