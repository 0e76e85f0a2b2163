#pragma once
// PluginEngineState: the one shared record behind the stem player's plug-in
// component: the live session, the playback engine, the host rate and
// transport flag, the worker's channels, the hand-over slots of the restore
// and prepare threads, the engines the audio thread replaced, and what the
// editor shows (notice, status, progress, phase). The component keeps it behind
// a base::PoisonMutex: the host's user-interface thread locks it blocking, the
// audio thread only by try-lock (LockedPluginEngine below).
//
// Threads around it never touch the record: "tamblin-worker" answers through
// its event channel, "tamblin-vst3-restore" and "tamblin-vst3-prep" through
// two slots with their own mutexes and the atomics of EngineHandles. A result
// whose load generation (or prepare request, or rate) is no longer the wanted
// one is dropped instead of installed.

#include <atomic>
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
#include <thread>
#include <variant>
#include <vector>

#include "base/poison_mutex.h"
#include "tamblin/job_worker.h"
#include "tamblin/playback_source.h"
#include "tamblin/plugin_playback.h"
#include "tamblin/plugin_state_blob.h"
#include "tamblin/practice_session.h"
#include "tamblin/worker_protocol.h"

namespace tamblin {

inline constexpr std::uint32_t kPluginStartRate = 48000;
inline constexpr std::size_t kRetiredEngineCapacity = 8;

// A message for the editor; shown through catalog keys, a text verbatim.
struct EngineNotice {
  enum class Kind : std::uint8_t { None, StemsFallback, Busy, WorkerOffline, Message };
  Kind kind = Kind::None;
  std::string text;  // Message only
  friend bool operator==(const EngineNotice&, const EngineNotice&) = default;
};
// "project.fallback", "worker.busy", "worker.offline"; empty for None and Message.
std::string_view engine_notice_key(const EngineNotice& notice) noexcept;

// The last milestone, for the status display.
enum class EnginePhase : std::uint8_t {
  Ready = 0,
  Restoring = 1,
  RestoreFailed = 2,
  AudioLoaded = 3,
  StemsReady = 4,
  HarmonyAnalysed = 5,
  ProjectOpened = 6,
  ProjectSaved = 7,
};
// "oled.ready", "status.restore", "status.unavailable", "status.audio",
// "status.stems", "status.harmony", "status.project", "status.saved".
std::string_view engine_phase_key(EnginePhase phase) noexcept;

// What the status display shows of the worker: the stage of the running job
// (its kind byte is the catalog index) with its details; stage Idle (21): no job.
using EngineStatus = StageRecord;

// The running job's progress: its stage code and the fraction done (0..1).
struct EngineProgress {
  std::uint32_t step = 0;
  float fraction = 0.0f;
  friend bool operator==(const EngineProgress&, const EngineProgress&) = default;
};

// The editor's requests that change the state without a host parameter.
struct OpenAudioCommand {
  std::filesystem::path path;
};
struct OpenProjectCommand {
  std::filesystem::path path;
};
struct SaveProjectCommand {
  std::filesystem::path path;
};
struct SeparateStemsCommand {};
struct AnalyzeHarmonyCommand {};
struct SeekCommand {
  std::uint64_t ms = 0;
};
struct StopCommand {};
struct SetLoopCommand {
  std::uint64_t startMs = 0;
  std::uint64_t endMs = 0;
  bool enabled = true;
};
struct ClearLoopCommand {};
struct MixPresetCommand {
  std::uint8_t preset = 0;  // MixFocus; above 7 acts as 1
};
struct DismissNoticeCommand {};
using EditorCommand =
    std::variant<OpenAudioCommand, OpenProjectCommand, SaveProjectCommand, SeparateStemsCommand,
                 AnalyzeHarmonyCommand, SeekCommand, StopCommand, SetLoopCommand, ClearLoopCommand,
                 MixPresetCommand, DismissNoticeCommand>;

// The worker services of the plug-in build: the harmony analysis installed
// beside the built-in jobs (the plug-in offers no export).
WorkerServices plugin_worker_services();

// How the helper threads get their audio; the defaults decode and resample for
// real, tests pass fakes.
using SessionSourceLoader =
    std::function<std::expected<SessionSources, std::string>(const PracticeSession&)>;
using SourcePreparer =
    std::function<std::optional<PreparedTracks>(const PlaybackSource&, std::uint32_t rate)>;

struct PluginEngineServices {
  WorkerServices worker = plugin_worker_services();
  // False: run without a worker, as when its thread cannot start.
  bool start_worker = true;
  SessionSourceLoader load_sources = &load_session_sources;
  SourcePreparer prepare = &prepare_sources;
};

// An engine ready for the audio thread, with what it was built for.
struct PreparedEngine {
  std::unique_ptr<PluginPlayback> engine;
  std::uint64_t generation = 0;
  std::uint64_t sequence = 0;
  std::uint64_t edit = 0;
  std::uint32_t rate = 0;
};

// What a restore thread found: the decoded sources, or why there are none.
struct RestoredAudio {
  SessionSources sources;
  std::optional<std::uint32_t> publishedRate;  // an engine went into the prepared slot
};
struct RestoreResult {
  std::uint64_t generation = 0;
  std::expected<RestoredAudio, std::string> outcome;
};

// What the record shares with its helper threads (by shared_ptr).
struct EngineHandles {
  std::atomic<std::uint64_t> wanted_generation{1};
  std::atomic<std::uint64_t> request_sequence{0};
  std::atomic<std::uint32_t> wanted_rate{kPluginStartRate};
  std::mutex prepared_mutex;
  std::optional<PreparedEngine> prepared;  // under prepared_mutex
  std::mutex restore_mutex;
  std::optional<RestoreResult> restore;  // under restore_mutex
};

using StateRevision = std::shared_ptr<std::atomic<std::uint64_t>>;

class PluginEngineState {
 public:
  // The session, an engine without source at `sample_rate` (at least 8000),
  // the worker (none when its thread cannot start) whose every event advances
  // the state revision, load generation 1. The component passes 48000. [ui thread]
  explicit PluginEngineState(std::uint32_t sample_rate = kPluginStartRate,
                             PluginEngineServices services = {});
  // Stops the worker and waits for the restore and prepare threads, which by
  // then find their results unwanted; no thread outlives the record.
  ~PluginEngineState();
  PluginEngineState(const PluginEngineState&) = delete;
  PluginEngineState& operator=(const PluginEngineState&) = delete;

  // ----- [ui thread, engine lock held] -----

  // The single road of jobs to the worker: busy while a job of the same load
  // generation runs, worker offline without a worker, else offered without
  // waiting (the channel's refusal text as the notice).
  void submit_job(JobTicket ticket, EngineStatus status, WorkerJob job);
  void handle_editor_command(const EditorCommand& command);
  // Installs a finished restore, then applies every pending worker event.
  void drain_worker_events();
  // Frees retired engines and installs a finished restore.
  void poll_restore_result();
  // Starts a prepare thread building an engine at `rate` for the current session.
  void start_prepare(const PlaybackSource& sources, std::uint32_t rate);
  // A restored session: new load generation, idle, its audio reloaded on the
  // restore thread when it names any.
  void install_session(PracticeSession session);
  // From setupProcessing; at least 8000; a new rate voids prepared engines.
  void set_host_sample_rate(std::uint32_t rate);
  // From setProcessing(false): clears the engine's block counter and meters.
  void processing_stopped();
  // The engines the audio thread replaced, for the caller to free after it lets the
  // engine lock go (freeing a whole renderer under the lock would keep the audio
  // thread silent meanwhile). The list keeps its room for the audio thread.
  std::vector<std::unique_ptr<PluginPlayback>> take_retired_engines();

  // ----- [audio thread or ui thread, engine lock held] -----

  // A host parameter change: the session, the edit counter, a play start at
  // the normalized position, the engine, the state revision.
  void apply_host_change(std::uint16_t id, float normalized);
  // One block's host transport (kPlaying, projectTimeSamples) in Host Sync mode.
  void apply_host_sync(bool host_playing, std::int64_t project_time_samples);
  void sync_engine_with_session();
  void seek_engine_ms(std::uint64_t ms);
  PlaybackPosition engine_position() const noexcept;

  // ----- [audio thread, engine lock held by try-lock] -----

  // Swaps in a prepared engine when one is ready for the wanted generation,
  // request and host rate, renders the block and lets the session follow the
  // engine; the state revision moves when the session's play state or position
  // changed or the output fell silent or sounded again. Input spans empty: no
  // input; a right input shorter than the left is replaced by the left. Takes
  // only try-locks and allocates nothing, except that a replaced engine is
  // freed here when the retired list is full.
  void engine_process(std::span<const float> input_left, std::span<const float> input_right,
                      std::span<float> output_left, std::span<float> output_right) noexcept;

  // ----- read access (engine lock held) -----
  const PracticeSession& session() const noexcept { return session_; }
  const PluginPlayback& engine() const noexcept { return *engine_; }
  std::uint32_t host_sample_rate() const noexcept { return host_rate_; }
  bool last_host_playing() const noexcept { return last_host_playing_; }
  const std::optional<PlaybackSource>& prepared_sources() const noexcept {
    return prepared_sources_;
  }
  bool has_worker() const noexcept { return worker_.has_value(); }
  std::size_t retired_engine_count() const noexcept { return retired_.size(); }
  const EngineNotice& notice() const noexcept { return notice_; }
  const EngineProgress& progress() const noexcept { return progress_; }
  const JobTicket& running_job() const noexcept { return running_job_; }
  const EngineStatus& status() const noexcept { return status_; }
  bool idle() const noexcept { return status_.stage == WorkerStage::Idle; }
  // The loaded song's tempo estimate has not answered yet; false once it has, with
  // or without a tempo. [ui thread]
  bool tempo_pending() const noexcept { return pending_tempo_.has_value(); }
  std::uint64_t load_generation() const noexcept { return load_generation_; }
  std::uint64_t edit_counter() const noexcept { return edit_counter_; }
  std::uint64_t job_counter() const noexcept { return job_counter_; }
  EnginePhase phase() const noexcept { return phase_; }
  const std::shared_ptr<EngineHandles>& handles() const noexcept { return handles_; }
  // The editor keeps a handle and refreshes when the value moves. [any thread]
  const StateRevision& state_revision() const noexcept { return revision_; }
  // Whether an engine waits in the prepared slot (locks the slot). [ui thread]
  bool has_prepared_engine() const;

 private:
  void bump() noexcept { revision_->fetch_add(1, std::memory_order_acq_rel); }
  std::uint64_t next_job_id() noexcept { return ++job_counter_; }
  // A new file, project or restored session replaces the current one: results
  // of the old generation and waiting engines are void.
  void advance_load_generation();
  void empty_prepared_slot();
  void replace_session(PracticeSession session);
  bool wanted_playing() const noexcept;
  void apply_event(WorkerEvent& event);
  void start_restore();
  void swap_prepared_engine() noexcept;
  void render_session_block(std::span<const float> input_left, std::span<const float> input_right,
                            std::span<float> output_left, std::span<float> output_right) noexcept;
  template <class Body>
  bool start_helper(std::string_view name, Body body);
  void reap_helpers();

  PracticeSession session_;
  std::unique_ptr<PluginPlayback> engine_;
  std::uint32_t host_rate_ = kPluginStartRate;
  bool last_host_playing_ = false;
  std::optional<PlaybackSource> prepared_sources_;
  std::optional<JobWorker> worker_;
  std::vector<std::unique_ptr<PluginPlayback>> retired_;  // capacity kRetiredEngineCapacity
  EngineNotice notice_;
  EngineProgress progress_;
  JobTicket running_job_;
  EngineStatus status_;
  std::uint64_t load_generation_ = 1;
  std::uint64_t edit_counter_ = 0;
  std::uint64_t job_counter_ = 0;
  EnginePhase phase_ = EnginePhase::Ready;
  // The open-audio or open-project job whose tempo estimate may still set bpm.
  std::optional<JobTicket> pending_tempo_;
  std::shared_ptr<EngineHandles> handles_ = std::make_shared<EngineHandles>();
  StateRevision revision_ = std::make_shared<std::atomic<std::uint64_t>>(1);
  SessionSourceLoader load_sources_;
  SourcePreparer prepare_;
  struct Helper {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };
  std::vector<Helper> helpers_;
};

// The record as the component shares it with its view and audio path: the
// state behind its one engine lock (user-interface calls with_lock, the audio
// thread try_with_lock; a poisoned lock makes the state unusable).
struct LockedPluginEngine {
  explicit LockedPluginEngine(std::uint32_t sample_rate = kPluginStartRate,
                              PluginEngineServices services = {})
      : state(sample_rate, std::move(services)) {}
  base::PoisonMutex lock;
  PluginEngineState state;  // only under `lock`
};
using SharedPluginEngine = std::shared_ptr<LockedPluginEngine>;
SharedPluginEngine make_plugin_engine(std::uint32_t sample_rate = kPluginStartRate,
                                      PluginEngineServices services = {});

// getState and setState of the component, before the stream: the session is
// copied under the lock and encoded outside it; a blob is decoded before the
// lock and only installed under it, so the audio thread is silenced for a copy
// or an install, not for up to 2 MiB of JSON.
struct StateCallError {
  enum class Kind : std::uint8_t { Poisoned, Encode, Decode };
  Kind kind = Kind::Poisoned;
  std::string text;  // Encode: the writer's message; Decode: the blob error's text
};
std::expected<std::vector<std::uint8_t>, StateCallError> save_plugin_state(
    LockedPluginEngine& engine);
std::expected<void, StateCallError> restore_plugin_state(LockedPluginEngine& engine,
                                                         std::span<const std::uint8_t> blob);

}  // namespace tamblin
