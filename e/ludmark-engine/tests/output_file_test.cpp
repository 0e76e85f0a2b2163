// The one road by which exports reach the disk: every refusal leaves the folder
// as it was, the temporary is a hidden ".output-*.part" beside the destination,
// and a commit that fails keeps the old destination byte for byte.

#include "ludmark/service/output_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "testing/temp_dir.h"

namespace ludmark {
namespace {

namespace fs = std::filesystem;

// Exercises OutputFile in its two stages: create() judges the destination, then write_and_commit()
// hands a temporary path to a writer callback and puts the finished file in place. The callbacks
// also serve to change the folder between the two stages, which is how the tests reach the checks
// made at commit time. Folder listings and file contents taken afterwards show what was left on
// disk.
std::set<std::string> names_in(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.insert(e.path().filename());
  return names;
}

// A file that cannot be opened reads as an empty string, so a vanished destination fails the
// comparisons with its expected text.
std::string read_all(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The kind is checked with EXPECT because ASSERT cannot be used in a function that returns a
// value. The -1 for an error without an IoError matches none of the codes tested.
int os_error_of(const EngineError& e) {
  EXPECT_EQ(e.kind(), EngineError::Kind::Io) << e.text();
  const IoError* io = e.get<IoError>();
  return io ? io->os_error : -1;
}

TEST(OutputFile, PreChecksRefuseBeforeAnythingIsWritten) {
  testing_support::TempDir dir;
  // The unnamed stream closes at the end of the statement, so the bytes are on disk before the
  // checks run.
  std::ofstream(dir / "old.wav") << "old";
  std::ofstream(dir / "locked.wav") << "locked";
  ::chmod((dir / "locked.wav").c_str(), 0444);  // root writes anyway: the mode decides
  fs::create_directory(dir / "folder");
  struct Case {
    const char* name;
    fs::path destination;
    bool overwrite;
    int os_error;  // 0: accepted
  };
  // Existence is reported ahead of type: a folder gives EEXIST without overwrite and EISDIR only
  // with it. Appending an empty name leaves a trailing separator, hence a path with no file name.
  const Case cases[] = {
      {"existing, no overwrite", dir / "old.wav", false, EEXIST},
      {"existing, overwrite", dir / "old.wav", true, 0},
      {"missing", dir / "new.wav", false, 0},
      {"a folder in its place", dir / "folder", true, EISDIR},
      {"a folder, no overwrite", dir / "folder", false, EEXIST},
      {"read-only file", dir / "locked.wav", true, EACCES},
      {"no file name", dir / "folder" / "", true, EINVAL},
      {"missing parent folder", dir / "gone" / "a.wav", true, ENOENT},
  };
  const auto before = names_in(dir.path());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto created = OutputFile::create(c.destination, c.overwrite);
    if (c.os_error == 0) {
      ASSERT_TRUE(created) << created.error().text();
      // The parent folder is resolved to its canonical form, so the expectation has to resolve the
      // temporary folder too.
      EXPECT_EQ(created->path(), fs::canonical(dir.path()) / c.destination.filename());
    } else {
      ASSERT_FALSE(created);
      EXPECT_EQ(os_error_of(created.error()), c.os_error);
    }
    // This holds for accepted rows as well: while the created object is still alive, no temporary
    // exists yet.
    EXPECT_EQ(names_in(dir.path()), before);
  }
}

TEST(OutputFile, CommitsOnlyAFinishedFileAndNeverLeavesTheTemporary) {
  testing_support::TempDir dir;
  const fs::path target = dir / "mix.wav";
  std::ofstream(target) << "old bytes";
  // The "." in the path checks that the folder is normalised; the temporary's parent is compared
  // with the canonical folder below. This one object serves all three commits of the test.
  auto output = OutputFile::create(dir / "." / "mix.wav", true);
  ASSERT_TRUE(output);

  // The writer fails: the temporary goes, the destination stays.
  fs::path seen;
  auto failed = output->write_and_commit([&](const fs::path& temporary) {
    // Kept outside the callback, because the path's name and folder are examined after the call
    // returns.
    seen = temporary;
    std::ofstream(temporary) << "half";
    // A filled optional means the writer failed, and that error is what the caller gets back; an
    // empty one lets the commit go ahead.
    return std::optional<EngineError>(EngineError::cancelled());
  });
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().kind(), EngineError::Kind::Cancelled);
  const std::string name = seen.filename();
  EXPECT_EQ(seen.parent_path(), fs::canonical(dir.path()));
  // Searching backwards from position 0 can match only at the start, which makes this a prefix
  // test.
  EXPECT_EQ(name.rfind(".output-", 0), 0u) << name;
  EXPECT_EQ(name.substr(name.size() - 5), ".part") << name;
  EXPECT_EQ(read_all(target), "old bytes");
  EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{"mix.wav"}));

  // The destination turns read-only while the file is written: the commit's
  // second check refuses it.
  auto locked = output->write_and_commit([&](const fs::path& temporary) {
    std::ofstream(temporary) << "new bytes";
    ::chmod(target.c_str(), 0444);
    // The writer itself reports success, so the refusal can come only from the commit.
    return std::optional<EngineError>();
  });
  ASSERT_FALSE(locked);
  EXPECT_EQ(os_error_of(locked.error()), EACCES);
  // On POSIX, renaming over a file needs write permission on the folder and not on the file, so
  // mode 0444 alone would not protect these bytes.
  EXPECT_EQ(read_all(target), "old bytes");
  ::chmod(target.c_str(), 0644);

  // Two failed commits have not used up the object: once the mode is writable again, the same one
  // succeeds.
  ASSERT_TRUE(output->write_and_commit([&](const fs::path& temporary) {
    std::ofstream(temporary) << "new bytes";
    return std::optional<EngineError>();
  }));
  EXPECT_EQ(read_all(target), "new bytes");
  EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{"mix.wav"}));
}

// Without overwrite a file that appears while the export is written wins.
TEST(OutputFile, WithoutOverwriteAFileThatAppearsMeanwhileIsKept) {
  testing_support::TempDir dir;
  const fs::path target = dir / "take.wav";
  // The target does not exist yet, so create() accepts it and the later EEXIST has to come from
  // the commit.
  auto output = OutputFile::create(target, false);
  ASSERT_TRUE(output);
  auto raced = output->write_and_commit([&](const fs::path& temporary) {
    std::ofstream(temporary) << "export";
    // Stands for another program creating the destination after the first check but before the
    // commit.
    std::ofstream(target) << "the user's file";
    return std::optional<EngineError>();
  });
  ASSERT_FALSE(raced);
  EXPECT_EQ(os_error_of(raced.error()), EEXIST);
  EXPECT_EQ(read_all(target), "the user's file");
  EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{"take.wav"}));
}

}  // namespace
}  // namespace ludmark
