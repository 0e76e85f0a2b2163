#pragma once
// AnalysisJobs: the pitch plug-in's two background threads that turn host input
// into analysed vocal material. The drain thread empties the capture rings the
// audio thread fills and, when a capture ends, makes the take an analysis
// request (or, for a take that holds nothing, reports it failed); the worker runs one request at a
// time and hands the result back over a channel of 16 that it fills without waiting. Stale work
// (cancelled, superseded by a newer request, shut down) never reports.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "ludmark/api/engine_config.h"
#include "ludmark/api/engine_error.h"
#include "ludmark/api/pluginoutput/plugin_shared.h"
#include "pcm/cancel_token.h"
#include "sync/mpmc_queue.h"
#include "vst3/audio_capture.h"
#include "vst3/job_progress.h"
#include "vst3/midi_capture.h"

namespace ludmark {

struct AnalysisRequest {
  enum class Kind : std::uint8_t { CapturedAudio, CapturedMidi, AudioFile };
  Kind kind = Kind::AudioFile;
  vst3::CapturedAudio audio;   // CapturedAudio
  vst3::CapturedMidi midi;     // CapturedMidi
  std::filesystem::path path;  // AudioFile
};

// What a vocal analysis produced: the title of the track it made, its note count
// and the analysed material the processor installs.
struct AnalysisOutcome {
  std::string track_title;
  std::uint64_t note_count = 0;
  std::shared_ptr<const void> material;
};

struct AnalysisJobResult {
  enum class Kind : std::uint8_t { Failed, Analyzed };
  Kind kind = Kind::Failed;
  std::string text;                                // the status line or the error text
  std::shared_ptr<const AnalysisOutcome> outcome;  // Analyzed
  double start_position = 0.0;  // beats where a captured take started; 0 for files
};

// The two analyses the worker runs, given from outside: the captured-vocal
// analysis of a take and the vocal-track analysis of a file, each at the host
// rate (clamped to 8000..384000 Hz), with the request's token and the progress.
// A failure is the text the user is shown.
struct AnalysisEntries {
  using Outcome = std::expected<AnalysisOutcome, std::string>;
  std::function<Outcome(const EngineConfig&, const vst3::CapturedAudio&, std::uint32_t host_rate,
                        const pcm::CancelToken&, vst3::JobProgress&)>
      captured_vocal;
  std::function<Outcome(const EngineConfig&, const std::filesystem::path&, std::uint32_t host_rate,
                        const pcm::CancelToken&, vst3::JobProgress&)>
      vocal_track;
};

inline constexpr std::uint64_t kAnalysisResultCapacity = 16;

// The failure a take with neither audio samples nor MIDI notes ends with, at once.
inline constexpr std::string_view kEmptyTakeText = "Captured vocal track is empty";

class AnalysisJobs {
 public:
  // Starts the drain thread, named `id` + "-drain", then the worker, named `id`.
  // A thread that cannot start leaves its part undone, unreported. [ui thread]
  static std::unique_ptr<AnalysisJobs> spawn(std::string id,
                                             std::shared_ptr<std::atomic<std::uint64_t>> changes,
                                             std::shared_ptr<PluginShared> shared,
                                             EngineConfig config, AnalysisEntries entries);
  // Stops both threads: cancels the running and waiting work and joins. [ui thread]
  ~AnalysisJobs();
  AnalysisJobs(const AnalysisJobs&) = delete;
  AnalysisJobs& operator=(const AnalysisJobs&) = delete;

  // [ui thread] for all of these.
  void start_capture(std::uint32_t sample_rate, double tempo, std::uint16_t numerator,
                     std::uint16_t denominator);
  void finish_capture();
  void cancel_capture();
  void submit(AnalysisRequest request);
  void cancel();
  // Appends every result available now, oldest first, without waiting.
  void drain_results(std::vector<AnalysisJobResult>& out);

  bool capturing() const noexcept;
  bool pending() const noexcept;
  // The rings the audio thread appends to. [audio thread]
  vst3::AudioCapture& audio_capture() noexcept;
  vst3::MidiCapture& midi_capture() noexcept;
  const vst3::JobProgress& progress() const noexcept;

  struct State;

 private:
  explicit AnalysisJobs(std::shared_ptr<State> state);
  std::shared_ptr<State> state_;
  std::thread drain_;
  std::thread worker_;
};

}  // namespace ludmark
