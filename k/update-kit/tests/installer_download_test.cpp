/*
 * Downloads an installer from a loopback HTTPS server and checks the file left behind, the error
 * text and the progress values. The fixture fills a body, derives the expected record from it and
 * scripts a matching reply; a test then alters the reply, the record or the folder and starts the
 * download. The server reads the scripted reply when a request comes in, so a test sets it before
 * the call. Locking is tested against a real second process, and the throttling of progress
 * against a clock the test controls.
 */
#include "update/installer_download.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "base/sha256.h"
#include "support/files.h"
#include "support/loopback_https_server.h"
#include "support/scoped_env.h"
#include "testing/temp_dir.h"
#include "update/installer_cache.h"

extern char** environ;

namespace update {
namespace {

using update_test::read_file;
using update_test::write_file;

using update_test::LoopbackHttpsServer;
using update_test::ScriptedReply;
using update_test::TestCertificates;
using Framing = ScriptedReply::Framing;

// Built on first use and then shared by the fixtures here: the server presents these certificates
// and the client trusts their authority, so both must come from the same object.
const TestCertificates& certificates() {
  static const TestCertificates certs;
  return certs;
}

// Names in the folder that are neither the lock file nor `keep`.
std::vector<std::string> strays(const std::filesystem::path& folder, const std::string& keep) {
  // The iterator throws when the folder is missing, so a check through this helper also requires
  // that the folder exists.
  std::vector<std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(folder)) {
    const std::string name = e.path().filename().string();
    if (name != "download.lock" && name != keep) out.push_back(name);
  }
  return out;
}

// Polls (up to 5 s) until another process holds the lock, or until none does.
void wait_until_lock_is(const std::string& lock, bool held) {
  for (int i = 0; i < 500; ++i) {
    // Opened without O_CREAT, so polling does not create the lock file; while the file is missing,
    // neither state counts as reached. When the tries run out the function just returns, and the
    // caller's own checks have to notice.
    const int fd = ::open(lock.c_str(), O_RDONLY | O_CLOEXEC);
    const bool taken = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0;
    if (fd >= 0) ::close(fd);  // releases our own lock, if we got it
    if (fd >= 0 && taken == held) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

class InstallerDownload : public ::testing::Test {
 protected:
  InstallerDownload() {
    // 300,001 bytes: several reads, not a multiple of any buffer size.
    body_.resize(300'001);
    // The i / 251 term keeps the pattern from repeating every 256 bytes: byte 0 is 0, while byte
    // 256 is 1792 + 1 = 1793, stored as 1. A block written at the wrong place therefore shows up.
    for (std::size_t i = 0; i < body_.size(); ++i) body_[i] = static_cast<char>(i * 7 + i / 251);
    // Size and digest are taken from the body, so this must follow the loop that fills it. A test
    // that changes only the reply makes it disagree with this record.
    record_ = Download{"1.4.0",
                       "tamblin-1.4.0-linux-x64.AppImage",
                       body_.size(),
                       base::lower_hex(base::sha256(std::as_bytes(std::span(body_)))),
                       server_.url("/downloads/tamblin/tamblin-1.4.0-linux-x64.AppImage"),
                       "linux-x64",
                       "x86_64",
                       "appimage"};
    options_.folder = folder_;
    options_.client.trust_anchor_pem = certificates().ca_pem();
    reply_ = body_in_pieces(body_, Framing::Length);
  }

  // Splits the body into pieces of 100,000 bytes: the usual 300,001 bytes give three full pieces
  // and one of a single byte. An empty body gives no pieces.
  static ScriptedReply body_in_pieces(const std::string& body, Framing framing) {
    ScriptedReply r;
    r.framing = framing;
    for (std::size_t at = 0; at < body.size(); at += 100'000)
      r.pieces.push_back(body.substr(at, 100'000));
    return r;
  }

  // Clears the progress values first, so after a second call they belong to that call alone.
  std::expected<std::filesystem::path, std::string> download() {
    received_.clear();
    return download_installer(
        "tamblin", record_, [this](std::uint64_t n) { received_.push_back(n); }, options_);
  }
  std::filesystem::path target() const { return folder_ / record_.fileName; }

  testing_support::TempDir dir_;
  std::filesystem::path folder_ = dir_ / "cache" / "updates";
  std::string body_;
  ScriptedReply reply_;
  // Copies reply_ for each request, so one server can give different replies in turn. reply_ is
  // declared before the server and is therefore destroyed after it.
  LoopbackHttpsServer server_{certificates(), [this](const std::string&) { return reply_; }};
  Download record_;
  DownloadOptions options_;
  std::vector<std::uint64_t> received_;
};

TEST_F(InstallerDownload, StreamsVerifiesAndRenamesIntoTheCacheFolder) {
  for (const Framing framing : {Framing::Length, Framing::Chunked, Framing::Close}) {
    SCOPED_TRACE(static_cast<int>(framing));
    // Without this the second round would find the intact installer of the first and send no
    // request, leaving received_ empty.
    std::filesystem::remove_all(folder_);
    reply_ = body_in_pieces(body_, framing);
    const auto path = download();
    ASSERT_TRUE(path.has_value()) << path.error();
    EXPECT_EQ(*path, target());
    EXPECT_EQ(read_file(*path), body_);
    ASSERT_FALSE(received_.empty());
    EXPECT_TRUE(std::is_sorted(received_.begin(), received_.end()));
    EXPECT_EQ(received_.back(), body_.size());
    EXPECT_TRUE(strays(folder_, record_.fileName).empty());
    EXPECT_EQ(std::filesystem::file_size(folder_ / "download.lock"), 0u);
  }
  EXPECT_EQ(server_.last_request_line(),
            "GET /downloads/tamblin/tamblin-1.4.0-linux-x64.AppImage HTTP/1.1");
}

TEST_F(InstallerDownload, WithoutAFolderUsesTheUsersCache) {
  update_test::ScopedEnv env;
  // Points the fallback into the temporary directory instead of the real user's cache. It must
  // still be set when updates_cache_dir is called for the comparison below.
  env.set("XDG_CACHE_HOME", (dir_ / "xdg").c_str());
  options_.folder.reset();
  const auto path = download();
  ASSERT_TRUE(path.has_value()) << path.error();
  EXPECT_EQ(*path, updates_cache_dir("tamblin").value() / record_.fileName);
}

TEST_F(InstallerDownload, ReusesAnIntactCachedInstallerWithoutARequest) {
  std::filesystem::create_directories(folder_);
  write_file(target(), body_);
  const auto path = download();
  ASSERT_TRUE(path.has_value()) << path.error();
  EXPECT_EQ(*path, target());
  EXPECT_EQ(server_.connections(), 0);
  EXPECT_TRUE(received_.empty());
  EXPECT_TRUE(strays(folder_, record_.fileName).empty());

  // Right size, wrong digest: fetched again and replaced.
  std::string damaged = body_;
  // Flips one bit and keeps the size: byte 10 is 70 and becomes 71. Only the digest can tell this
  // file from the intact one.
  damaged[10] ^= 1;
  write_file(target(), damaged);
  ASSERT_TRUE(download().has_value());
  EXPECT_EQ(server_.connections(), 1);
  EXPECT_EQ(read_file(target()), body_);
}

TEST_F(InstallerDownload, FailuresLeaveNoTemporaryAndTheTargetUntouched) {
  std::string changed = body_;
  changed[body_.size() / 2] ^= 0x20;
  ScriptedReply wrong_length = body_in_pieces(body_, Framing::Length);
  wrong_length.declared_length = body_.size() + 1;
  ScriptedReply moved = ScriptedReply::ok("moved");
  moved.status_line = "HTTP/1.1 302 Found";
  moved.headers = {"Location: " + server_.url("/mirror")};
  ScriptedReply missing = ScriptedReply::ok("missing");
  missing.status_line = "HTTP/1.1 404 Not Found";
  ScriptedReply cut = body_in_pieces(body_.substr(0, 150'000), Framing::Length);
  cut.declared_length = body_.size();
  cut.close_early = true;
  struct Case {
    const char* name;
    ScriptedReply reply;
    std::string error;  // the whole text, or its beginning when it ends in "…"
    bool any_progress;
  };
  // The record's size is the limit while reading: 300,002 bytes against 300,001 is "too large",
  // before any digest is compared. A body that is short or altered but properly ended reaches the
  // digest check. A wrong declared length or status is refused from the head of the reply, hence
  // no progress in those cases.
  const Case cases[] = {
      {"one byte too many", body_in_pieces(body_ + "!", Framing::Chunked),
       std::string(kDownloadTooLargeText), true},
      {"one byte too many, close-delimited", body_in_pieces(body_ + "!", Framing::Close),
       std::string(kDownloadTooLargeText), true},
      {"one byte short", body_in_pieces(body_.substr(1), Framing::Chunked),
       std::string(kDigestMismatchText), true},
      {"one byte changed", body_in_pieces(changed, Framing::Length),
       std::string(kDigestMismatchText), true},
      {"declared length differs", wrong_length, std::string(kUnexpectedResponseText), false},
      {"redirect to a mirror", moved, std::string(kUnexpectedResponseText), false},
      {"not found", missing, std::string(kUnexpectedResponseText), false},
      {"connection closed midway", cut, "request to " + record_.url + " failed: …", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::create_directories(folder_);
    // Eight bytes that cannot pass as the cached installer, so a request is made; they must
    // survive because the target is replaced only after a successful check.
    write_file(target(), "previous");
    reply_ = c.reply;
    const auto path = download();
    ASSERT_FALSE(path.has_value());
    if (c.error.ends_with("…")) {
      // The mark "…" takes three bytes in UTF-8, so dropping 3 leaves the plain beginning. rfind
      // with position 0 can match only at the start of the text.
      EXPECT_EQ(path.error().rfind(c.error.substr(0, c.error.size() - 3), 0), 0u) << path.error();
    } else {
      EXPECT_EQ(path.error(), c.error);
    }
    EXPECT_EQ(!received_.empty(), c.any_progress);
    EXPECT_EQ(read_file(target()), "previous");
    EXPECT_TRUE(strays(folder_, record_.fileName).empty());
  }
}

// Closing the program cancels a running download: the transfer stops at the next
// progress call instead of waiting for the stalled server.
TEST_F(InstallerDownload, ACancelledDownloadStopsMidwayAndLeavesNoTemporary) {
  std::filesystem::create_directories(folder_);
  write_file(target(), "previous");
  // The first 100,000 bytes arrive and trigger the cancelling callback; the next piece would come
  // a minute later.
  reply_.stall_between_pieces = std::chrono::milliseconds(60'000);
  const auto result = download_installer(
      "tamblin", record_, [&](std::uint64_t) { options_.client.cancel.cancel(); }, options_);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), "request to " + record_.url + " was cancelled");
  EXPECT_EQ(read_file(target()), "previous");
  EXPECT_TRUE(strays(folder_, record_.fileName).empty());
}

TEST_F(InstallerDownload, RefusesPlainHttpBeforeConnecting) {
  // Uses the port of the running server, so a client that did connect would be counted there.
  record_.url = "http://127.0.0.1:" + std::to_string(server_.port()) + "/downloads/x";
  const auto path = download();
  ASSERT_FALSE(path.has_value());
  EXPECT_NE(path.error().find("only https"), std::string::npos) << path.error();
  EXPECT_EQ(server_.connections(), 0);
  EXPECT_TRUE(strays(folder_, "").empty());
}

TEST_F(InstallerDownload, FailsAtOnceWhileAnotherProcessHoldsTheLock) {
  std::filesystem::create_directories(folder_);
  const std::string lock = (folder_ / "download.lock").string();
  const char* argv[] = {"flock", "-n", lock.c_str(), "sleep", "30", nullptr};
  // Its own process group: flock's child "sleep" shares the locked descriptor, and
  // both must end before the lock is free.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  // Group 0 makes the child the leader of a new group whose ID is its own pid. That is what lets
  // kill(-pid) reach both flock and its "sleep".
  posix_spawnattr_setpgroup(&attributes, 0);
  pid_t pid = 0;
  const int spawned =
      ::posix_spawnp(&pid, "flock", nullptr, &attributes, const_cast<char**>(argv), environ);
  posix_spawnattr_destroy(&attributes);
  ASSERT_EQ(spawned, 0);
  wait_until_lock_is(lock, true);
  // The result is only stored here and checked after the holder has been stopped: a failing ASSERT
  // leaves the test at once and would leave "sleep" running with the lock.
  const auto locked = download();
  ::kill(-pid, SIGTERM);
  ::waitpid(pid, nullptr, 0);
  // waitpid covers flock alone, since "sleep" is not this process's child and may still hold the
  // shared descriptor for a moment. The lock itself tells when both are gone.
  wait_until_lock_is(lock, false);
  ASSERT_FALSE(locked.has_value());
  EXPECT_EQ(locked.error(), kDownloadLockedText);
  EXPECT_EQ(server_.connections(), 0);

  // Once the holder is gone the lock is free again; the lock file stays.
  ASSERT_TRUE(download().has_value());
  EXPECT_TRUE(std::filesystem::exists(lock));
}

// Records what the download job's progress callback publishes.
struct RecordingSink : DownloadProgressSink {
  void set_downloading(std::uint64_t received, std::uint64_t total) override {
    published.emplace_back(received, total);
  }
  void request_repaint() override { ++repaints; }
  std::vector<std::pair<std::uint64_t, std::uint64_t>> published;
  int repaints = 0;
};

TEST(DownloadProgressReporter, PublishesAtMostEvery120MsAndAlwaysTheEnd) {
  using namespace std::chrono_literals;
  using Ms = std::chrono::milliseconds;
  struct Step {
    Ms at;  // since the job started
    std::uint64_t received;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
    std::vector<std::uint64_t> published;
  };
  // The interval counts from the last publication, or from the job's start before the first. In
  // "spread out", 120 ms is due; 200 and 239 ms are 80 and 119 ms later and are skipped; 240 ms is
  // due again. 250 ms comes only 10 ms later but is published because 1000 is the total.
  const Case cases[] = {
      {"all within the first 120 ms", {{10ms, 100}, {60ms, 500}, {119ms, 1000}}, {1000}},
      {"spread out",
       {{50ms, 100}, {120ms, 200}, {200ms, 300}, {239ms, 400}, {240ms, 500}, {250ms, 1000}},
       {200, 500, 1000}},
      {"a slow start", {{500ms, 1}, {510ms, 2}, {700ms, 3}}, {1, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto start = std::chrono::steady_clock::time_point(100s);
    auto now = start;
    RecordingSink sink;
    DownloadProgressReporter reporter(sink, 1000, start, [&] { return now; });
    for (const Step& s : c.steps) {
      now = start + s.at;
      reporter.report_download_progress(s.received);
    }
    std::vector<std::uint64_t> published;
    for (const auto& [received, total] : sink.published) {
      published.push_back(received);
      EXPECT_EQ(total, 1000u);
    }
    EXPECT_EQ(published, c.published);
    EXPECT_EQ(sink.repaints, static_cast<int>(c.published.size()));
  }
}

TEST_F(InstallerDownload, ADownloadWithinThe120MsGivesOnePublication) {
  using namespace std::chrono_literals;
  reply_ = body_in_pieces(body_, Framing::Chunked);
  const auto start = std::chrono::steady_clock::now();
  RecordingSink sink;
  // The clock stands still at 1 ms, so however long the real transfer takes the interval never
  // passes. Only the report that reaches the full size is published.
  DownloadProgressReporter reporter(sink, record_.size, start, [&] { return start + 1ms; });
  ASSERT_TRUE(download_installer("tamblin", record_, reporter.callback(), options_).has_value());
  ASSERT_EQ(sink.published.size(), 1u);
  EXPECT_EQ(sink.published[0], std::pair(record_.size, record_.size));
}

}  // namespace
}  // namespace update
