#pragma once
// The updater of the standalone program: one controller per GUI context owns the
// update preferences in memory, the current status and whether the dialog is open;
// decides when the daily automatic check is due; turns the dialog's commands into
// jobs (check, download, install hand-off), each on a detached thread of its own; and
// takes each job's outcome back. The program calls show_update_dialog at the end of
// every frame of its main window; open_dialog serves its "Software Update" menu row.
//
// The controller's mutex guards only field reads and writes: never network, file or
// process work, never drawing (the dialog draws a copy). Jobs hold shared ownership
// of the controller and the context's repaint signal, never the context itself, so
// they may outlive the dialog; every job ends with a repaint request. When the
// context goes, running jobs are told to stop (a transfer ends at its next progress
// call) and waited for, at most kJobStopBound.

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "pcm/cancel_token.h"
#include "ui/context.h"
#include "ui/ui.h"
#include "update/installer_download.h"
#include "update/prefs_store.h"
#include "update/records.h"
#include "update/release_feed.h"
#include "update/semver.h"
#include "update/update_texts.h"

namespace update {

// ---- statuses, in their order ----
struct Idle {  // nothing under way (also: an automatic check that was not due)
  friend bool operator==(const Idle&, const Idle&) = default;
};
struct Checking {
  friend bool operator==(const Checking&, const Checking&) = default;
};
struct UpToDate {
  friend bool operator==(const UpToDate&, const UpToDate&) = default;
};
struct Available {
  Download download;
  friend bool operator==(const Available&, const Available&) = default;
};
struct Downloading {
  std::uint64_t received = 0;  // bytes
  std::uint64_t total = 0;     // bytes
  friend bool operator==(const Downloading&, const Downloading&) = default;
};
struct Downloaded {
  Download download;
  std::filesystem::path installer;     // verified, in the cache
  std::optional<std::string> message;  // a failed hand-off, or a failed reveal
  friend bool operator==(const Downloaded&, const Downloaded&) = default;
};
struct Preparing {
  friend bool operator==(const Preparing&, const Preparing&) = default;
};
struct Ready {  // the hand-off is armed: quit normally and reopen
  friend bool operator==(const Ready&, const Ready&) = default;
};
struct Failed {
  std::string error;
  friend bool operator==(const Failed&, const Failed&) = default;
};
struct Incomplete {  // an installation handed off earlier did not reach this version
  friend bool operator==(const Incomplete&, const Incomplete&) = default;
};
using UpdateStatus = std::variant<Idle, Checking, UpToDate, Available, Downloading, Downloaded,
                                  Preparing, Ready, Failed, Incomplete>;

// ---- what the dialog answers, in their order ----
struct SetAutomatic {
  bool value = false;
  friend bool operator==(const SetAutomatic&, const SetAutomatic&) = default;
};
struct CheckNow {
  friend bool operator==(const CheckNow&, const CheckNow&) = default;
};
struct StartDownload {
  Download download;
  friend bool operator==(const StartDownload&, const StartDownload&) = default;
};
struct StartInstall {
  Download download;
  std::filesystem::path installer;
  friend bool operator==(const StartInstall&, const StartInstall&) = default;
};
struct ShowInstaller {
  std::filesystem::path installer;
  friend bool operator==(const ShowInstaller&, const ShowInstaller&) = default;
};
using UpdateCommand =
    std::variant<SetAutomatic, CheckNow, StartDownload, StartInstall, ShowInstaller>;

// One frame of the dialog: its commands in order, and whether it asks to close.
struct UpdateDialogResponse {
  std::vector<UpdateCommand> commands;
  bool close_requested = false;
};

// Draws the dialog from a copy of the status. [ui thread]
using UpdateDialogView = std::function<UpdateDialogResponse(
    ui::Context& ctx, ui::Id id, std::string_view current_version, bool automatic,
    const UpdateStatus& status, const UpdateTexts& texts)>;

// Everything the controller reaches beyond itself; tests replace parts of it.
struct UpdateServices {
  SystemClock clock = std::chrono::system_clock::now;
  // The preferences file to use instead of prefs_path(product); the program sets none.
  std::optional<std::filesystem::path> prefs_file;
  // [worker] Each long step gets the controller's stop token.
  std::function<FeedOutcome(std::string_view product, std::string_view current_version,
                            Platform platform, const pcm::CancelToken& stop)>
      query_release_feed;
  std::function<std::expected<std::filesystem::path, std::string>(
      std::string_view product, const Download& download, const DownloadProgress& progress,
      const pcm::CancelToken& stop)>
      download_installer;
  std::function<std::expected<void, std::string>(const std::filesystem::path& installer,
                                                 const Download& download)>
      start_install_handoff;
  // [ui thread]
  std::function<void(std::string_view product, const SemVer& version, Platform platform)>
      remove_cached_installer;
  std::function<std::expected<void, std::string>(const std::filesystem::path& file)>
      show_in_file_manager;
  UpdateDialogView view;
  // Runs a job to its end away from the caller: the program's starts a detached
  // thread. The system's text when it cannot. [ui thread]
  std::function<std::expected<void, std::string>(std::function<void()> job)> start_job;

  // The program's: the built-in release service, the user's folders, a thread per job,
  // the update dialog.
  static UpdateServices standard();
};

// The controller's fields as one frame sees them.
struct UpdateState {
  Prefs prefs;
  UpdateStatus status;
  std::string product;          // fixed for the process ("tamblin")
  std::string current_version;  // of the running program
  bool dialog_open = false;
  Platform platform = program_platform();
};

inline constexpr std::chrono::milliseconds kJobStopBound{2'000};

// A shared handle; copies refer to one controller.
class UpdateController {
 public:
  // The controller's creation: the preferences at start (a reached installation's
  // cached installer removed), Incomplete with the dialog open when a handed-off
  // version is still pending, Failed with automatic checks off when the preferences
  // cannot be read. [ui thread: reads and may write the preferences]
  static UpdateController create(std::string_view product, std::string_view current_version,
                                 UpdateServices services,
                                 std::shared_ptr<ui::RepaintSignal> repaint);

  UpdateState state() const;  // a copy, under the lock [any thread]

  // The frame's work after the context's own drawing (see show_update_dialog). [ui thread]
  void frame(ui::Context& ctx);
  // Carries out one command as the dialog gives it. [ui thread]
  void execute(const UpdateCommand& command, const UpdateStatus& snapshot);
  // Starts a check job: status Checking, last_check stamped. [ui thread]
  void start_update_check(bool automatic);
  // Opens the dialog (the menu entry). [ui thread]
  void open_dialog();

  // Jobs started and not yet ended. [any thread]
  std::size_t running_jobs() const;
  // Tells running jobs to stop and waits until none is left or `bound` has passed;
  // true when none is left. [ui thread]
  bool stop_jobs(std::chrono::milliseconds bound);

  struct Shared;

 private:
  explicit UpdateController(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}
  std::shared_ptr<Shared> shared_;
};

// Registers a controller made with these services in the context, unless one is
// registered already; returns the registered one. [ui thread]
UpdateController install_update_controller(ui::Context& ctx, std::string_view product,
                                           std::string_view current_version,
                                           UpdateServices services);

// The context's controller, if one is registered. [ui thread]
std::optional<UpdateController> find_update_controller(ui::Context& ctx);

// The "Software Update" row of the program's application menu (in the interface
// language), led by the download icon while an update is available or downloaded.
// Clicking it opens the dialog and closes the menu; true then. Draws nothing and gives
// false before the first show_update_dialog. [ui thread]
bool update_menu_entry(ui::Ui& ui);

// Called by the program at the end of every frame of its main window ("tamblin" and
// its version): creates the controller on first use (with the standard services),
// starts the automatic check when due (else asks for a repaint when it will be),
// draws the dialog while open and carries out what it answers. [ui thread]
void show_update_dialog(ui::Context& ctx, std::string_view product,
                        std::string_view current_version);

}  // namespace update
