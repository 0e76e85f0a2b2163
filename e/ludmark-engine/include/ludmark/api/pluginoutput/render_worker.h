#pragma once
// RenderWorker: the plug-in's one background render thread ("lmk-plugin-render").
// The editor posts playback renders, of which only the newest matters (a burst of
// edits is debounced for 45 ms into one render), and exports, which queue and all
// run. Finished playback renders go to the audio thread through the hand-off slot;
// buffers the audio thread retired are freed here; every outcome goes to the
// editor over a channel of 16 that never blocks the worker.
//
// The render, overview and export steps belong to the rendering and delivery
// layers and are handed in (`WorkerSteps`). Also the playback steps shared with
// capture import and state restore: the original and corrected vocal at the
// host rate, and the PCM accounting of rendered harmony voices.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <type_traits>
#include <variant>
#include <vector>

#include "ludmark/api/engine_config.h"
#include "ludmark/api/engine_error.h"
#include "ludmark/api/pluginoutput/plugin_shared.h"
#include "ludmark/domain/export_settings.h"
#include "ludmark/domain/project.h"
#include "pcm/audio_buffer.h"
#include "pcm/cancel_token.h"
#include "sync/mpmc_queue.h"

namespace ludmark {

// The render inputs of one project snapshot: immutable, shared with the worker.
// `session` is the snapshot's own render context, read only by the steps.
struct RenderInputs {
  std::shared_ptr<const Project> project;
  std::shared_ptr<const void> session;
  std::uint32_t sample_rate = 0;  // the project's rate
};

struct AudioExportJob {
  std::filesystem::path path;
  ExportAudioEncoding encoding = ExportAudioEncoding::WavFloat;
  bool dither = false;  // honoured only for integer encodings
  RenderInputs inputs;
  pcm::CancelToken token;
  std::uint32_t sample_rate = 0;  // the rate the editor chose; 0 = the project's
  std::uint8_t option = 0;        // the editor's further request option
};

struct MidiExportJob {
  std::filesystem::path path;
  RenderInputs inputs;
  pcm::CancelToken token;
};

using ExportJob = std::variant<AudioExportJob, MidiExportJob>;

// What the worker reports to the editor.
struct RenderOutcome {
  enum class Kind : std::uint8_t { Rendered, Exported, Failed };
  Kind kind = Kind::Failed;
  std::uint64_t revision = 0;   // Rendered
  std::vector<float> overview;  // Rendered: 420 bins of the corrected render
  std::string text;             // Exported: "Exported <path>"; Failed: the error's text
};

inline constexpr std::size_t kOverviewBins = 420;
inline constexpr std::size_t kOutcomeCapacity = 16;
inline constexpr std::uint32_t kDitherSeed = 42;
inline constexpr std::uint32_t kMidiTempoMicros = 500'000;
inline constexpr std::uint16_t kMidiTicksPerQuarter = 480;
inline constexpr std::chrono::nanoseconds kRenderDebounce{45'000'000};

// The audio export as the worker runs it: dither only when asked and the encoding
// is an integer one, seeded with 42.
struct AudioExportRequest {
  const AudioExportJob* job = nullptr;
  bool dither = false;
  std::uint32_t seed = kDitherSeed;
};
// One MIDI output at 120 BPM (500,000 µs a quarter), 480 ticks a quarter and the
// inputs' rate.
struct MidiExportRequest {
  const MidiExportJob* job = nullptr;
  std::uint32_t tempo_micros = kMidiTempoMicros;
  std::uint16_t ticks_per_quarter = kMidiTicksPerQuarter;
  std::uint32_t sample_rate = 0;
};

// The steps the worker runs; each polls the token it is given.
struct WorkerSteps {
  // The project's vocal, corrected or as recorded.
  std::function<std::expected<pcm::AudioBuffer, EngineError>(const RenderInputs&, bool corrected,
                                                             const pcm::CancelToken&)>
      render_project_vocal;
  std::function<std::expected<std::vector<float>, EngineError>(const pcm::AudioBuffer&,
                                                               std::size_t bins)>
      waveform_overview;
  std::function<std::expected<void, EngineError>(const AudioExportRequest&)> export_audio;
  std::function<std::expected<void, EngineError>(const MidiExportRequest&)> export_outputs;
  // Whether the project carries edits (shown by the editor).
  std::function<bool(const RenderInputs&)> has_edits;
  // Waits on `wake` for at most `timeout` (the debounce). Tests hand in their own
  // clock; the default waits on the real one.
  std::function<void(std::unique_lock<std::mutex>&, std::condition_variable& wake,
                     std::chrono::nanoseconds timeout)>
      debounce_wait;
};

// The host rate clamped to 8000..384000 Hz; the buffer itself at that rate or
// when it holds no frame; else resampled, or "Failed resampling vocal buffer to
// {} Hz: {}".
std::expected<SharedBuffer, std::string> to_host_rate(SharedBuffer buffer, std::uint32_t rate);

// +3 dB (× 1.4142135) when the project's only asset is mono.
void mono_source_gain(const Project& project, pcm::AudioBuffer& buffer);

// The original and the corrected vocal at the host rate, or the first error's text.
std::expected<PlaybackPair, std::string> render_playback_pair(const WorkerSteps& steps,
                                                              const RenderInputs& inputs,
                                                              std::uint32_t host_rate,
                                                              const pcm::CancelToken& token);

// The running PCM byte total of one render job, 128 bits wide, shared by every
// part of the job: `guard`, when set, is held while it is counted, for parts that
// count from other threads (the lead half beside the harmony half).
struct JobPcmBytes {
  unsigned __int128 total = 0;
  std::uint64_t limit = 0;
  std::mutex* guard = nullptr;

  // Adds 4 bytes a sample; beyond 64 bits or the limit: ImportLimit (total, limit).
  // [any thread]
  std::expected<void, EngineError> add_samples(std::uint64_t samples);
};

// The samples a rendered voice holds.
inline std::uint64_t voice_samples(const pcm::AudioBuffer& voice) noexcept {
  return voice.samples.size();
}

// The harmony voices of one render job against the job's PCM byte limit.
template <class Voice>
struct BasicVoiceListJob {
  JobPcmBytes* shared = nullptr;    // the job's total when other parts count too
  unsigned __int128 pcm_bytes = 0;  // the total otherwise
  std::uint64_t limit = 0;
  std::vector<Voice> rendered;
};
using VoiceListJob = BasicVoiceListJob<pcm::AudioBuffer>;

// Renders voices 0 … count − 1 in order (the first error ends the list), adding
// 4 bytes a sample (`voice_samples` of the voice) to the job's total; beyond 64
// bits or the limit: ImportLimit (total, limit).
template <class Voice>
std::expected<void, EngineError> render_voice_list(
    std::size_t count,
    const std::type_identity_t<std::function<std::expected<Voice, EngineError>(std::size_t)>>&
        render,
    BasicVoiceListJob<Voice>& job) {
  for (std::size_t i = 0; i < count; ++i) {
    auto voice = render(i);
    if (!voice) return std::unexpected(std::move(voice.error()));
    const std::uint64_t samples = voice_samples(*voice);
    if (job.shared) {
      if (auto fits = job.shared->add_samples(samples); !fits) return fits;
    } else {
      JobPcmBytes own{job.pcm_bytes, job.limit, nullptr};
      auto fits = own.add_samples(samples);
      job.pcm_bytes = own.total;
      if (!fits) return fits;
    }
    job.rendered.push_back(std::move(*voice));
  }
  return {};
}

class RenderWorker {
 public:
  // Starts the thread; one that cannot be started leaves a handle that accepts
  // work and never runs it.
  static std::unique_ptr<RenderWorker> spawn(EngineConfig config, WorkerSteps steps,
                                             std::shared_ptr<std::atomic<std::uint64_t>> outcomes,
                                             std::shared_ptr<PluginShared> shared,
                                             std::shared_ptr<RenderHandoff> handoff,
                                             std::shared_ptr<RetireQueue> retire);
  // Shuts down: a playback render stops at its next poll, queued work is
  // dropped, a running export finishes and reports first.
  ~RenderWorker();
  RenderWorker(const RenderWorker&) = delete;
  RenderWorker& operator=(const RenderWorker&) = delete;

  // Supersedes any pending or running playback render. [ui thread]
  void request_playback_render(RenderInputs inputs, std::uint64_t revision,
                               std::uint32_t host_rate);
  void enqueue_export(ExportJob job);
  // Cancels and drops all work; the worker stays. [ui thread]
  void cancel_all();
  // Every outcome waiting now (never waits). [ui thread]
  std::vector<RenderOutcome> drain_outcomes();
  // Drops every buffer waiting on the retire queue. [worker]
  void free_retired();

  bool running() const noexcept { return thread_.joinable(); }

 private:
  struct PlaybackRequest {
    RenderInputs inputs;
    pcm::CancelToken token;
    std::uint64_t generation = 0;
    std::uint64_t revision = 0;
    std::uint32_t host_rate = 0;
  };
  struct State {
    std::mutex mutex;
    std::condition_variable wake;
    // Guarded by mutex.
    std::deque<ExportJob> exports;
    std::optional<PlaybackRequest> pending;
    std::uint64_t generation = 0;
    std::optional<pcm::CancelToken> current_job;
    bool shutdown = false;
    // Set when a change under the lock failed halfway: the state is then not to be
    // trusted, posts are dropped and the worker ends.
    bool poisoned = false;
  };
  using Work = std::variant<PlaybackRequest, ExportJob>;

  RenderWorker() = default;
  void run();
  enum class Next : std::uint8_t { End, Again, Run };
  // Picks the next work under the lock (Run fills `work`).
  Next choose(std::optional<Work>& work);
  std::optional<RenderOutcome> render_playback(const PlaybackRequest& request);
  std::optional<RenderOutcome> run_export(const ExportJob& job);
  void report(RenderOutcome outcome);
  // Runs `f` under the state's lock; false (f not run, or failed) when poisoned.
  template <class F>
  bool locked(F&& f);

  EngineConfig config_;
  WorkerSteps steps_;
  std::shared_ptr<std::atomic<std::uint64_t>> outcome_counter_;
  std::shared_ptr<PluginShared> shared_;
  std::shared_ptr<RenderHandoff> handoff_;
  std::shared_ptr<RetireQueue> retire_;
  std::shared_ptr<State> state_;
  channel::MpmcQueue<RenderOutcome> outcomes_{kOutcomeCapacity};
  pcm::CancelToken playback_token_;  // the newest request's [ui thread]
  std::thread thread_;
};

}  // namespace ludmark
