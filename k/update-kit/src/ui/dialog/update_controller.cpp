/*
 * Runs the update cycle behind the dialog: checking, downloading, handing off the install, and
 * keeping the preferences file in step. The state lives in one Shared block under a mutex. frame
 * copies what it needs, lets the view draw from that copy, and then executes the commands the view
 * returns. Longer work goes through launch to a background job, which reports by apply_job_result
 * and asks for a repaint. The mutex is not recursive, so it is released before launch, file access
 * or any helper that locks again.
 */
#include "update/update_controller.h"

#include <condition_variable>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <type_traits>

#include "base/holds_one_of.h"
#include "ostrel/components/menu_item.h"
#include "ui/menu.h"
#include "update/file_manager.h"
#include "update/install_handoff.h"
#include "update/installer_cache.h"
#include "update/update_dialog_view.h"

namespace update {

struct UpdateController::Shared {
  Shared(UpdateServices s, std::shared_ptr<ui::RepaintSignal> r)
      : services(std::move(s)), repaint(std::move(r)) {}

  // Constant after construction, so the interface and the jobs read it without the mutex.
  const UpdateServices services;
  const std::shared_ptr<ui::RepaintSignal> repaint;
  pcm::CancelToken stop;  // cancelled once, when the controller's context goes

  mutable std::mutex mutex;
  std::condition_variable jobs_ended;
  UpdateState state;     // guarded by mutex
  std::size_t jobs = 0;  // guarded by mutex
};

namespace {

using Shared = UpdateController::Shared;
using Lock = std::lock_guard<std::mutex>;
// What a job hands back: the next status, or an error text shown as Failed.
using JobOutcome = std::expected<UpdateStatus, std::string>;

const ui::Id kRegistryId = ui::Id::from("Website updates");
const ui::Id kDialogId = ui::Id::from("orvath.website.update");

// The preferences file: the one the services name, else the product's.
std::expected<std::filesystem::path, std::string> prefs_file_of(const Shared& s,
                                                                std::string_view product) {
  if (s.services.prefs_file) return *s.services.prefs_file;
  return prefs_path(product);
}

template <class F>
auto with_prefs_file(const Shared& s, std::string_view product, F&& f)
    -> decltype(f(std::filesystem::path{})) {
  // Resolves the path first and passes a failure on in f's own result type, so f has to return an
  // expected whose error can be built from a string.
  auto path = prefs_file_of(s, product);
  if (!path) return std::unexpected(std::move(path.error()));
  return f(*path);
}

std::string product_of(const Shared& s) {
  Lock lock(s.mutex);
  return s.state.product;
}

// Clears a pending version in the file and, when that worked, takes the file's
// preferences; a failure changes nothing.
void clear_pending_quietly(Shared& s, std::string_view product, const std::string& version) {
  // The file is written without holding the mutex, so a slow disk does not block a frame that
  // wants to copy the state. The lock is taken just to store the result.
  auto prefs = with_prefs_file(
      s, product, [&](const auto& path) { return clear_pending_if_at(path, version); });
  if (!prefs) return;
  Lock lock(s.mutex);
  s.state.prefs = std::move(*prefs);
}

void apply_job_result(Shared& s, JobOutcome outcome, bool automatic) {
  // No newer version exists, so a record of a pending install is out of date and goes. The values
  // are copied under the lock, which must be free again before clear_pending_quietly takes it.
  if (outcome && std::holds_alternative<UpToDate>(*outcome)) {
    std::optional<std::string> pending;
    std::string product;
    {
      Lock lock(s.mutex);
      pending = s.state.prefs.pending;
      product = s.state.product;
    }
    if (pending) clear_pending_quietly(s, product, *pending);
  }
  {
    Lock lock(s.mutex);
    if (!outcome) {
      s.state.status = Failed{std::move(outcome.error())};
    } else {
      // The dialog opens by itself for a version found by an automatic check. The preference is
      // read again here because the user may have switched it off while the check was running. The
      // test must also come before the next statement, which moves the outcome away.
      if (automatic && s.state.prefs.automatic && std::holds_alternative<Available>(*outcome))
        s.state.dialog_open = true;
      s.state.status = std::move(*outcome);
    }
  }
  s.repaint->request();
}

void end_job(Shared& s) {
  {
    Lock lock(s.mutex);
    --s.jobs;
  }
  // The waiter in stop_jobs tests the count under the mutex, so a decrement under the same mutex
  // cannot slip past it.
  s.jobs_ended.notify_all();
}

// Counts the job and starts it. A job that fails with an exception still ends with
// a Failed status; one that cannot be started ends at once the same way.
void launch(const std::shared_ptr<Shared>& s, std::function<void(Shared&)> body) {
  {
    // Counted before the job starts; otherwise stop_jobs could see zero jobs while a new thread
    // had not yet reached its first line.
    Lock lock(s->mutex);
    ++s->jobs;
  }
  // The job holds its own shared pointer, so the state stays alive even when the controller is
  // gone or stop_jobs gave up waiting. Nothing may be thrown out of it, because an exception that
  // leaves a std::thread ends the program.
  auto job = [s, body = std::move(body)] {
    try {
      body(*s);
    } catch (const std::exception& e) {
      apply_job_result(*s, std::unexpected(std::string(e.what())), false);
    } catch (...) {
      apply_job_result(*s, std::unexpected(std::string("The update job failed.")), false);
    }
    end_job(*s);
  };
  auto started = s->services.start_job(std::move(job));
  if (!started) {
    // The job did not run, so its own end_job will not either, and the count is taken back here. A
    // start_job service that reports an error must therefore not have run the job, or the unsigned
    // count would drop twice.
    end_job(*s);
    apply_job_result(*s, std::unexpected(std::move(started.error())), false);
  }
}

void run_check_job(Shared& s, std::string product, std::string current_version, Platform platform,
                   bool automatic) {
  const auto outcome = [&]() -> JobOutcome {
    auto decision = with_prefs_file(s, product, [&](const auto& path) {
      return begin_check_at(path, automatic, s.services.clock);
    });
    if (!decision) return std::unexpected(std::move(decision.error()));
    {
      Lock lock(s.mutex);
      // Takes the file's view of the preferences, which replaces the provisional last_check that
      // start_update_check stored.
      s.state.prefs = decision->prefs;
    }
    // The check was not due after all according to the file, so the status returns to Idle without
    // asking the feed.
    if (!decision->run) return Idle{};
    auto offer = s.services.query_release_feed(product, current_version, platform, s.stop);
    if (!offer) return std::unexpected(std::move(offer.error()));
    // Two layers are unwrapped: the outer one says whether the query worked, the inner one whether
    // it found a newer version. An empty inner value means up to date.
    if (*offer) return Available{std::move(**offer)};
    return UpToDate{};
  }();
  apply_job_result(s, outcome, automatic);
}

// Download progress goes into the controller under its lock.
class ControllerProgressSink final : public DownloadProgressSink {
 public:
  explicit ControllerProgressSink(Shared& s) : s_(s) {}
  void set_downloading(std::uint64_t received, std::uint64_t total) override {
    Lock lock(s_.mutex);
    s_.state.status = Downloading{received, total};
  }
  void request_repaint() override { s_.repaint->request(); }

 private:
  Shared& s_;
};

void run_download_job(Shared& s, Download download, std::string product) {
  // The sink and the reporter live on this stack frame, so the download must not call the progress
  // callback after it has returned.
  ControllerProgressSink sink(s);
  DownloadProgressReporter reporter(sink, download.size, std::chrono::steady_clock::now());
  auto path = s.services.download_installer(product, download, reporter.callback(), s.stop);
  JobOutcome outcome = path ? JobOutcome(Downloaded{std::move(download), std::move(*path), {}})
                            : JobOutcome(std::unexpected(std::move(path.error())));
  apply_job_result(s, std::move(outcome), false);
}

void run_install_job(Shared& s, Download download, std::filesystem::path installer,
                     std::string product) {
  // The pending version is recorded before the hand-off starts. The program may close soon
  // afterwards, and the next start needs the record to tell a finished install from an incomplete
  // one.
  auto pending = with_prefs_file(
      s, product, [&](const auto& path) { return set_pending_at(path, download.version); });
  std::expected<void, std::string> armed;
  if (!pending) {
    armed = std::unexpected(std::move(pending.error()));
  } else {
    {
      Lock lock(s.mutex);
      s.state.prefs = std::move(*pending);
    }
    // Reached just when the record was written; a failed write leaves its error in armed and no
    // installer is started.
    armed = s.services.start_install_handoff(installer, download);
  }
  if (armed) {
    apply_job_result(s, Ready{}, false);
    return;
  }
  // Nothing will install: the pending record goes again, and the user may retry.
  clear_pending_quietly(s, product, download.version);
  apply_job_result(s, Downloaded{std::move(download), std::move(installer), armed.error()}, false);
}

struct Registration {
  explicit Registration(UpdateController c) : controller(std::move(c)) {}
  Registration(const Registration&) = delete;
  Registration& operator=(const Registration&) = delete;
  // The context is going (the program is closing): running jobs stop first.
  ~Registration() { controller.stop_jobs(kJobStopBound); }
  UpdateController controller;
};

struct RegistrySlot {
  // Held by pointer, so copies of the slot share one Registration and its destructor runs once,
  // when the last copy goes.
  std::shared_ptr<Registration> registration;
};

}  // namespace

UpdateServices UpdateServices::standard() {
  UpdateServices s;
  s.query_release_feed = [](std::string_view product, std::string_view current_version,
                            Platform platform, const pcm::CancelToken& stop) {
    ReleaseService service;
    service.client.cancel = stop;
    return update::query_release_feed(product, current_version, platform, service);
  };
  s.download_installer = [](std::string_view product, const Download& download,
                            const DownloadProgress& progress, const pcm::CancelToken& stop) {
    DownloadOptions options;
    options.client.cancel = stop;
    return update::download_installer(product, download, progress, options);
  };
  s.start_install_handoff = update::start_install_handoff;
  s.remove_cached_installer = update::remove_cached_installer;
  s.show_in_file_manager = update::show_in_file_manager;
  s.view = update_dialog_view;
  s.start_job = [](std::function<void()> job) -> std::expected<void, std::string> {
    try {
      // Detached rather than joined, since the jobs counter and its condition variable do the
      // waiting. The std::thread constructor throws when the system has no thread to give, and
      // launch expects that as an error value.
      std::thread(std::move(job)).detach();
      return {};
    } catch (const std::system_error& e) {
      return std::unexpected(e.code().message());
    }
  };
  return s;
}

UpdateController UpdateController::create(std::string_view product,
                                          std::string_view current_version, UpdateServices services,
                                          std::shared_ptr<ui::RepaintSignal> repaint) {
  auto s = std::make_shared<Shared>(std::move(services), std::move(repaint));
  // Written without the mutex, because no job and no other handle knows this block yet.
  UpdateState& state = s->state;
  state.product = std::string(product);
  state.current_version = std::string(current_version);
  state.platform = program_platform();
  auto start = with_prefs_file(
      *s, product, [&](const auto& path) { return load_prefs_at_start_at(path, current_version); });
  if (!start) {
    // Unreadable preferences: no automatic checks until the user sets the preference.
    state.prefs = Prefs{false, 0, std::nullopt};
    state.status = Failed{std::move(start.error())};
    state.dialog_open = false;
  } else {
    state.prefs = std::move(start->prefs);
    // The update was reached, so its cached installer has served its purpose. The service is
    // optional here, hence the test before the call.
    if (start->reached && s->services.remove_cached_installer)
      s->services.remove_cached_installer(product, *start->reached, state.platform);
    if (state.prefs.pending) {
      state.status = Incomplete{};
    } else {
      state.status = Idle{};
    }
    // A record still pending after the start means that the install did not finish, so the dialog
    // opens at once to say so.
    state.dialog_open = state.prefs.pending.has_value();
  }
  return UpdateController(std::move(s));
}

UpdateState UpdateController::state() const {
  Lock lock(shared_->mutex);
  return shared_->state;
}

void UpdateController::start_update_check(bool automatic) {
  Shared& s = *shared_;
  std::string product, current_version;
  Platform platform{};
  {
    Lock lock(s.mutex);
    s.state.status = Checking{};
    // Stored before the job runs, so that a check which fails early is not due again in the very
    // next frame.
    s.state.prefs.last_check = unix_seconds(s.services.clock());
    product = s.state.product;
    current_version = s.state.current_version;
    platform = s.state.platform;
  }
  launch(shared_, [product, current_version, platform, automatic](Shared& job) {
    run_check_job(job, product, current_version, platform, automatic);
  });
}

void UpdateController::execute(const UpdateCommand& command, const UpdateStatus& snapshot) {
  Shared& s = *shared_;
  std::visit(
      [&](const auto& c) {
        using C = std::decay_t<decltype(c)>;
        if constexpr (std::is_same_v<C, SetAutomatic>) {
          // Writes the file first and changes memory just on success, so a failed write keeps the
          // old preference and shows the error. This happens on the calling thread, without a job.
          auto prefs = with_prefs_file(
              s, product_of(s), [&](const auto& path) { return set_automatic_at(path, c.value); });
          Lock lock(s.mutex);
          if (prefs) {
            s.state.prefs = std::move(*prefs);
          } else {
            s.state.status = Failed{std::move(prefs.error())};
          }
        } else if constexpr (std::is_same_v<C, CheckNow>) {
          start_update_check(false);
        } else if constexpr (std::is_same_v<C, StartDownload>) {
          std::string product;
          {
            Lock lock(s.mutex);
            // Set before the job starts, so the next frame already shows a bar at zero and no
            // longer offers the download button.
            s.state.status = Downloading{0, c.download.size};
            product = s.state.product;
          }
          launch(shared_, [download = c.download, product](Shared& job) {
            run_download_job(job, download, product);
          });
        } else if constexpr (std::is_same_v<C, StartInstall>) {
          std::string product;
          {
            Lock lock(s.mutex);
            s.state.status = Preparing{};
            product = s.state.product;
          }
          launch(shared_, [download = c.download, installer = c.installer, product](Shared& job) {
            run_install_job(job, download, installer, product);
          });
        } else if constexpr (std::is_same_v<C, ShowInstaller>) {
          auto shown = s.services.show_in_file_manager(c.installer);
          // The error goes into the status that the user was looking at, with the same download
          // and installer, so the install button remains. A snapshot of another kind has no place
          // for the message, and it is dropped.
          const auto* downloaded = std::get_if<Downloaded>(&snapshot);
          if (shown || downloaded == nullptr) return;
          Lock lock(s.mutex);
          s.state.status = Downloaded{downloaded->download, downloaded->installer, shown.error()};
        }
      },
      command);
}

void UpdateController::frame(ui::Context& ctx) {
  Shared& s = *shared_;
  std::uint64_t last_check = 0;
  bool automatic = false, dialog_open = false;
  std::string current_version;
  UpdateStatus snapshot;
  {
    Lock lock(s.mutex);
    last_check = s.state.prefs.last_check;
    automatic = s.state.prefs.automatic;
    dialog_open = s.state.dialog_open;
    current_version = s.state.current_version;
    // From here on the frame works with this copy, while jobs may change the live status at the
    // same time.
    snapshot = s.state.status;
  }

  const std::uint64_t now = unix_seconds(s.services.clock());
  // A last check in the future, after the clock was set back, counts as due at once. Otherwise the
  // rest of the interval is left: if the interval were 3600, a check at 1000 seen at 1600 would
  // leave 3000 seconds.
  const std::uint64_t remaining = (now < last_check || now - last_check >= kCheckIntervalSeconds)
                                      ? 0
                                      : kCheckIntervalSeconds - (now - last_check);
  if (automatic && base::holds_one_of<Idle, UpToDate, Failed>(snapshot)) {
    if (remaining > 0) {
      // One wake-up when the check falls due, instead of polling.
      ctx.request_repaint_after(static_cast<double>(remaining));
    } else {
      start_update_check(true);
      // The view below would otherwise draw the old status for one frame, with a button that could
      // start a second check.
      snapshot = Checking{};
    }
  }

  if (!dialog_open || !s.services.view) return;
  const UpdateDialogResponse response =
      s.services.view(ctx, kDialogId, current_version, automatic, snapshot, update_texts(ctx));
  // Executed after the view has returned and without the lock, since execute takes it itself.
  for (const UpdateCommand& command : response.commands) execute(command, snapshot);
  if (!response.close_requested) return;

  std::optional<std::string> pending;
  std::string product;
  {
    Lock lock(s.mutex);
    s.state.dialog_open = false;
    // Closing the dialog acknowledges an incomplete install. The live status is tested, not the
    // snapshot: if a command of this frame has just started a check, the status is Checking and
    // the record stays for that job to deal with.
    if (std::holds_alternative<Incomplete>(s.state.status)) {
      s.state.status = Idle{};
      pending = std::exchange(s.state.prefs.pending, std::nullopt);
    }
    product = s.state.product;
  }
  if (pending) clear_pending_quietly(s, product, *pending);
}

void UpdateController::open_dialog() {
  Lock lock(shared_->mutex);
  shared_->state.dialog_open = true;
}

std::size_t UpdateController::running_jobs() const {
  Lock lock(shared_->mutex);
  return shared_->jobs;
}

bool UpdateController::stop_jobs(std::chrono::milliseconds bound) {
  Shared& s = *shared_;
  // Cancelled first, so that the jobs can wind down while this thread waits. The wait releases the
  // mutex, which they need to finish; false means that the time ran out with jobs still running.
  s.stop.cancel();
  std::unique_lock<std::mutex> lock(s.mutex);
  return s.jobs_ended.wait_for(lock, bound, [&] { return s.jobs == 0; });
}

UpdateController install_update_controller(ui::Context& ctx, std::string_view product,
                                           std::string_view current_version,
                                           UpdateServices services) {
  // One controller per context: a second call returns the first one and ignores the product,
  // version and services it was given.
  if (auto existing = find_update_controller(ctx)) return *existing;
  auto registration = std::make_shared<Registration>(UpdateController::create(
      product, current_version, std::move(services), ctx.repaint_signal()));
  ctx.memory().write(kRegistryId, RegistrySlot{registration});
  return registration->controller;
}

std::optional<UpdateController> find_update_controller(ui::Context& ctx) {
  auto slot = ctx.memory().read<RegistrySlot>(kRegistryId);
  if (!slot || !slot->registration) return std::nullopt;
  return slot->registration->controller;
}

bool update_menu_entry(ui::Ui& ui) {
  auto controller = find_update_controller(ui.ctx());
  if (!controller) return false;
  const UpdateStatus status = controller->state().status;
  ostrel::MenuItem row = ostrel::menu_item_label(update_texts(ui.ctx()).title_text);
  // The download icon hints at a version that waits for the user, whether still to be fetched or
  // ready to install.
  row.icon = base::holds_one_of<Available, Downloaded>(status) ? ostrel::Icon::Download
                                                               : ostrel::Icon::Refresh;
  if (!row.show(ui).clicked()) return false;
  controller->open_dialog();
  ui::close_menu(ui.ctx());
  return true;
}

void show_update_dialog(ui::Context& ctx, std::string_view product,
                        std::string_view current_version) {
  auto controller = find_update_controller(ctx);
  if (!controller)
    controller =
        install_update_controller(ctx, product, current_version, UpdateServices::standard());
  controller->frame(ctx);
}

}  // namespace update
