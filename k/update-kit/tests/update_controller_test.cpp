#include "update/update_controller.h"

#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <stdexcept>
#include <thread>

#include "support/files.h"
#include "testing/temp_dir.h"
#include "ui/harness.h"

namespace update {
namespace {

using update_test::read_file;
using update_test::write_file;

using std::chrono::seconds;
using std::chrono::system_clock;
using namespace std::chrono_literals;

constexpr std::int64_t kDay = 86'400;

Download offered(const std::string& version) {
  Download d;
  d.version = version;
  d.fileName = "tamblin-" + version + "-linux-x64.AppImage";
  d.size = 45'678'901;
  d.sha256 = std::string(64, 'a');
  return d;
}

// A controller on faked jobs and a fixed clock. Jobs are queued, not run, until the
// test runs them; the fake view records what it is shown and answers what the test
// scripted for the next frame.
class Controller : public ::testing::Test {
 protected:
  // The context waits for its jobs when it goes; queued ones run first.
  ~Controller() override { run_jobs(); }

  UpdateServices services() {
    UpdateServices s;
    s.clock = [this] { return system_clock::time_point(seconds(now_)); };
    s.prefs_file = prefs_;
    s.query_release_feed = [this](std::string_view, std::string_view version, Platform platform,
                                  const pcm::CancelToken&) {
      queried_.emplace_back(version);
      platform_ = platform;
      if (during_query_) during_query_();
      return feed_;
    };
    s.download_installer = [this](std::string_view, const Download& d,
                                  const DownloadProgress& progress, const pcm::CancelToken&) {
      progress(d.size / 2);
      progress(d.size);
      seen_while_downloading_ = controller().state().status;
      return download_;
    };
    s.start_install_handoff = [this](const std::filesystem::path&, const Download&) {
      pending_at_handoff_ = load_prefs(prefs_).value().pending;
      return handoff_;
    };
    s.remove_cached_installer = [this](std::string_view, const SemVer& v, Platform p) {
      removed_.push_back(v.to_string());
      platform_ = p;
    };
    s.show_in_file_manager = [this](const std::filesystem::path& p) {
      revealed_.push_back(p);
      return reveal_;
    };
    s.view = [this](ui::Context&, ui::Id, std::string_view version, bool automatic,
                    const UpdateStatus& status, const UpdateTexts& texts) {
      shown_.push_back(status);
      shown_automatic_ = automatic;
      shown_version_ = std::string(version);
      shown_title_ = std::string(texts.title_text);
      return std::exchange(answer_, {});
    };
    s.start_job = [this](std::function<void()> job) -> std::expected<void, std::string> {
      if (job_start_error_) return std::unexpected(*job_start_error_);
      jobs_.push_back(std::move(job));
      return {};
    };
    return s;
  }

  UpdateController controller() {
    return install_update_controller(h_->ctx(), "tamblin", "0.2.4", services());
  }
  const ui::FrameOutput& frame() {
    controller();  // registered with the fakes before the first frame
    return h_->step([](ui::Ui& ui) { show_update_dialog(ui.ctx(), "tamblin", "0.2.4"); });
  }
  void run_jobs() {
    while (!jobs_.empty()) {
      auto job = std::move(jobs_.front());
      jobs_.pop_front();
      job();
    }
  }
  UpdateStatus status() { return controller().state().status; }
  // A new context, so a new controller reads the preferences again. Queued jobs of the
  // old one run first: the old context waits for its jobs when it goes.
  void new_context() {
    run_jobs();
    h_ = std::make_unique<ui::Harness>();
  }
  void write_prefs_file(bool automatic, std::uint64_t last_check,
                        std::optional<std::string> pending = std::nullopt) {
    write_file(prefs_, write_prefs(Prefs{automatic, last_check, std::move(pending)}).value());
  }
  // Frames with the dialog answering `commands` in the first.
  void answer(std::vector<UpdateCommand> commands, bool close = false) {
    answer_ = UpdateDialogResponse{std::move(commands), close};
  }

  testing_support::TempDir dir_;
  std::filesystem::path prefs_ = dir_ / "config/updates.json";
  std::int64_t now_ = 10 * kDay;
  std::unique_ptr<ui::Harness> h_ = std::make_unique<ui::Harness>();

  FeedOutcome feed_ = std::optional<Download>{};
  std::expected<std::filesystem::path, std::string> download_ = dir_ / "cache/installer";
  std::expected<void, std::string> handoff_;
  std::expected<void, std::string> reveal_;
  std::optional<std::string> job_start_error_;
  std::function<void()> during_query_;
  UpdateDialogResponse answer_;

  std::deque<std::function<void()>> jobs_;
  std::vector<std::string> queried_;
  std::vector<std::string> removed_;
  std::vector<std::filesystem::path> revealed_;
  std::vector<UpdateStatus> shown_;
  std::optional<Platform> platform_;
  UpdateStatus seen_while_downloading_;
  std::optional<std::string> pending_at_handoff_;
  bool shown_automatic_ = false;
  std::string shown_version_, shown_title_;
};

TEST_F(Controller, WithoutAPreferencesFileTheFirstFrameStartsACheck) {
  frame();
  EXPECT_EQ(status(), UpdateStatus(Checking{}));
  EXPECT_EQ(controller().state().prefs.last_check, std::uint64_t(now_));
  ASSERT_EQ(jobs_.size(), 1u);
  EXPECT_TRUE(shown_.empty()) << "the dialog stays closed";
  run_jobs();
  EXPECT_EQ(queried_, (std::vector<std::string>{"0.2.4"}));
  EXPECT_EQ(platform_, Platform::LinuxX64);
  EXPECT_EQ(status(), UpdateStatus(UpToDate{}));
  EXPECT_EQ(load_prefs(prefs_).value(), (Prefs{true, std::uint64_t(now_), std::nullopt}));
}

TEST_F(Controller, TheDailyCheckWaitsWithOneDelayedRepaint) {
  struct Case {
    const char* name;
    std::int64_t since_last;  // now - last_check
    bool checks;
    double repaint_after;
  };
  const Case cases[] = {
      {"a day less one second", kDay - 1, false, 1.0},
      {"an hour", 3'600, false, double(kDay - 3'600)},
      {"a full day", kDay, true, 0.0},
      {"clock behind the last check", -5, true, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    new_context();
    write_prefs_file(true, std::uint64_t(now_ - c.since_last));
    const double repaint = frame().platform.repaint_after;
    EXPECT_EQ(jobs_.size(), c.checks ? 1u : 0u);
    EXPECT_EQ(status(), c.checks ? UpdateStatus(Checking{}) : UpdateStatus(Idle{}));
    if (!c.checks) {
      EXPECT_EQ(repaint, c.repaint_after);
    }
  }
}

TEST_F(Controller, ACheckThatIsNotDueAnyMoreEndsIdle) {
  // Another instance checked between the frame's decision and the job's file lock.
  write_prefs_file(true, 0);
  frame();
  write_prefs_file(true, std::uint64_t(now_));
  run_jobs();
  EXPECT_EQ(status(), UpdateStatus(Idle{}));
  EXPECT_TRUE(queried_.empty());
}

// No automatic check from a status that waits for the user, however old the last one.
TEST_F(Controller, NoAutomaticCheckFromStatusesThatWaitForTheUser) {
  write_prefs_file(true, std::uint64_t(now_));
  controller().open_dialog();
  feed_ = std::optional<Download>(offered("1.4.0"));
  answer({CheckNow{}});
  frame();
  run_jobs();
  ASSERT_EQ(status(), UpdateStatus(Available{offered("1.4.0")}));
  const auto check_in_a_week = [&] {
    now_ += 7 * kDay;
    frame();
    return jobs_.size();
  };
  EXPECT_EQ(check_in_a_week(), 0u) << "Available";

  answer({StartDownload{offered("1.4.0")}});
  frame();
  run_jobs();
  ASSERT_TRUE(std::holds_alternative<Downloaded>(status()));
  EXPECT_EQ(check_in_a_week(), 0u) << "Downloaded";

  answer({StartInstall{offered("1.4.0"), dir_ / "cache/installer"}});
  frame();
  run_jobs();
  ASSERT_EQ(status(), UpdateStatus(Ready{}));
  EXPECT_EQ(check_in_a_week(), 0u) << "Ready";
}

TEST_F(Controller, APendingInstallationIsSettledAtStart) {
  struct Case {
    const char* pending;
    bool incomplete;
  };
  const Case cases[] = {{"0.2.4", false}, {"0.2.3", false}, {"0.2.5", true}, {"latest", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pending);
    new_context();
    removed_.clear();
    shown_.clear();
    write_prefs_file(true, 0, c.pending);  // a check is long due
    frame();
    if (c.incomplete) {
      EXPECT_EQ(status(), UpdateStatus(Incomplete{}));
      EXPECT_TRUE(jobs_.empty()) << "no automatic check while Incomplete";
      ASSERT_EQ(shown_.size(), 1u) << "the dialog opens on the first frame";
      EXPECT_EQ(shown_[0], UpdateStatus(Incomplete{}));
      EXPECT_TRUE(removed_.empty());
      // Closing the dialog settles it: Idle, and the pending record cleared.
      answer({}, true);
      frame();
      EXPECT_EQ(status(), UpdateStatus(Idle{}));
      EXPECT_FALSE(controller().state().dialog_open);
      EXPECT_EQ(load_prefs(prefs_).value().pending, std::nullopt);
      EXPECT_EQ(controller().state().prefs.pending, std::nullopt);
    } else {
      EXPECT_EQ(status(), UpdateStatus(Checking{})) << "Idle, so the due check starts";
      EXPECT_TRUE(shown_.empty());
      EXPECT_EQ(removed_, (std::vector<std::string>{c.pending}));
      EXPECT_EQ(platform_, Platform::LinuxX64);
      EXPECT_EQ(load_prefs(prefs_).value().pending, std::nullopt);
    }
  }
}

TEST_F(Controller, UnreadablePreferencesFailAndKeepAutomaticChecksOff) {
  write_file(prefs_, R"({"automatic":true})");
  frame();
  EXPECT_EQ(status(), UpdateStatus(Failed{"missing field `last_check` at line 1 column 18"}));
  EXPECT_FALSE(controller().state().prefs.automatic);
  EXPECT_TRUE(jobs_.empty());
  EXPECT_TRUE(shown_.empty());
  // Switching the preference fails the same way, the file untouched.
  controller().open_dialog();
  answer({SetAutomatic{true}});
  frame();
  EXPECT_EQ(status(), UpdateStatus(Failed{"missing field `last_check` at line 1 column 18"}));
  EXPECT_EQ(read_file(prefs_), R"({"automatic":true})");
}

TEST_F(Controller, AnUpdateOpensTheDialogOnlyFromAnAutomaticCheckWithThePreferenceOn) {
  feed_ = std::optional<Download>(offered("1.4.0"));
  // Automatic check, preference on: the dialog opens.
  frame();
  run_jobs();
  EXPECT_EQ(status(), UpdateStatus(Available{offered("1.4.0")}));
  EXPECT_TRUE(controller().state().dialog_open);
  frame();
  ASSERT_FALSE(shown_.empty());
  EXPECT_EQ(shown_.back(), UpdateStatus(Available{offered("1.4.0")}));
  EXPECT_EQ(shown_version_, "0.2.4");
  EXPECT_TRUE(shown_automatic_);
  EXPECT_EQ(shown_title_, "Software Update");

  // A check asked for from the dialog, which then closes: it stays closed.
  answer({CheckNow{}}, true);
  frame();
  run_jobs();
  EXPECT_EQ(status(), UpdateStatus(Available{offered("1.4.0")}));
  EXPECT_FALSE(controller().state().dialog_open);

  // An automatic check during which the user switches the preference off.
  now_ += 2 * kDay;
  new_context();
  frame();  // a new controller: Idle, and the check is due
  ASSERT_EQ(jobs_.size(), 1u);
  during_query_ = [&] { controller().execute(SetAutomatic{false}, Checking{}); };
  run_jobs();
  EXPECT_EQ(status(), UpdateStatus(Available{offered("1.4.0")}));
  EXPECT_FALSE(controller().state().dialog_open);
  EXPECT_FALSE(load_prefs(prefs_).value().automatic);
}

TEST_F(Controller, DownloadProgressAndTheInstalledHandOff) {
  write_prefs_file(true, std::uint64_t(now_));
  controller().open_dialog();
  answer({StartDownload{offered("1.4.0")}});
  frame();
  EXPECT_EQ(status(), UpdateStatus(Downloading{0, 45'678'901}));
  run_jobs();
  // The final count is always published, then the result replaces it.
  EXPECT_EQ(seen_while_downloading_, UpdateStatus(Downloading{45'678'901, 45'678'901}));
  EXPECT_EQ(status(), UpdateStatus(Downloaded{offered("1.4.0"), dir_ / "cache/installer", {}}));

  answer({StartInstall{offered("1.4.0"), dir_ / "cache/installer"}});
  frame();
  EXPECT_EQ(status(), UpdateStatus(Preparing{}));
  run_jobs();
  EXPECT_EQ(pending_at_handoff_, "1.4.0") << "pending is recorded before the hand-off";
  EXPECT_EQ(status(), UpdateStatus(Ready{}));
  EXPECT_EQ(load_prefs(prefs_).value().pending, "1.4.0");
}

TEST_F(Controller, AFailedHandOffReturnsToDownloadedAndClearsPending) {
  write_prefs_file(true, std::uint64_t(now_));
  controller().open_dialog();
  handoff_ = std::unexpected(std::string("The saved installer failed verification."));
  answer({StartInstall{offered("1.4.0"), dir_ / "cache/installer"}});
  frame();
  run_jobs();
  EXPECT_EQ(status(), UpdateStatus(Downloaded{offered("1.4.0"), dir_ / "cache/installer",
                                              "The saved installer failed verification."}));
  EXPECT_EQ(load_prefs(prefs_).value().pending, std::nullopt);
  EXPECT_EQ(controller().state().prefs.pending, std::nullopt);
}

TEST_F(Controller, JobAndRevealFailuresAreShownAsTheyAre) {
  write_prefs_file(true, std::uint64_t(now_));
  controller().open_dialog();
  feed_ = std::unexpected(std::string("request to https://x failed: Could not resolve host: x"));
  answer({CheckNow{}});
  frame();
  run_jobs();
  EXPECT_EQ(status(),
            UpdateStatus(Failed{"request to https://x failed: Could not resolve host: x"}));

  download_ = std::unexpected(std::string("Another instance is downloading this update."));
  answer({StartDownload{offered("1.4.0")}});
  frame();
  run_jobs();
  EXPECT_EQ(status(), UpdateStatus(Failed{"Another instance is downloading this update."}));

  // A reveal failure is shown only on the Downloaded status it was asked from.
  reveal_ = std::unexpected(std::string("No file manager could show /x."));
  answer({ShowInstaller{"/x"}});
  frame();
  EXPECT_EQ(status(), UpdateStatus(Failed{"Another instance is downloading this update."}));
  download_ = dir_ / "cache/installer";
  answer({StartDownload{offered("1.4.0")}});
  frame();
  run_jobs();
  answer({ShowInstaller{dir_ / "cache/installer"}});
  frame();
  EXPECT_EQ(revealed_.size(), 2u);
  EXPECT_EQ(status(), UpdateStatus(Downloaded{offered("1.4.0"), dir_ / "cache/installer",
                                              "No file manager could show /x."}));

  // A job that cannot start fails at once with the system's text.
  job_start_error_ = "Resource temporarily unavailable";
  answer({CheckNow{}});
  frame();
  EXPECT_EQ(status(), UpdateStatus(Failed{"Resource temporarily unavailable"}));
  EXPECT_EQ(controller().running_jobs(), 0u);
}

// C++ locks are not poisoned; a job that fails with an exception still gives the lock
// back, ends with Failed and leaves the controller usable.
TEST_F(Controller, AJobThatThrowsEndsFailedAndTheControllerStaysUsable) {
  write_prefs_file(true, std::uint64_t(now_));
  controller().open_dialog();
  during_query_ = [] { throw std::runtime_error("out of memory"); };
  answer({CheckNow{}});
  frame();
  run_jobs();
  EXPECT_EQ(status(), UpdateStatus(Failed{"out of memory"}));
  EXPECT_EQ(controller().running_jobs(), 0u);
  during_query_ = nullptr;
  answer({CheckNow{}});
  frame();
  run_jobs();
  EXPECT_EQ(status(), UpdateStatus(UpToDate{}));
}

TEST_F(Controller, AnUpToDateAnswerClearsAPendingVersion) {
  // A pending version the running program has not reached, and a feed that offers
  // nothing newer: the hand-off cannot be finished, so the record goes.
  write_prefs_file(true, std::uint64_t(now_), "0.3.0");
  frame();
  answer({CheckNow{}}, true);
  frame();
  run_jobs();
  EXPECT_EQ(status(), UpdateStatus(UpToDate{}));
  EXPECT_EQ(load_prefs(prefs_).value().pending, std::nullopt);
}

TEST_F(Controller, EveryJobEndsWithARepaintRequest) {
  write_prefs_file(true, std::uint64_t(now_));
  std::atomic<int> wakes{0};
  h_->ctx().repaint_signal()->set_waker([&] { ++wakes; });
  controller().open_dialog();
  answer({CheckNow{}, StartDownload{offered("1.4.0")}, StartInstall{offered("1.4.0"), "/x"}});
  frame();
  ASSERT_EQ(jobs_.size(), 3u);
  for (int i = 1; i <= 3; ++i) {
    const int before = wakes.load();
    jobs_.front()();
    jobs_.pop_front();
    EXPECT_GT(wakes.load(), before) << "job " << i;
  }
}

// When the context goes, a job still running is told to stop and waited for: a
// transfer ends at its next progress call.
TEST_F(Controller, ClosingTheContextStopsRunningJobsWithinTheBound) {
  write_prefs_file(true, 0);
  auto services = UpdateServices::standard();
  services.clock = [this] { return system_clock::time_point(seconds(now_)); };
  services.prefs_file = prefs_;
  std::atomic<bool> started{false};
  services.query_release_feed = [&](std::string_view, std::string_view, Platform,
                                    const pcm::CancelToken& stop) -> FeedOutcome {
    started = true;
    while (!stop.is_cancelled()) std::this_thread::sleep_for(5ms);
    return std::unexpected(std::string("cancelled"));
  };
  auto context = std::make_unique<ui::Context>();
  auto kept = install_update_controller(*context, "tamblin", "0.2.4", services);
  context->run({}, [](ui::Ui& ui) { show_update_dialog(ui.ctx(), "tamblin", "0.2.4"); });
  for (int i = 0; i < 500 && !started; ++i) std::this_thread::sleep_for(5ms);
  ASSERT_TRUE(started);
  EXPECT_EQ(kept.running_jobs(), 1u);
  context.reset();
  EXPECT_EQ(kept.running_jobs(), 0u);
  EXPECT_EQ(kept.state().status, UpdateStatus(Failed{"cancelled"}));
}

}  // namespace
}  // namespace update
