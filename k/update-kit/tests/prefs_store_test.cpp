/*
 * Exercises the stored update settings on real files in temporary directories. The path tests set
 * the environment; the others pass a path directly, make a change and compare the returned record
 * with the file's bytes. The inode number shows whether a call replaced the file or left it alone.
 * The last two tests cover the lock that makes changes take turns, first between threads and then
 * against another process that holds it until a pipe is closed.
 */
#include "update/prefs_store.h"

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <future>
#include <thread>
#include <vector>

#include "support/files.h"
#include "support/scoped_env.h"
#include "testing/temp_dir.h"
#include "testing/thread_watch.h"

extern char** environ;

namespace update {
namespace {

using update_test::read_file;
using update_test::write_file;

using std::chrono::seconds;
using std::chrono::system_clock;

SystemClock fixed_clock(std::int64_t unix) {
  return [unix] { return system_clock::time_point(seconds(unix)); };
}

// Gives 0 when the file cannot be examined. A file renamed into place has another inode number
// than the one it replaces, because both exist until the rename; comparing the numbers thus
// reveals a rewrite even when the bytes are equal.
ino_t inode_of(const std::filesystem::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// The error text, or an empty one when the call succeeded.
template <class T>
std::string error_of(const std::expected<T, std::string>& result) {
  return result ? std::string() : result.error();
}

// Builds file texts with the writer itself, so tests using it do not depend on the exact layout.
// Other tests here compare with literal JSON to pin that layout.
std::string prefs_text(bool automatic, std::uint64_t last_check,
                       std::optional<std::string> pending) {
  return write_prefs(Prefs{automatic, last_check, std::move(pending)}).value();
}

TEST(PrefsPath, FollowsTheXdgConfigFolder) {
  update_test::ScopedEnv env;
  env.set("HOME", "/home/u");
  env.set("XDG_CONFIG_HOME", "/etc/u");
  EXPECT_EQ(prefs_path("tamblin").value(), "/etc/u/orvath-software/tamblin/updates.json");
  env.set("XDG_CONFIG_HOME", nullptr);
  EXPECT_EQ(prefs_path("tamblin").value(), "/home/u/.config/orvath-software/tamblin/updates.json");
  // With both variables gone there is no folder to fall back on. set_automatic is called only now,
  // so it cannot reach a real settings file.
  env.set("HOME", nullptr);
  EXPECT_EQ(prefs_path("tamblin").error(), "No user configuration directory");
  EXPECT_EQ(set_automatic("tamblin", false).error(), "No user configuration directory");
}

TEST(PrefsStore, WithoutFileOrFolderTheDefaultsHoldAndTheFirstChangeCreatesThem) {
  testing_support::TempDir dir;
  const auto path = dir / "orvath-software/tamblin/updates.json";
  EXPECT_EQ(load_prefs(path).value(), Prefs{});

  const auto prefs = set_automatic_at(path, false);
  ASSERT_TRUE(prefs.has_value()) << prefs.error();
  EXPECT_EQ(*prefs, (Prefs{false, 0, std::nullopt}));
  EXPECT_EQ(read_file(path), R"({"automatic":false,"last_check":0,"pending":null})");
  // The lock file stays, empty; nothing else is left in the folder.
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(path.parent_path()))
    names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"updates.json", "updates.lock"}));
  EXPECT_EQ(std::filesystem::file_size(path.parent_path() / "updates.lock"), 0u);
}

TEST(PrefsStore, APathWithoutAFolderIsRefused) {
  // A bare file name has an empty parent path, which leaves no folder in which to put the lock
  // file.
  EXPECT_EQ(set_pending_at("updates.json", "1.4.0").error(), "Invalid update settings directory");
}

// A damaged file is never repaired: every operation gives the reader's text and
// leaves the bytes as they were.
TEST(PrefsStore, ADamagedFileFailsEveryOperationAndStaysUnchanged) {
  testing_support::TempDir dir;
  const auto path = dir / "updates.json";
  const std::string damaged = R"({"automatic":true,"pending":"1.4.0"})";
  write_file(path, damaged);
  // Column 36 is the closing brace of the 36-character text: a missing field is noticed only when
  // the object ends.
  const std::string expected = "missing field `last_check` at line 1 column 36";

  // Each call is reduced to its error text, so operations with different result types fit one
  // table. The arguments would change a readable file: 1.4.0 is the pending text, and 2.0.0 is
  // above it. A call that succeeded would give an empty text and fail the comparison.
  const std::vector<std::pair<const char*, std::function<std::string()>>> ops = {
      {"load", [&] { return error_of(load_prefs(path)); }},
      {"set_automatic", [&] { return error_of(set_automatic_at(path, false)); }},
      {"set_pending", [&] { return error_of(set_pending_at(path, "2.0.0")); }},
      {"clear_pending_if", [&] { return error_of(clear_pending_if_at(path, "1.4.0")); }},
      {"begin_check manual", [&] { return error_of(begin_check_at(path, false, fixed_clock(5))); }},
      {"begin_check scheduled",
       [&] { return error_of(begin_check_at(path, true, fixed_clock(5))); }},
      {"at start", [&] { return error_of(load_prefs_at_start_at(path, "2.0.0")); }},
  };
  for (const auto& [name, op] : ops) {
    EXPECT_EQ(op(), expected) << name;
    EXPECT_EQ(read_file(path), damaged) << name;
  }
}

TEST(PrefsStore, AFileThatCannotBeReadGivesTheSystemsText) {
  testing_support::TempDir dir;
  // A directory in the file's place fails for every user, whereas removed permission bits would
  // not stop root.
  std::filesystem::create_directory(dir / "updates.json");
  EXPECT_EQ(load_prefs(dir / "updates.json").error(),
            "not a regular file: " + (dir / "updates.json").string());
  EXPECT_EQ(set_automatic_at(dir / "updates.json", true).error(),
            "not a regular file: " + (dir / "updates.json").string());
}

TEST(PrefsStore, BeginCheckFollowsTheDailyRule) {
  struct Case {
    const char* name;
    bool automatic;
    std::uint64_t last_check;
    std::int64_t now;
    bool scheduled;
    bool run;
    std::uint64_t last_check_after;
  };
  // A scheduled check is due 86,400 seconds after the last: 1,000 + 86,400 = 87,400 runs, 87,399
  // does not. A clock that has gone back counts as due and the stored time follows it; otherwise
  // 90,000 would block checks until 176,400. A check the user asks for ignores both the interval
  // and the automatic switch. The stored time is unsigned, so a clock at -50 is recorded as 0.
  const Case cases[] = {
      {"a day less one second", true, 1'000, 87'399, true, false, 1'000},
      {"a full day", true, 1'000, 87'400, true, true, 87'400},
      {"clock behind the last check", true, 90'000, 5'000, true, true, 5'000},
      {"automatic off", false, 1'000, 900'000, true, false, 1'000},
      {"asked for with automatic off", false, 1'000, 1'001, false, true, 1'001},
      {"asked for within the day", true, 1'000, 1'001, false, true, 1'001},
      {"clock before 1970", true, 1'000, -50, false, true, 0},
  };
  for (const Case& c : cases) {
    testing_support::TempDir dir;
    const auto path = dir / "updates.json";
    write_file(path, prefs_text(c.automatic, c.last_check, "1.4.0"));
    const ino_t before = inode_of(path);

    const auto decision = begin_check_at(path, c.scheduled, fixed_clock(c.now));
    ASSERT_TRUE(decision.has_value()) << c.name << ": " << decision.error();
    EXPECT_EQ(decision->run, c.run) << c.name;
    const Prefs expected{c.automatic, c.last_check_after, "1.4.0"};
    EXPECT_EQ(decision->prefs, expected) << c.name;
    EXPECT_EQ(load_prefs(path).value(), expected) << c.name;
    // Rewritten even when nothing changed: a new file was renamed into place.
    EXPECT_NE(inode_of(path), before) << c.name;
  }
}

TEST(PrefsStore, PendingIsSetAndClearedOnlyByTheExactText) {
  testing_support::TempDir dir;
  const auto path = dir / "updates.json";
  EXPECT_EQ(set_pending_at(path, "1.4.0+2").value().pending, "1.4.0+2");
  // The texts are compared, not the versions' numbers: 1.4.0 differs from 1.4.0+2 by its build
  // part, so the pending entry stays.
  EXPECT_EQ(clear_pending_if_at(path, "1.4.0").value().pending, "1.4.0+2");
  EXPECT_EQ(read_file(path), prefs_text(true, 0, "1.4.0+2"));
  EXPECT_EQ(clear_pending_if_at(path, "1.4.0+2").value().pending, std::nullopt);
  EXPECT_EQ(read_file(path), prefs_text(true, 0, std::nullopt));
}

TEST(PrefsStore, AtStartAReachedPendingVersionIsClearedAndNothingElseIsWritten) {
  struct Case {
    const char* pending;
    const char* running;
    bool cleared;
  };
  // The entry is cleared when the running version is equal or higher. 1.4.0+7 ranks above 1.4.0
  // and clears it; 1.4.0-rc.1 ranks below its release and does not. A text that is no version, on
  // either side, leaves the file alone without failing the start.
  const Case cases[] = {
      {"1.4.0", "1.4.0", true},          {"1.4.0", "1.5.0", true},       {"1.4.0", "1.4.0+7", true},
      {"1.4.0", "1.3.9", false},         {"1.4.0", "1.4.0-rc.1", false}, {"latest", "1.5.0", false},
      {"1.4.0", "not a version", false},
  };
  for (const Case& c : cases) {
    testing_support::TempDir dir;
    const auto path = dir / "updates.json";
    const std::string text = prefs_text(true, 1'000, c.pending);
    write_file(path, text);
    const ino_t before = inode_of(path);

    const auto start = load_prefs_at_start_at(path, c.running);
    ASSERT_TRUE(start.has_value()) << c.pending << " " << c.running;
    const std::string label = std::string(c.pending) + " running " + c.running;
    if (c.cleared) {
      EXPECT_EQ(start->prefs, (Prefs{true, 1'000, std::nullopt})) << label;
      EXPECT_EQ(start->reached, SemVer::parse(c.pending)) << label;
      EXPECT_EQ(read_file(path), prefs_text(true, 1'000, std::nullopt)) << label;
    } else {
      EXPECT_EQ(start->prefs, (Prefs{true, 1'000, c.pending})) << label;
      EXPECT_EQ(start->reached, std::nullopt) << label;
      EXPECT_EQ(inode_of(path), before) << label << ": nothing may be written";
    }
  }
  testing_support::TempDir dir;
  // Reading at start gives the defaults for a missing file and, unlike a change, does not create
  // the folder.
  EXPECT_EQ(load_prefs_at_start_at(dir / "none/updates.json", "1.0.0").value().prefs, Prefs{});
  EXPECT_FALSE(std::filesystem::exists(dir / "none"));
}

// Each change re-reads under the lock, so changes made at once by many threads are
// all kept: none writes back a record read before another's change.
TEST(PrefsStore, ConcurrentChangesAreSerialisedByTheLock) {
  testing_support::TempDir dir;
  const auto path = dir / "updates.json";
  constexpr int kThreads = 4;
  constexpr int kChanges = 10;
  std::vector<std::thread> threads;
  std::atomic<int> failures{0};
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      // Every change adds one to the stored number, so an overwritten change would leave the total
      // below 4 * 10 = 40. Failed calls are counted separately, to tell them from lost ones.
      for (int i = 0; i < kChanges; ++i)
        if (!update_prefs_locked(path, [](Prefs& p) { ++p.last_check; })) ++failures;
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(load_prefs(path).value().last_check, std::uint64_t{kThreads * kChanges});
}

// Another process holding "updates.lock" (the flock tool) makes a change wait until
// it lets go; the change then succeeds.
TEST(PrefsStore, AChangeWaitsForAnotherProcessHoldingTheLock) {
  testing_support::TempDir dir;
  const auto path = dir / "updates.json";
  const auto lock = dir / "updates.lock";
  const auto ready = dir / "holding";
  int release[2];
  ASSERT_EQ(::pipe(release), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, release[0], 0);
  // The child must not keep the write end: end of input comes only when every copy of it is
  // closed, and its own copy would keep "read" waiting forever.
  posix_spawn_file_actions_addclose(&actions, release[1]);
  // flock starts this script only once it has the lock, so the marker file proves that the lock is
  // held. "read" then blocks until the pipe is closed, and the lock lasts that long.
  const std::string script = "touch '" + ready.string() + "'; read line";
  const char* argv[] = {"flock", lock.c_str(), "sh", "-c", script.c_str(), nullptr};
  pid_t holder = 0;
  ASSERT_EQ(::posix_spawnp(&holder, "flock", &actions, nullptr, const_cast<char**>(argv), environ),
            0);
  posix_spawn_file_actions_destroy(&actions);
  ::close(release[0]);
  for (int i = 0; i < 500 && !std::filesystem::exists(ready); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(std::filesystem::exists(ready));

  // The event that the change waits: its thread is seen asleep (in its flock).
  std::promise<pid_t> changer;
  // launch::async forces a thread of its own; a deferred call would not start before get(). The
  // thread hands out its ID before it can block on the lock.
  auto change = std::async(std::launch::async, [&] {
    changer.set_value(testing_support::current_thread_id());
    return set_automatic_at(path, false);
  });
  ASSERT_TRUE(testing_support::wait_until_blocked(changer.get_future().get()))
      << "the change did not wait for the lock";
  EXPECT_EQ(change.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
  // The settings file must not appear before the lock has been obtained.
  EXPECT_FALSE(std::filesystem::exists(path));
  ::close(release[1]);  // the holder reads end of input and exits, releasing the lock
  const auto prefs = change.get();
  ASSERT_TRUE(prefs.has_value()) << prefs.error();
  EXPECT_EQ(read_file(path), R"({"automatic":false,"last_check":0,"pending":null})");
  int status = 0;
  ::waitpid(holder, &status, 0);
}

}  // namespace
}  // namespace update
