#pragma once
// JobWorker: the engine's worker thread "tamblin-worker" with its job channel
// (8 waiting jobs) and event channel (64 waiting events). It runs one job at a
// time; results are never lost while the user interface lives, progress is
// dropped when the event channel is full. Jobs whose work lives in other
// modules (harmony analysis, export) reach it through WorkerServices.

#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "base/bounded_channel.h"
#include "demix/model_spec.h"
#include "demix/separation_progress.h"
#include "onnx/exact_runtime.h"
#include "pcm/cancel_token.h"
#include "tamblin/resources.h"
#include "tamblin/worker_protocol.h"

namespace tamblin {

inline constexpr std::size_t kJobChannelCapacity = 8;
inline constexpr std::size_t kEventChannelCapacity = 64;

// Asks the user interface to repaint (and so drain events); callable from the worker.
using UiWaker = std::function<void()>;

// What a job step reports progress through: its ticket, the event sender and
// the wake-up.
class ProgressSink {
 public:
  ProgressSink(base::Sender<WorkerEvent> events, UiWaker waker, JobTicket ticket,
               pcm::CancelToken shutdown = {})
      : events_(std::move(events)),
        waker_(std::move(waker)),
        ticket_(ticket),
        shutdown_(std::move(shutdown)) {}

  // One Progress event (fraction limited to 0..1, NaN to 0), then a repaint
  // request. Never waits: dropped when the event channel is full or closed. [worker]
  void report(StageRecord stage, std::optional<float> fraction);
  void report(WorkerStage stage, std::optional<float> fraction) {
    report(plain_stage(stage), fraction);
  }

  // A result: waits while the channel is full; dropped when the user interface
  // is gone. Then a repaint request. [worker]
  void send(WorkerEvent event);

  JobTicket ticket() const noexcept { return ticket_; }
  // Cancelled only when the worker shuts down; long steps may pass it on so
  // that closing the program does not wait for them.
  const pcm::CancelToken& shutdown_token() const noexcept { return shutdown_; }

 private:
  base::Sender<WorkerEvent> events_;
  UiWaker waker_;
  JobTicket ticket_;
  pcm::CancelToken shutdown_;
};

// An installed chord model pair and the runtime to run it with.
struct ChordModelFiles {
  std::filesystem::path classifier;  // "btc-170-log-cqt.onnx", its sibling beside it
  onnx::ExactRuntime runtime;
};

// What the harmony analysis job is given once the loop found its inputs.
struct HarmonyInput {
  std::shared_ptr<const pcm::AudioBuffer> audio;
  std::optional<ChordModelFiles> chord_model;  // none installed: the spectral path alone
};

using HarmonyJobHandler =
    std::function<std::expected<HarmonyResult, std::string>(const HarmonyInput&, ProgressSink&)>;
using ExportJobHandler =
    std::function<std::expected<ExportedEvent, std::string>(const ExportJob&, ProgressSink&)>;
// The tempo of a decoded song in beats per minute, or the failure text.
using TempoEstimator = std::function<std::expected<float, std::string>(const pcm::AudioBuffer&)>;

// The tempo a song may have, in BPM; an estimate outside it counts as none.
inline constexpr float kLowestSongTempo = 70.0f;
inline constexpr float kHighestSongTempo = 180.0f;

// The tempo analysis limited to 70..180 BPM; "analysis failed: …" on failure, and a
// failure too when the estimate lies outside that range. [worker]
std::expected<float, std::string> estimate_song_tempo(const pcm::AudioBuffer& audio);

struct WorkerServices {
  ResourceEnvironment resources = ResourceEnvironment::current();
  // The separation model's record (tests use a stand-in's); views must outlive the worker.
  demix::SeparationModelSpec separation_spec = demix::HTDEMUCS_6S;
  HarmonyJobHandler analyze_harmony;  // empty: the job fails with kHarmonyUnavailable
  ExportJobHandler run_export;        // empty: the job fails with kExportUnavailable
  TempoEstimator estimate_tempo = &estimate_song_tempo;
};

inline constexpr std::string_view kHarmonyUnavailable = "Harmony analysis is unavailable";
inline constexpr std::string_view kExportUnavailable = "Export is unavailable";

// One separation progress record as the stage and fraction to report.
struct MappedProgress {
  StageRecord stage;
  std::optional<float> fraction;
  friend bool operator==(const MappedProgress&, const MappedProgress&) = default;
};
MappedProgress map_separation_progress(const demix::SeparationProgress& event) noexcept;

// The thread body: runs jobs until the job channel closes. `shutdown` is handed
// to the jobs that can stop early (separation), so that closing the program
// does not wait for them. [worker]
void run_worker(base::Receiver<WorkerJob> jobs, base::Sender<WorkerEvent> events, UiWaker waker,
                const WorkerServices& services, const pcm::CancelToken& shutdown);

class JobWorker {
 public:
  // Creates both channels and starts "tamblin-worker"; "Failed to start worker
  // thread: <system error>" leaves no channel behind. [ui thread]
  static std::expected<JobWorker, std::string> start(UiWaker waker, WorkerServices services = {});

  JobWorker(JobWorker&&) noexcept;
  JobWorker& operator=(JobWorker&&) noexcept;
  ~JobWorker();  // shutdown()

  // Offers the job without waiting: "Background worker queue is busy" when 8
  // wait, "Background worker is unavailable" when the worker is gone; the job is
  // dropped in both cases. [ui thread]
  std::expected<void, std::string> submit(WorkerJob job);

  // The next waiting event, or nothing. Never waits. [ui thread]
  std::optional<WorkerEvent> next_event();

  // Closes the job channel, stops a running separation, drops the event
  // receiver (unblocking a waiting send) and joins within `bound`. A worker
  // still busy after the bound (a job that cannot be stopped) is left to end on
  // its own; it owns all it touches. Idempotent. [ui thread]
  void shutdown(std::chrono::milliseconds bound = std::chrono::milliseconds(2000));

  // Whether the thread has ended. [any thread]
  bool finished() const;

 private:
  struct Control;
  JobWorker() = default;

  base::Sender<WorkerJob> jobs_;
  base::Receiver<WorkerEvent> events_;
  std::shared_ptr<Control> control_;
  std::thread thread_;
};

}  // namespace tamblin
