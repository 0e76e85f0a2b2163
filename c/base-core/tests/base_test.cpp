/*
 * Tests number helpers, atomic file writes, thread names, panic text, UTF-8 handling and the
 * poisoning mutex. The file tests work in a temporary folder of their own and look at the returned
 * error, the bytes under the target's name and the entries left in the folder, which reveal a
 * forgotten temporary. Producer callbacks run in the middle of a write, so several tests use them
 * to inspect the folder or to change it before the rename.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cmath>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <set>
#include <sstream>
#include <thread>

#include "base/atomic_file.h"
#include "base/muldiv.h"
#include "base/saturate.h"
#include "base/thread_name.h"
#include "testing/temp_dir.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(Saturate, ConvertsEdgeValuesWithoutUndefinedBehaviour) {
  struct Case {
    double in;
    std::int32_t i32;
    std::uint64_t u64;
  };
  // The cast cuts toward zero, so -1.5 gives -1 and 2.9 gives 2; NaN gives 0 and values out of
  // range stop at the nearest limit. The last case matters because UINT64_MAX has no exact double:
  // the input is already one past the range and must still clamp.
  const Case cases[] = {
      {kNaN, 0, 0},
      {kInf, INT32_MAX, UINT64_MAX},
      {-kInf, INT32_MIN, 0},
      {-0.9, 0, 0},
      {-1.5, -1, 0},
      {2.9, 2, 2},
      {3e9, INT32_MAX, 3000000000u},
      {1e20, INT32_MAX, UINT64_MAX},
      {18446744073709551615.0, INT32_MAX, UINT64_MAX},  // rounds to 2^64
  };
  for (const auto& c : cases) {
    EXPECT_EQ(base::saturating_cast<std::int32_t>(c.in), c.i32) << c.in;
    EXPECT_EQ(base::saturating_cast<std::uint64_t>(c.in), c.u64) << c.in;
  }
  // Rounding happens before the conversion: a plain cast of -0.5 would give 0, floor gives -1.
  EXPECT_EQ(base::saturating_floor<std::int64_t>(-0.5), -1);
  EXPECT_EQ(base::saturating_ceil<std::int64_t>(0.25f), 1);
  EXPECT_EQ(base::saturating_round<std::int16_t>(40000.0), INT16_MAX);
  EXPECT_EQ(base::saturating_add<std::uint64_t>(UINT64_MAX - 1, 5), UINT64_MAX);
  EXPECT_EQ(base::saturating_sub<std::uint32_t>(3, 5), 0u);
  // The true product is 2^80, which would wrap to 0 in 64 bits.
  EXPECT_EQ(base::saturating_mul<std::uint64_t>(1ull << 40, 1ull << 40), UINT64_MAX);
}

TEST(MulDiv, UsesFull128BitProduct) {
  // The product needs 128 bits although the quotient fits in 64 again.
  EXPECT_EQ(base::mul_div_floor(UINT64_MAX, UINT64_MAX, UINT64_MAX), UINT64_MAX);
  // 20 / 3 lies between 6 and 7, so floor and ceil differ; 18 / 3 is exact and ceil must not add
  // one.
  EXPECT_EQ(base::mul_div_floor(10, 2, 3), 6u);
  EXPECT_EQ(base::mul_div_ceil(10, 2, 3), 7u);
  EXPECT_EQ(base::mul_div_ceil(9, 2, 3), 6u);
  // A zero divisor and a quotient too large for 64 bits both give an empty result; the saturating
  // form gives the maximum for the latter.
  EXPECT_FALSE(base::mul_div_floor(1, 1, 0).has_value());
  EXPECT_FALSE(base::mul_div_floor(UINT64_MAX, 2, 1).has_value());
  EXPECT_EQ(base::mul_div_floor_saturating(UINT64_MAX, 2, 1), UINT64_MAX);
  // Half up: 2/3 → 1, 1/2 → 1, 1/3 → 0; the product is not wrapped first.
  EXPECT_EQ(base::mul_div_half_up(1, 2, 3), 1u);
  EXPECT_EQ(base::mul_div_half_up(1, 1, 2), 1u);
  EXPECT_EQ(base::mul_div_half_up(1, 1, 3), 0u);
  EXPECT_EQ(base::mul_div_half_up(UINT64_MAX, UINT64_MAX, UINT64_MAX), UINT64_MAX);
  // The quotient is 2^65 and does not fit; a product wrapped to 64 bits would be 0 and look like a
  // valid answer.
  EXPECT_FALSE(base::mul_div_half_up(1ull << 63, 4, 1).has_value());
  EXPECT_FALSE(base::mul_div_half_up(1, 1, 0).has_value());
}

// A file that cannot be opened reads as an empty string, so a comparison with non-empty text also
// shows that the file exists.
std::string read_all(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Counts the direct children of the folder, whatever their kind; the contents of subfolders are
// not included.
std::size_t entries(const std::filesystem::path& dir) {
  std::size_t n = 0;
  for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(dir)) ++n;
  return n;
}

TEST(AtomicFile, ReplacesTargetAndLeavesNoTemporary) {
  testing_support::TempDir dir;
  const auto target = dir / "settings.json";
  ASSERT_TRUE(base::write_file_atomically(target, std::string_view("old")));
  ASSERT_TRUE(base::write_file_atomically(target, std::string_view("new contents")));
  EXPECT_EQ(read_all(target), "new contents");
  // A temporary left behind would be a second entry.
  EXPECT_EQ(entries(dir.path()), 1u);
}

TEST(AtomicFile, FailedProducerKeepsOldFileAndRemovesTemporary) {
  testing_support::TempDir dir;
  const auto target = dir / "out.wav";
  ASSERT_TRUE(base::write_file_atomically(target, std::string_view("keep")));
  auto r = base::write_file_atomically_streamed(
      target, [](const base::ByteSink& sink) -> std::expected<void, std::string> {
        // Some bytes are sent before the failure, so there is a partly written temporary to clean
        // up. The array's closing NUL is among them.
        const char part[] = "partial";
        sink(std::as_bytes(std::span(part)));
        return std::unexpected(std::string("cancelled"));
      });
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().stage, base::AtomicWriteError::Stage::Producer);
  // The producer's own text comes back unchanged, and the stage tells it apart from a system
  // failure.
  EXPECT_EQ(r.error().message, "cancelled");
  EXPECT_EQ(read_all(target), "keep");
  EXPECT_EQ(entries(dir.path()), 1u);
}

TEST(AtomicFile, MissingFolderReportsCreateStage) {
  testing_support::TempDir dir;
  // With the default options the missing parent folder is not created, so the write fails at its
  // first step.
  auto r = base::write_file_atomically(dir / "missing" / "x.json", std::string_view("{}"));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().stage, base::AtomicWriteError::Stage::CreateTemporary);
  // The message names the folder in which the temporary was to be made, not the target.
  EXPECT_EQ(r.error().message, "No such file or directory: " + (dir / "missing").string());
}

// A NUL cut the path for the system calls: "a\0b.out" wrote "a" and reported success.
// Every form refuses it and touches nothing.
TEST(AtomicFile, RefusesAPathHoldingANul) {
  testing_support::TempDir dir;
  // The explicit length 6 keeps the NUL and the five characters after it; a plain C string would
  // end at once.
  const std::filesystem::path target = (dir / "a").string() + std::string("\0b.out", 6);
  const std::vector<std::expected<void, base::AtomicWriteError>> results = {
      base::write_file_atomically(target, std::string_view("x")),
      base::write_file_atomically_at(
          target,
          [](const std::filesystem::path&) -> std::expected<void, std::string> { return {}; }),
  };
  for (const auto& r : results) {
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().stage, base::AtomicWriteError::Stage::CreateTemporary);
    EXPECT_EQ(r.error().os_error, EINVAL);
    EXPECT_EQ(r.error().message, "Invalid argument: " + (dir / "a").string() + "\\0b.out");
  }
  EXPECT_EQ(entries(dir.path()), 0u);
}

// What a replaced file was besides its bytes stays: its permission bits, and a
// symbolic link in the target's place (relative, absolute, or to a file that
// does not exist yet) is written through and stays a link.
TEST(AtomicFile, ReplacingKeepsPermissionsAndLinks) {
  testing_support::TempDir dir;
  const base::AtomicWriteOptions named{".wendra-settings-", ".tmp", true};
  std::filesystem::create_directories(dir / "real");
  struct Case {
    const char* name;
    std::filesystem::path link;     // written; empty: the file itself
    std::filesystem::path link_to;  // the link's text
    std::filesystem::path file;     // where the bytes must land
    std::filesystem::perms before;  // the file's mode before, when it exists
  };
  using std::filesystem::perms;
  const Case cases[] = {
      {"private file",
       {},
       {},
       dir / "real" / "private.json",
       perms::owner_read | perms::owner_write},
      {"relative link", dir / "rel.json", "real/rel.json", dir / "real" / "rel.json",
       perms::owner_read | perms::owner_write | perms::group_read},
      {"absolute link", dir / "abs.json", dir / "real" / "abs.json", dir / "real" / "abs.json",
       perms::owner_all},
      {"link to nothing yet", dir / "new.json", "real/new.json", dir / "real" / "new.json",
       perms::none},
  };
  for (const Case& c : cases) {
    // perms::none stands for a file that does not exist yet: nothing is created beforehand, and
    // its mode is not compared afterwards.
    if (c.before != perms::none) {
      std::ofstream(c.file) << "old";
      std::filesystem::permissions(c.file, c.before);
    }
    // A relative link text is resolved from the folder that holds the link, so "real/rel.json"
    // leads to dir / "real" / "rel.json" whatever the working folder is.
    if (!c.link.empty()) std::filesystem::create_symlink(c.link_to, c.link);
    const auto& written = c.link.empty() ? c.file : c.link;
    // Both sets of options write to the same target in turn, so the link and the mode have to
    // survive two replacements.
    for (const base::AtomicWriteOptions& options : {base::AtomicWriteOptions{}, named}) {
      ASSERT_TRUE(base::write_file_atomically(written, std::string_view("new"), options)) << c.name;
      EXPECT_EQ(read_all(c.file), "new") << c.name;
      if (!c.link.empty()) {
        EXPECT_TRUE(std::filesystem::is_symlink(c.link)) << c.name;
        // The link's text is compared too, since a link recreated with another spelling of the
        // same path would still count as a symlink.
        EXPECT_EQ(std::filesystem::read_symlink(c.link), c.link_to) << c.name;
      }
      if (c.before != perms::none) {
        EXPECT_EQ(std::filesystem::status(c.file).permissions(), c.before) << c.name;
      }
    }
  }
  // One file for each of the four cases; a leftover temporary in the links' target folder would
  // make five.
  EXPECT_EQ(entries(dir / "real"), 4u);

  // A writer that owns its files alone replaces a link in the target's place.
  base::AtomicWriteOptions own{".tmp", "", false};
  // Now the rename replaces the link itself, so "abs.json" becomes a regular file and the file it
  // used to point to keeps its earlier bytes.
  own.write_through_links = false;
  ASSERT_TRUE(base::write_file_atomically(dir / "abs.json", std::string_view("own"), own));
  EXPECT_FALSE(std::filesystem::is_symlink(dir / "abs.json"));
  EXPECT_EQ(read_all(dir / "abs.json"), "own");
  EXPECT_EQ(read_all(dir / "real" / "abs.json"), "new");
}

// With SIGXFSZ ignored (as the program does at start) a file-size limit is an
// error naming the file, and the temporary is gone; the old file is untouched.
TEST(AtomicFile, FileSizeLimitFailsTheWriteAndLeavesNoTemporary) {
  testing_support::TempDir dir;
  const auto target = dir / "settings.json";
  std::ofstream(target) << "old";
  // The size limit and the signal setting apply to a whole process, so they are set in a child and
  // the other tests run without them. The child reports through its exit status, because a failed
  // expectation there would not reach the parent's results.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // By default SIGXFSZ ends the process, and the write could not return an error.
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{4096, 4096};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    // 65536 bytes against a limit of 4096: the write cannot be completed, so the failure comes
    // while writing and not at creation or rename.
    const std::string big(65536, 'x');
    auto r = base::write_file_atomically(target, big, base::AtomicWriteOptions{".wendra-"});
    // The child leaves through _exit, which runs no destructors, so it does not remove the
    // temporary folder that the parent still examines.
    const bool ok = !r && r.error().stage == base::AtomicWriteError::Stage::Write &&
                    r.error().message == "File too large: " + target.string();
    ::_exit(ok ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // WEXITSTATUS has a meaning only after a normal exit, so this must hold before the status is
  // read.
  ASSERT_TRUE(WIFEXITED(status)) << "the child was ended by a signal";
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(read_all(target), "old");
  EXPECT_EQ(entries(dir.path()), 1u);
}

TEST(AtomicFile, NamedTemporaryCreatesFoldersAndIsRemovedWhenRenameFails) {
  testing_support::TempDir dir;
  const base::AtomicWriteOptions options{".wendra-", ".tmp", true};
  const auto target = dir / "a" / "b" / "song.wendra";
  // Neither "a" nor "b" exists yet; the third option value, true, has the write create them,
  // unlike the default used in the missing-folder test.
  ASSERT_TRUE(base::write_file_atomically(target, std::string_view("{}"), options));
  EXPECT_EQ(read_all(target), "{}");
  EXPECT_EQ(entries(dir / "a" / "b"), 1u);

  // A non-empty folder in the target's place cannot be replaced by a rename.
  const auto blocked = dir / "blocked";
  std::filesystem::create_directories(blocked / "inside");
  auto r = base::write_file_atomically(blocked, std::string_view("x"), options);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().stage, base::AtomicWriteError::Stage::Rename);
  // The exact error number is left open; it just has to be passed on from the failed rename.
  EXPECT_NE(r.error().os_error, 0);
  for (auto& e : std::filesystem::directory_iterator(dir.path())) {
    // rfind with position 0 can match only at the start, so this tests for the prefix. The names
    // are checked instead of the count because the folder rightly holds "a" and "blocked".
    EXPECT_NE(e.path().filename().string().rfind(".wendra-", 0), 0u) << e.path();
  }
}

// A rename swaps whatever holds the name for the new file: a FIFO (or a socket)
// in the target's place, or at the end of its links, would become a regular file
// and the write report success. Only a link that the write replaces itself (not
// written through) may go.
TEST(AtomicFile, OnlyARegularFileIsReplaced) {
  testing_support::TempDir dir;
  const auto fifo = dir / "pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  const auto socket_file = dir / "socket";
  {
    // bind creates the socket's file, which stays in the folder after the descriptor is closed.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The address is zeroed and at most size - 1 bytes are copied, so the path stays terminated.
    std::strncpy(address.sun_path, socket_file.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
  }
  const auto link = dir / "link";
  std::filesystem::create_symlink(fifo, link);
  struct Case {
    const char* what;
    std::filesystem::path target;
    bool write_through_links;
    std::filesystem::path refused;  // empty: written
  };
  // The order matters: the last case replaces the link with a regular file, so the case that
  // follows the link to the FIFO has to run before it.
  const Case cases[] = {
      {"a FIFO", fifo, true, fifo},
      {"a socket", socket_file, true, socket_file},
      {"a link to a FIFO", link, true, fifo},
      {"a link to a FIFO, replaced itself", link, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    base::AtomicWriteOptions options{".output-", ".part"};
    options.write_through_links = c.write_through_links;
    auto r = base::write_file_atomically(c.target, std::string_view("project"), options);
    if (c.refused.empty()) {
      ASSERT_TRUE(r.has_value()) << r.error().message;
      EXPECT_EQ(read_all(c.target), "project");
    } else {
      ASSERT_FALSE(r.has_value());
      EXPECT_EQ(r.error().stage, base::AtomicWriteError::Stage::CreateTemporary);
      EXPECT_EQ(r.error().os_error, EINVAL);
      // Through a link, the message names the FIFO at its end and not the link that was passed in.
      EXPECT_EQ(r.error().message, "not a regular file: " + c.refused.string());
    }
    // The FIFO has to survive each round, including the one that replaces the link pointing to it.
    EXPECT_TRUE(std::filesystem::is_fifo(fifo));
    for (auto& e : std::filesystem::directory_iterator(dir.path()))
      EXPECT_NE(e.path().filename().string().rfind(".output-", 0), 0u) << e.path();
  }
  // A FIFO that takes the name while the temporary is written is seen before the
  // rename.
  const auto late = dir / "late";
  auto raced = base::write_file_atomically_at(
      late,
      [&](const std::filesystem::path& temporary) -> std::expected<void, std::string> {
        std::ofstream(temporary) << "project";
        // The producer runs after the target was first examined, when the name was still free, so
        // this FIFO can be noticed only by another look before the rename.
        EXPECT_EQ(::mkfifo(late.c_str(), 0644), 0);
        return {};
      },
      base::AtomicWriteOptions{".output-", ".part"});
  ASSERT_FALSE(raced.has_value());
  // The stage shows which check refused the target: CreateTemporary in the cases above, Rename
  // here.
  EXPECT_EQ(raced.error().stage, base::AtomicWriteError::Stage::Rename);
  EXPECT_EQ(raced.error().message, "not a regular file: " + late.string());
  EXPECT_TRUE(std::filesystem::is_fifo(late));
  for (auto& e : std::filesystem::directory_iterator(dir.path()))
    EXPECT_NE(e.path().filename().string().rfind(".output-", 0), 0u) << e.path();
}

TEST(AtomicFile, NamedTemporaryDrawsSixLettersOrDigits) {
  testing_support::TempDir dir;
  const auto target = dir / "settings.json";
  // A producer that fails leaves the temporary open long enough to look at it.
  std::string seen;
  auto r = base::write_file_atomically_streamed(
      target,
      [&](const base::ByteSink&) -> std::expected<void, std::string> {
        // The target is not written in this test, so the temporary is the one entry in the folder
        // and `seen` ends up with its name.
        for (auto& e : std::filesystem::directory_iterator(dir.path()))
          seen = e.path().filename().string();
        return std::unexpected(std::string("stop"));
      },
      base::AtomicWriteOptions{".wendra-settings-"});
  ASSERT_FALSE(r);
  // The prefix has 17 characters, then come 6 drawn ones and the 4 of the default suffix ".tmp",
  // 27 in all. That is why the drawn part is read at offset 17.
  ASSERT_EQ(seen.size(), std::string(".wendra-settings-").size() + 6 + 4) << seen;
  EXPECT_EQ(seen.rfind(".wendra-settings-", 0), 0u);
  EXPECT_EQ(seen.substr(seen.size() - 4), ".tmp");
  for (char c : seen.substr(17, 6))
    EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c))) << seen;
  EXPECT_EQ(entries(dir.path()), 0u);
}

// A writer that opens files itself gets the temporary's name; what it wrote is what
// the rename puts in place, and its failure removes the temporary.
TEST(AtomicFile, PathProducerWritesTheTemporaryByName) {
  testing_support::TempDir dir;
  const auto target = dir / "mix.wav";
  std::ofstream(target) << "old";
  ::chmod(target.c_str(), 0600);
  // The target was given mode 0600 above, narrower than a new file usually gets, so a lost mode
  // would show after the replacement.
  const base::AtomicWriteOptions options{".wendra-export-", ".wav"};
  auto written = base::write_file_atomically_at(
      target,
      [&](const std::filesystem::path& temporary) -> std::expected<void, std::string> {
        // The temporary has to be in the target's folder, because a rename cannot cross from one
        // file system to another.
        EXPECT_EQ(temporary.parent_path(), dir.path());
        std::ofstream(temporary, std::ios::trunc) << "new audio";
        return {};
      },
      options);
  ASSERT_TRUE(written) << written.error().message;
  EXPECT_EQ(read_all(target), "new audio");
  struct stat st {};
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  // The mask 07777 drops the file type bits and keeps the permissions with the set-id and sticky
  // bits.
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  EXPECT_EQ(entries(dir.path()), 1u);

  // The second write fails after it has put bytes in the temporary; the target must still hold the
  // result of the first.
  auto failed = base::write_file_atomically_at(
      target,
      [&](const std::filesystem::path& temporary) -> std::expected<void, std::string> {
        std::ofstream(temporary) << "partial";
        return std::unexpected(std::string("encoder failed"));
      },
      options);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().stage, base::AtomicWriteError::Stage::Producer);
  EXPECT_EQ(failed.error().message, "encoder failed");
  EXPECT_EQ(read_all(target), "new audio");
  EXPECT_EQ(entries(dir.path()), 1u);
}

// Without replacing, an existing target keeps its bytes, also one that appears
// only while the temporary is written (a check before the write cannot see
// it); the commit fails with EEXIST and leaves no temporary.
TEST(AtomicFile, WithoutReplacingAnExistingTargetIsKept) {
  testing_support::TempDir dir;
  base::AtomicWriteOptions options{".output-", ".part"};
  options.replace_existing = false;
  const auto kept = dir / "kept.wav";
  // Nothing has the name yet, so the first write succeeds even though replacing is off.
  ASSERT_TRUE(base::write_file_atomically(kept, std::string_view("first"), options));
  EXPECT_EQ(read_all(kept), "first");
  auto again = base::write_file_atomically(kept, std::string_view("second"), options);
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().stage, base::AtomicWriteError::Stage::Rename);
  EXPECT_EQ(again.error().os_error, EEXIST);
  EXPECT_EQ(read_all(kept), "first");

  const auto raced = dir / "raced.wav";
  auto planted = base::write_file_atomically_at(
      raced,
      [&](const std::filesystem::path& temporary) -> std::expected<void, std::string> {
        std::ofstream(temporary, std::ios::trunc) << "export";
        // The target appears after the temporary has been written, so the refusal must come from
        // the commit step itself, which may not overwrite the name.
        std::ofstream(raced) << "planted";
        return {};
      },
      options);
  ASSERT_FALSE(planted);
  EXPECT_EQ(planted.error().os_error, EEXIST);
  EXPECT_EQ(read_all(raced), "planted");
  // Just "kept.wav" and "raced.wav" remain; either refused write would have added a temporary to
  // the count.
  EXPECT_EQ(entries(dir.path()), 2u);
}

TEST(ThreadName, ShortensDeterministicallyAndKeepsNamesDistinct) {
  // 14 bytes fit within the limit of 15, so the name comes back unchanged.
  EXPECT_EQ(base::os_thread_name("tamblin-worker"), "tamblin-worker");
  // At 17 and 23 bytes both names are too long and become ten bytes, "~" and four hash digits.
  // They share the prefix "brq-plugin", so the hash of the full name is what keeps them apart.
  const auto a = base::os_thread_name("brq-plugin-worker");
  const auto b = base::os_thread_name("brq-plugin-worker-drain");
  EXPECT_LE(a.size(), 15u);
  EXPECT_LE(b.size(), 15u);
  EXPECT_NE(a, b);
  EXPECT_EQ(a, base::os_thread_name("brq-plugin-worker"));
  EXPECT_EQ(a.rfind("brq-plugi", 0), 0u);
  // The name is shortened before it goes to pthread_setname_np, which refuses more than 15 bytes.
  // The function returns nothing, so this just shows that the call comes back.
  base::set_current_thread_name("a-very-long-thread-name-for-testing");  // must not fail
}

}  // namespace

#include "base/panic_message.h"

namespace {
TEST(PanicMessage, TextOfCaughtFailure) {
  // Captures the failure with current_exception inside the handler and passes it on. "none" is
  // returned if the thrower did not throw, so a missing exception cannot pass for a matching text.
  auto caught = [](auto thrower) {
    try {
      thrower();
    } catch (...) {
      return base::panic_message(std::current_exception());
    }
    return std::string("none");
  };
  EXPECT_EQ(caught([] { throw std::runtime_error("bad model"); }), "bad model");
  EXPECT_EQ(caught([] { throw std::string("owned"); }), "owned");
  // The literal is thrown as a const char*, which needs a handler of its own; the std::string
  // handler would not catch it.
  EXPECT_EQ(caught([] { throw "static"; }), "static");
  // An int matches none of the text handlers and ends in the fallback.
  EXPECT_EQ(caught([] { throw 7; }), "non-string panic payload");
}
}  // namespace

#include "base/utf8.h"

namespace {
TEST(Utf8, StrictDecodingAndEncoding) {
  struct Case {
    const char* name;
    std::string bytes;
    bool valid;
    std::string lossy;  // every ill-formed piece one U+FFFD
  };
  const std::string r = "\xEF\xBF\xBD";
  // The number of replacements shows how the input was divided. C0 cannot be a lead and AF is then
  // stray, which makes two; E6 97 is a proper beginning that lacks its third byte, which makes
  // one.
  const Case cases[] = {
      {"ascii", "abc", true, "abc"},
      {"two bytes", "\xC3\xA9", true, "\xC3\xA9"},
      {"four bytes", "\xF0\x9F\x8E\xB5", true, "\xF0\x9F\x8E\xB5"},
      {"overlong", "\xC0\xAF", false, r + r},
      {"surrogate", "\xED\xA0\x80", false, r + r + r},
      {"above U+10FFFF", "\xF4\x90\x80\x80", false, r + r + r + r},
      {"cut short", "\xE6\x97", false, r},
      {"cut short before text", "a\xF0\x9F\x8E/b", false, "a" + r + "/b"},
      {"stray byte in a path", "/music/\xFFsong.wav", false, "/music/" + r + "song.wav"},
  };
  for (const auto& c : cases) {
    // The validator and the strict decoder must agree on every case; an ill-formed text gives no
    // partial result.
    EXPECT_EQ(base::is_valid_utf8(c.bytes), c.valid) << c.name;
    EXPECT_EQ(base::decode_utf8(c.bytes).has_value(), c.valid) << c.name;
    EXPECT_EQ(base::utf8_lossy(c.bytes), c.lossy) << c.name;
  }
  const auto points = base::decode_utf8("a\xC3\xA9\xF0\x9F\x8E\xB5");
  ASSERT_TRUE(points);
  EXPECT_EQ(*points, (std::u32string{U'a', U'\u00E9', U'\U0001F3B5'}));
  std::string back;
  // Encoding the decoded points again must give the same bytes, with lengths of one, two and four.
  for (char32_t c : *points) base::append_utf8(back, c);
  EXPECT_EQ(back, "a\xC3\xA9\xF0\x9F\x8E\xB5");
}

// One U+FFFD per maximal subpart of an ill-formed sequence (the Unicode
// recommendation): a lead byte with its fitting continuations is one subpart, a
// byte that cannot begin or continue a sequence is one on its own.
TEST(Utf8, LossyDecodingReplacesEachMaximalSubpartOnce) {
  const std::string r = "\xEF\xBF\xBD";
  struct Case {
    const char* name;
    std::string bytes;
    std::string sanitized;
  };
  // Some literals are split because a hex escape swallows following hex digits: "\x8E" directly
  // before "b" would be read as one number. In "mixed", F1 80 80, E1 80 and C2 are three cut
  // sequences and give three replacements before the "b".
  const Case cases[] = {
      {"valid", "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x8E\xB5", "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x8E\xB5"},
      {"cut short three", "a\xE2\x82", "a" + r},
      {"cut short four",
       "\xF0\x9F\x8E"
       "b",
       r + "b"},
      {"stray continuations", "\x80\xBF", r + r},
      {"overlong", "\xC0\xAF", r + r},
      {"overlong three", "\xE0\x80\xAF", r + r + r},
      {"surrogate", "\xED\xA0\x80", r + r + r},
      {"above U+10FFFF", "\xF4\x90\x80\x80", r + r + r + r},
      {"never a lead",
       "\xFF"
       "a",
       r + "a"},
      {"mixed",
       "a\xF1\x80\x80\xE1\x80\xC2"
       "b\x80"
       "c\x80\xBF"
       "d",
       "a" + r + r + r + "b" + r + "c" + r + r + "d"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(base::utf8_lossy(c.bytes), c.sanitized) << c.name;
    // Repaired text must itself be valid, so that a second repair would change nothing.
    EXPECT_TRUE(base::is_valid_utf8(base::utf8_lossy(c.bytes))) << c.name;
  }
  struct Trim {
    const char* text;
    const char* want;
  };
  // The last case shows that trimming removes the space but stops at the ill-formed byte before it
  // and leaves that byte alone.
  const Trim trims[] = {
      {" \t1/8t\n ", "1/8t"},
      {"\xE3\x80\x80"
       "a b\xC2\xA0",
       "a b"},  // ideographic and no-break spaces
      {"   ", ""},
      {"\xE2\x80\x8B"
       "x",
       "\xE2\x80\x8B"
       "x"},  // a zero-width space is not white space
      {"\xFF ", "\xFF"},
  };
  for (const Trim& t : trims) EXPECT_EQ(base::trim_white_space(t.text), t.want) << t.text;
  // "(" cannot continue the sequence, so the step covers the two bytes before it and the next one
  // starts at "(" itself.
  const base::Utf8Step step = base::decode_utf8_step("\xE2\x82(", 0);
  EXPECT_FALSE(step.valid);
  EXPECT_EQ(step.length, 2u);
  EXPECT_EQ(step.code_point, base::kReplacementCharacter);
  EXPECT_EQ(base::decode_utf8_step("\xE2\x82\xAC", 0).code_point, U'\u20AC');
}

// The range ends of the property and their neighbours, which show.
TEST(Utf8, DefaultIgnorablesAreTheCharactersThatShowAsNothing) {
  const char32_t ignorable[] = {0x00AD, 0x034F, 0x061C,  0x180E,  0x200B,  0x200D, 0x200F,
                                0x202A, 0x202E, 0x2060,  0x2066,  0x206F,  0xFE00, 0xFE0F,
                                0xFEFF, 0xFFF8, 0x1D173, 0xE0001, 0xE007F, 0xE0FFF};
  // Several of these lie just outside a range: 0x2029 and 0x202F enclose 202A..202E, and 0x1D172
  // comes right before 1D173.
  const char32_t shown[] = {U'a',   0x00AC, 0x00AE,  0x061B,  0x200A,  0x2010,
                            0x2029, 0x202F, 0x205F,  0x2070,  0xFDFF,  0xFE10,
                            0xFEFE, 0xFFFD, 0x1F3B5, 0x1D172, 0xDFFFF, 0xE1000};
  for (char32_t c : ignorable)
    EXPECT_TRUE(base::is_default_ignorable(c)) << std::hex << std::uint32_t{c};
  for (char32_t c : shown)
    EXPECT_FALSE(base::is_default_ignorable(c)) << std::hex << std::uint32_t{c};
}
}  // namespace

#include <new>

#include "base/poison_mutex.h"

namespace {

TEST(PoisonMutex, AFailureWhileHeldMakesTheStateUnusable) {
  base::PoisonMutex m;
  int runs = 0;
  EXPECT_TRUE(m.with_lock([&] { ++runs; }));
  // The exception reaches the caller as it was thrown, and the lock is poisoned on the way out.
  EXPECT_THROW(m.with_lock([&] { throw std::bad_alloc(); }), std::bad_alloc);
  EXPECT_TRUE(m.poisoned());
  // On a poisoned lock with_lock returns false without running the function, so `runs` stays at 1.
  EXPECT_FALSE(m.with_lock([&] { ++runs; }));
  EXPECT_EQ(runs, 1);
}

TEST(PoisonMutex, TryWithLockNeverWaitsAndReportsAPoisonedLock) {
  base::PoisonMutex m;
  int runs = 0;
  EXPECT_EQ(m.try_with_lock([&] { ++runs; }), base::PoisonMutex::Attempt::Ran);
  m.with_lock([&] {
    base::PoisonMutex::Attempt busy = base::PoisonMutex::Attempt::Ran;
    // The attempt comes from a second thread while this one holds the lock. The join also happens
    // under the lock, so an attempt that waited would hang the test instead of giving Busy.
    std::thread([&] { busy = m.try_with_lock([&] { ++runs; }); }).join();
    EXPECT_EQ(busy, base::PoisonMutex::Attempt::Busy);
  });
  // A failure inside try_with_lock poisons the lock too, and the next attempt reports Poisoned and
  // not Busy, although nobody holds it.
  EXPECT_THROW(m.try_with_lock([] { throw std::bad_alloc(); }), std::bad_alloc);
  EXPECT_EQ(m.try_with_lock([&] { ++runs; }), base::PoisonMutex::Attempt::Poisoned);
  // Only the first attempt ran its function; the busy and the poisoned one left the counter alone.
  EXPECT_EQ(runs, 1);
}

}  // namespace
