#pragma once
// AppModel: the standalone program's application state. It holds the practice
// session, the bookkeeping that decides when work may start and when the session
// counts as unsaved, the one background job of the engine's worker, the status
// texts, mirrors of the user settings (saved the moment they change) and the engine
// parts. It never blocks: everything slow runs on the worker and comes back as
// worker events, drained once per frame.
//
// Job tickets: the ticket's `generation` is the job id (it names the loaded audio and
// moves when an open starts), its `serial` the per-job generation (it moves for every
// job started). A result whose ticket differs from the running job's is stale.
//
// [ui thread] The model lives on the user-interface thread and is never shared; only
// the repaint callback it hands out is called from other threads.

#include <array>
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "state/editor/app_command.h"
#include "state/editor/file_pickers.h"
#include "state/model/hosted_plugins.h"
#include "tamblin/app_settings.h"
#include "tamblin/config_files.h"
#include "tamblin/playback_source.h"
#include "tamblin/practice_session.h"
#include "tamblin/worker_protocol.h"

namespace tamblin {
class PlaybackEngine;
class CompanionHost;
}  // namespace tamblin

namespace tamblin::app {

inline constexpr std::size_t kMaxRecentFiles = 8;
inline constexpr std::uint32_t kFallbackSampleRate = 48000;
inline constexpr std::uint8_t kMixPresetHandEdited = 8;
inline constexpr std::string_view kProductName = "Tamblin";
inline constexpr std::string_view kJoin = " \u00B7 ";
inline constexpr double kExportedStatusSeconds = 8.0;

// The engine's worker as the model sees it; the real one wraps JobWorker, tests
// script one.
class WorkerPort {
 public:
  virtual ~WorkerPort() = default;
  // Never waits; the error text when the job was not taken.
  virtual std::expected<void, std::string> submit(WorkerJob job) = 0;
  // The next waiting event, or nothing. Never waits.
  virtual std::optional<WorkerEvent> next_event() = 0;
  virtual void shutdown() = 0;
};

// Why a file dialog showed nothing: its program is missing, or it failed (`detail`).
struct DialogFailure {
  bool missing = false;
  std::string detail;
};

// The native dialogs the model asks for a path. Each call waits for the user.
class AppDialogs {
 public:
  virtual ~AppDialogs() = default;
  // Why the last dialog shown answered nothing, taken (nothing after a choice or a
  // cancel).
  virtual std::optional<DialogFailure> take_failure() { return std::nullopt; }
  // Ends every dialog being shown (they answer as cancelled). [any thread]
  virtual void cancel_pending() {}
  virtual std::optional<std::filesystem::path> open_file(
      std::string_view title, std::span<const editor::FileFilter> filters) = 0;
  virtual std::optional<std::filesystem::path> choose_folder(std::string_view title) = 0;
  virtual std::optional<std::filesystem::path> save_file(
      std::string_view title, std::span<const editor::FileFilter> filters,
      std::string_view suggested_name) = 0;
};

// Where the settings file is read and written (tests keep it in memory).
struct SettingsStore {
  std::function<SettingsLoad()> load = &load_app_settings;
  std::function<std::expected<void, std::string>(const AppSettings&)> save = &save_app_settings;
};

// What the model is built from. Every part but the settings store may be missing:
// no worker means background processing is unavailable, no playback engine or
// companion host means those operations do nothing.
struct AppModelParts {
  // Out of line: the engine types are only declared here.
  AppModelParts();
  ~AppModelParts();
  AppModelParts(AppModelParts&&) noexcept;
  AppModelParts& operator=(AppModelParts&&) noexcept;

  SettingsStore settings;
  std::unique_ptr<WorkerPort> worker;
  std::shared_ptr<AppDialogs> dialogs;
  // The window shows each dialog on a picker thread of its own, so that it keeps
  // drawing, and the answer comes back in a later frame; without it (tests) a dialog
  // answers at once.
  bool dialogs_on_thread = false;
  std::unique_ptr<PlaybackEngine> playback;
  std::unique_ptr<CompanionHost> companions;
  // The master insert's loader (the mix-bus plug-in beside the program when empty) and
  // the companions as the hosted operations reach them (over `companions` when empty).
  MasterInsertLoader master_inserts;
  std::unique_ptr<CompanionPort> companion_port;
  std::function<void()> repaint;              // [any thread]
  std::function<Language()> system_language;  // used without a settings file
  std::function<std::chrono::steady_clock::time_point()> clock;
  // Whether the six-stem model file is where separating finds it (present when empty).
  std::function<bool()> separation_model_present;
};

enum class DiscardingKind : std::uint8_t { Quit, OpenAudio, OpenProject };
struct DiscardingAction {
  DiscardingKind kind = DiscardingKind::Quit;
  std::string path;  // the opens only
  friend bool operator==(const DiscardingAction&, const DiscardingAction&) = default;
};

enum class PromptAnswer : std::uint8_t { None, Save, DontSave, Cancel };

// The theme mode (System, Light, Dark) and accent (Blue, Teal, Amber, Graphite) in
// their index order.
struct Appearance {
  std::uint8_t mode = 0;
  std::uint8_t accent = 1;
  friend bool operator==(const Appearance&, const Appearance&) = default;
};

// What the views are given every frame.
struct StatusBarModel {
  std::uint32_t sample_rate = kFallbackSampleRate;
  std::optional<std::string> job_label;  // while a job runs
  std::optional<float> progress;
  std::optional<double> elapsed_seconds;
  std::string status_line;
  std::optional<std::string> status_message;
  bool unsaved = false;
  std::string_view format_label = "VST3";
  Language language;
  Appearance appearance;
  ChordDisplay chord_display = ChordDisplay::Absolute;
  std::uint8_t mix_preset = 0;
  bool hosted = false;
  std::array<float, 6> stem_levels{};
  // The output after the master: peaks left and right, then RMS left and right.
  std::array<float, 4> master_levels{};
};

// The last title sent to the window: a title goes out only when it changed.
struct TitleCache {
  std::string last;
  // The title to send, or nothing when it equals the last one sent.
  std::optional<std::string> take_change(const std::string& title);
};

// "Tamblin" for an empty name, else "Tamblin · <name>", with " •" while unsaved.
std::string window_title(std::string_view display_name, bool unsaved);

class AppModel {
 public:
  // Loads the settings, takes the parts and computes the status line.
  explicit AppModel(AppModelParts parts);
  ~AppModel();
  AppModel(const AppModel&) = delete;
  AppModel& operator=(const AppModel&) = delete;

  // ----- opens, saves, discarding actions -----
  // Open audio or a project, chosen by the project test of the path.
  void open_path(const std::string& path);
  void open_with_dialog();
  void open_project_with_dialog();
  void request_discarding_action(DiscardingAction action);
  // The unsaved-changes prompt's answer; None changes nothing.
  void answer_prompt(PromptAnswer answer);
  void perform_pending_action();
  void save_project(bool save_as);

  // ----- jobs -----
  // The job label of a stage in the current language.
  std::string stage_label(const StageRecord& stage) const;
  void begin_worker_job(JobTicket ticket, StageRecord stage, WorkerJob job);
  void drain_worker_results();
  // The answers of the dialogs shown on picker threads, carried out. [ui thread]
  void drain_dialog_answers();
  // A dialog is being shown.
  bool dialog_open() const noexcept { return dialog_open_; }
  void separate(bool choose_folder);
  void analyze_harmony();
  void export_mix(const ExportRequest& request);

  // ----- session edits -----
  void set_stem_volume(StemKind stem, float volume);
  void toggle_stem_mute(StemKind stem);
  void toggle_stem_solo(StemKind stem);
  void apply_mix_preset(std::uint8_t preset);
  void set_speed(double factor);
  void set_pitch(float semitones);
  void set_master_volume(float volume);
  void set_loop(std::optional<LoopRegion> region);
  void toggle_play();
  void stop();
  void seek(std::uint64_t ms);

  // ----- settings -----
  void set_language(Language language);
  void set_chord_display(ChordDisplay mode);
  void toggle_follow_playhead();
  void set_appearance(Appearance appearance);
  void remember_recent_file(const std::string& path);
  void save_desktop_layout(const LayoutSettings& layout);

  // ----- frame -----
  // Applies one frame's commands in order: a repeated open of the same path is
  // skipped; once an open is in flight, an action waits or quitting is confirmed the
  // rest is dropped. Then the status line is refreshed.
  void apply_commands(const editor::CommandList& commands);
  // The title's status line: "Exported → path" gives way after kExportedStatusSeconds
  // or at the next action; then the state's own line comes back.
  void refresh_status_line();
  // Seconds until the status line changes on its own (infinity when it will not).
  double seconds_until_status_change() const;
  // No six-stem model file: looked up at start and after a failed job.
  bool separation_model_missing() const noexcept { return separation_model_missing_; }
  StatusBarModel status_bar_model();
  // The playhead from the playback engine, the companions' frame work, then the
  // master insert's new state into the session.
  void poll_playback();
  // The window's scale (pixels per point), handed to the editors the model opens.
  void set_ui_scale(float scale) noexcept { ui_scale_ = scale; }
  // Draws the master insert and companion editor windows; must run inside the frame's
  // pass, after the workspace. Answers whether the master window asked to play or pause.
  bool show_hosted_windows(ui::Context& ctx);
  // The output stream failed (device removed): playback stops with the text.
  void report_stream_error(std::string_view error);
  // Shuts the engine parts down (the window's exit hook). Idempotent.
  void shutdown();
  void dismiss_status_message() { status_message_.reset(); }

  // ----- reading -----
  const PracticeSession& session() const noexcept { return session_; }
  std::string display_name() const;
  std::string window_title() const;
  bool has_unsaved_edits() const noexcept { return edit_counter_ != saved_counter_; }
  bool job_running() const noexcept { return job_stage_ != WorkerStage::Idle; }
  WorkerStage job_stage() const noexcept { return job_stage_; }
  const std::string& job_label() const noexcept { return job_label_; }
  JobTicket current_job() const noexcept { return current_job_; }
  const std::optional<DiscardingAction>& pending_action() const noexcept { return pending_; }
  // An action waits for the unsaved-changes prompt.
  bool prompt_waiting() const noexcept;
  bool quit_confirmed() const noexcept { return quit_confirmed_; }
  bool opening_in_flight() const noexcept { return opening_in_flight_; }
  // The loaded song's tempo analysis has not answered yet.
  bool tempo_pending() const noexcept { return pending_tempo_.has_value(); }
  bool save_in_flight() const noexcept { return save_in_flight_; }
  const std::string& status_line() const noexcept { return status_line_; }
  const std::optional<std::string>& status_message() const noexcept { return status_message_; }
  const std::optional<std::filesystem::path>& project_path() const noexcept {
    return project_path_;
  }
  const std::vector<std::string>& recent_files() const noexcept { return recent_files_; }
  Language language() const noexcept { return language_; }
  Appearance appearance() const noexcept { return appearance_; }
  ChordDisplay chord_display() const noexcept { return chord_display_; }
  bool follow_playhead() const noexcept { return follow_playhead_; }
  std::uint8_t mix_preset() const noexcept { return mix_preset_; }
  const std::optional<LayoutSettings>& desktop_layout() const noexcept { return desktop_layout_; }
  // Set by the appearance setting; the frame loop applies the theme and clears it.
  bool take_theme_changed() noexcept { return std::exchange(theme_changed_, false); }
  std::uint64_t edit_counter() const noexcept { return edit_counter_; }
  const HostedPlugins& hosted() const noexcept { return *hosted_; }
  // The companion host, when the model has one.
  const CompanionHost* companion_host() const noexcept { return parts_.companions.get(); }

 private:
  // The paths of the frame's opens so far: a repeated open of one path is skipped.
  struct RepeatedOpens {
    std::optional<std::string> audio;
    std::optional<std::string> project;
  };
  // One command group each: songs, projects, jobs and quitting; the transport and loop;
  // the mixer; the settings; the hosted plug-ins. A command of another group is passed
  // over.
  void apply_file_command(const editor::AppCommand& command, RepeatedOpens& opens);
  void apply_transport_command(const editor::AppCommand& command);
  void apply_mix_command(const editor::AppCommand& command);
  void apply_setting_command(const editor::AppCommand& command);
  void apply_hosting_command(const editor::AppCommand& command);

  void edited() noexcept { ++edit_counter_; }
  void push_mix();
  void reset_bookkeeping();
  void clear_job();
  void stop_engine();
  std::uint32_t sample_rate() const;
  bool has_audio() const noexcept;
  std::string text(std::string_view key) const;
  void save_setting(const std::function<void(AppSettings&)>& change);
  void handle_result(WorkerEvent& event);
  void start_open(const DiscardingAction& action);
  // What play loads: the stems (or the song while bypassed), if anything.
  std::optional<PlaybackSource> play_request() const;
  // Loads `request` into the engine unless it is loaded; after a fresh load or a new
  // output rate the master insert goes back in when `reinsert` says so.
  std::expected<SourceRate, std::string> load_source(const PlaybackSource& request, bool reinsert);
  HostedPluginModel hosted_model();
  // Shows a dialog through `show` (on a picker thread when the parts say so) and hands
  // its answer to `then` on the ui thread; a failure becomes the status message. One
  // dialog at a time: a request while one is shown is dropped.
  template <class T>
  void ask(std::function<std::optional<T>(AppDialogs&)> show,
           std::function<void(std::optional<T>)> then);
  void report_dialog_failure(const DialogFailure& failure);
  void start_save(const std::filesystem::path& destination);

  AppModelParts parts_;
  // Answers of picker threads waiting for the ui thread, under their own lock.
  struct DialogAnswers {
    std::mutex mutex;
    std::vector<std::function<void()>> ready;
  };
  std::shared_ptr<DialogAnswers> dialog_answers_ = std::make_shared<DialogAnswers>();
  bool dialog_open_ = false;
  PracticeSession session_;
  std::optional<PlaybackSource> source_;    // what play loads
  std::optional<PlaybackSource> full_mix_;  // the decoded song, when there is one
  std::optional<JobTicket> pending_tempo_;
  std::string open_path_;          // the path of the open in flight
  std::uint32_t output_rate_ = 0;  // the device's rate while a source is loaded

  std::uint64_t edit_counter_ = 0;
  std::uint64_t saved_counter_ = 0;
  bool save_in_flight_ = false;
  std::uint64_t save_start_counter_ = 0;
  std::optional<std::filesystem::path> project_path_;
  std::uint8_t mix_preset_ = 0;

  std::optional<DiscardingAction> pending_;
  bool opening_in_flight_ = false;
  bool quit_confirmed_ = false;

  JobTicket current_job_;
  std::uint64_t next_job_id_ = 0;
  std::uint64_t next_generation_ = 0;
  WorkerStage job_stage_ = WorkerStage::Idle;
  StageRecord job_record_ = plain_stage(WorkerStage::Idle);
  std::string job_label_;
  std::optional<float> progress_;
  std::optional<std::chrono::steady_clock::time_point> job_started_;

  bool separation_model_missing_ = false;
  std::string status_line_;
  // The "Exported → path" line while it shows, and since when.
  std::optional<std::string> exported_line_;
  std::chrono::steady_clock::time_point exported_at_{};
  std::optional<std::string> status_message_;

  Language language_;
  ChordDisplay chord_display_ = ChordDisplay::Absolute;
  bool follow_playhead_ = true;
  Appearance appearance_;
  std::vector<std::string> recent_files_;
  std::optional<LayoutSettings> desktop_layout_;
  bool theme_changed_ = true;  // the first frame applies the stored appearance
  bool shut_down_ = false;
  float ui_scale_ = 1.0f;
  // Last: it reaches the parts above through the model's callbacks.
  std::unique_ptr<HostedPlugins> hosted_;
};

}  // namespace tamblin::app
