#pragma once
// PluginEngineState: the stem player's engine inside the plug-in component:
// the session, the renderer side, the loaded source, the worker with its job
// bookkeeping, the editor's status and a shared change counter. The shell owns
// one behind its engine lock; every operation runs with that lock held (editor
// thread or the host's parameter thread, never the audio thread). The worker
// never touches this state: its events are taken in by view_snapshot.

#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "playback/mix_snapshot.h"
#include "tamblin/job_worker.h"
#include "tamblin/playback_source.h"
#include "tamblin/practice_session.h"
#include "vst3/transport.h"

namespace tamblin {

// What the facade asks of the plug-in's renderer handle; the shell binds it to
// its studio renderer and background loader.
class PluginRendererPort {
 public:
  virtual ~PluginRendererPort() = default;
  virtual void set_sample_rate(std::uint32_t rate) = 0;
  virtual void push_mix(const playback::MixSnapshot& snapshot) = 0;
  virtual void seek_ms(std::uint64_t positionMs) = 0;
  // The edit revision the renderer side compares its loads against.
  virtual void publish_revision(std::uint64_t revision) = 0;
  virtual void reset_levels() = 0;
  // Six per-stem levels, then the four of the output.
  virtual std::array<float, 10> levels() const = 0;
  virtual void apply_host_sync(const PracticeSession& session,
                               const vst3::TransportSnapshot& transport) = 0;
  // Reloads the mix state after a whole new session.
  virtual void reload_mix_state(const PracticeSession& session) = 0;
  // Starts loading the session's song or stems in the background.
  virtual void load_session_audio(const PracticeSession& session) = 0;
  // Installs a loaded source (prepared for the current rate).
  virtual void load_source(const PlaybackSource& source) = 0;
};

struct EngineStatus {
  enum class Kind : std::uint8_t { None, Busy, WorkerUnavailable, Error };
  Kind kind = Kind::None;
  std::string text;  // Error only
  friend bool operator==(const EngineStatus&, const EngineStatus&) = default;
};

// A job's kind is its WorkerJob alternative index (0 OpenAudio … 5 OpenProject).
struct CurrentJob {
  std::uint64_t revision = 0;
  JobTicket ticket;
  std::size_t kind = 0;
  friend bool operator==(const CurrentJob&, const CurrentJob&) = default;
};

enum class LoopMode : std::uint8_t { None = 0, Loop = 1 };

// The editor's requests; codes 0, 2 and 4 (file dialogs) belong to the shell.
struct EngineCommand {
  enum Code : std::uint8_t {
    PickAudio = 0,
    OpenAudio = 1,
    PickProject = 2,
    OpenProject = 3,
    PickSaveLocation = 4,
    SeparateStems = 5,
    AnalyzeHarmony = 6,
    Seek = 7,
    Stop = 8,
    SetLoop = 9,
    ClearLoop = 10,
    MixFocusPreset = 11,
    ClearStatus = 12,
  };
  std::uint8_t code = ClearStatus;
  std::filesystem::path path;  // OpenAudio, OpenProject
  std::uint64_t ms = 0;        // Seek
  std::uint64_t startMs = 0;   // SetLoop
  std::uint64_t endMs = 0;     // SetLoop
  LoopMode mode = LoopMode::None;
  std::uint8_t preset = 0;  // MixFocusPreset
};

// The request of the open-project and session jobs: the project path.
struct ProjectRequest {
  std::filesystem::path path;
};

struct EngineViewSnapshot {
  PracticeSession session;
  std::array<float, 10> levels{};
  std::optional<CurrentJob> job;  // nothing: idle
  std::uint32_t sampleRate = 48000;
  std::uint64_t progressStep = 0;  // the running job's stage code
  float progressFraction = 0.0f;
  bool hasAudio = false;
  EngineStatus status;
  std::uint64_t changeCounter = 0;
};

// What the editor shows when the engine lock cannot be taken.
EngineViewSnapshot default_view_snapshot();

// The worker services of the plug-in build: the harmony analysis installed
// beside the built-in jobs (the plug-in offers no export).
WorkerServices plugin_worker_services();

class PluginEngineState {
 public:
  using ChangeCounter = std::shared_ptr<std::atomic<std::uint64_t>>;

  // Starts the worker (working without one when it cannot start) and builds the
  // state for `sample_rate` (at least 8000 Hz).
  static PluginEngineState create(std::uint32_t sample_rate,
                                  std::unique_ptr<PluginRendererPort> renderer,
                                  WorkerServices services = plugin_worker_services());
  // The same with a worker given (or none).
  PluginEngineState(std::uint32_t sample_rate, std::unique_ptr<PluginRendererPort> renderer,
                    std::optional<JobWorker> worker);

  void set_sample_rate(std::uint32_t rate);
  void set_parameter(std::uint32_t id, double value);
  void apply_transport(const vst3::TransportSnapshot& transport);
  void reset_levels();
  ChangeCounter share_change_counter() const { return change_counter_; }
  EngineViewSnapshot view_snapshot();
  void handle_command(const EngineCommand& command);
  void install_session(PracticeSession session);
  void submit_open_project(const ProjectRequest& request);
  // Saves a snapshot of the session to the request's path on the worker.
  void submit_session_job(const ProjectRequest& request);

  const PracticeSession& session() const noexcept { return session_; }
  std::uint32_t sample_rate() const noexcept { return sample_rate_; }
  std::uint64_t revision() const noexcept { return revision_; }
  std::uint64_t generation() const noexcept { return generation_; }
  std::uint64_t ticket() const noexcept { return ticket_; }
  const EngineStatus& status() const noexcept { return status_; }
  const std::optional<CurrentJob>& current_job() const noexcept { return current_job_; }
  const std::optional<PlaybackSource>& source() const noexcept { return source_; }
  bool has_audio() const noexcept { return has_audio_; }

 private:
  void bump() { change_counter_->fetch_add(1, std::memory_order_acq_rel); }
  void publish_new_revision();
  void push_mix();
  void submit(WorkerJob job, std::uint64_t revision);
  void take_worker_messages();
  void apply_result(WorkerEvent& event);
  void install_loaded_source(PlaybackSource source);
  std::uint64_t loaded_duration_ms() const noexcept;

  PracticeSession session_;
  std::unique_ptr<PluginRendererPort> renderer_;
  std::uint32_t sample_rate_ = 48000;
  std::optional<PlaybackSource> source_;
  std::optional<JobWorker> worker_;
  std::vector<PlaybackSource> pending_sources_;
  EngineStatus status_;
  std::uint64_t progress_step_ = 0;
  float progress_fraction_ = 0.0f;
  std::optional<CurrentJob> current_job_;
  std::uint64_t revision_ = 1;
  std::uint64_t generation_ = 0;
  std::uint64_t ticket_ = 0;
  bool has_audio_ = false;
  ChangeCounter change_counter_ = std::make_shared<std::atomic<std::uint64_t>>(1);
};

}  // namespace tamblin
