#pragma once
// The slow work of one bass plug-in instance, on two threads beside the audio
// thread. The supervisor ("<name>-drain") moves the capture rings into takes
// while Capture is armed and turns a stopped capture into a job; the job thread
// ("<name>") runs one job at a time and reports back over a bounded channel of
// 16 outcomes. A newer submission always wins: it cancels the running job and
// replaces the queued one, and only the current generation delivers.
//
// Threads: the audio thread reads the capture-armed flag, writes the rings and
// try-locks the score hand-off; everything else runs under the engine lock.

#include <array>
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
#include <variant>
#include <vector>

#include "base/bounded_channel.h"
#include "grumbolt/domain/note/editor_note.h"
#include "grumbolt/domain/tuning/tuning.h"
#include "grumbolt/service/plugin/preview_score.h"
#include "grumbolt/service/transcribe/job_steps.h"
#include "pcm/cancel_token.h"
#include "vst3/audio_capture.h"
#include "vst3/job_progress.h"
#include "vst3/midi_capture.h"
#include "vst3/preview_hand_off.h"

namespace grumbolt {

inline constexpr std::string_view kWorkerThreadName = "grb-plugin-worker";
inline constexpr std::size_t kOutcomeCapacity = 16;

struct BassJob {
  struct CapturedAudio {
    vst3::CapturedAudio take;
  };
  struct CapturedMidi {
    vst3::CapturedMidi take;
  };
  struct AudioFile {
    std::filesystem::path path;
  };
  struct FullTrack {
    std::filesystem::path path;
    std::optional<float> tempo;
  };
  struct MidiFile {
    std::filesystem::path path;
  };
  std::variant<CapturedAudio, CapturedMidi, AudioFile, FullTrack, MidiFile> kind;
};

struct JobSuccess {
  std::string title;
  std::vector<EditorNote> notes;  // in note_order
  std::string status;
  double origin_beats = 0.0;
  float tempo = 120.0f;
};
struct JobFailure {
  std::string error;
};
using JobOutcome = std::variant<JobSuccess, JobFailure>;

// A step's result, or the text the editor shows.
using StepOutcome = std::expected<BassStepResult, std::string>;

// The steps a job runs; the installed ones by default, fakes in tests. [worker]
struct BassJobSteps {
  std::function<StepOutcome(const vst3::CapturedAudio&, Tuning, const pcm::CancelToken&,
                            vst3::JobProgress&)>
      captured_audio;
  std::function<StepOutcome(const vst3::CapturedMidi&, Tuning)> captured_midi;
  std::function<StepOutcome(const std::filesystem::path&, Tuning, double tempo,
                            const pcm::CancelToken&, vst3::JobProgress&)>
      audio_file;
  std::function<StepOutcome(const std::filesystem::path&, Tuning)> midi_file;
};
BassJobSteps installed_job_steps();

// The cells the worker reads beside its own state; owned by the processor.
struct WorkerCells {
  std::shared_ptr<std::atomic<float>> tempo;          // editor tempo, BPM
  std::shared_ptr<std::atomic<std::uint8_t>> tuning;  // tuning byte
  std::shared_ptr<std::atomic<std::uint64_t>> score_generation;
  std::shared_ptr<std::atomic<std::uint64_t>> changes;
};

struct WorkerState;

class EngineWorker {
 public:
  // Starts "<name>-drain" and "<name>".
  EngineWorker(std::string_view thread_name, WorkerCells cells,
               BassJobSteps steps = installed_job_steps());
  ~EngineWorker();  // shutdown()
  EngineWorker(const EngineWorker&) = delete;
  EngineWorker& operator=(const EngineWorker&) = delete;

  // The names the threads were asked for (the OS may hold shorter ones).
  static std::string drain_thread_name(std::string_view thread_name);

  void submit(BassJob job);  // [ui thread]
  void cancel_job();         // [ui thread]
  void arm_capture(std::uint32_t sample_rate, double tempo, std::uint16_t numerator,
                   std::uint16_t denominator);  // [ui thread]
  void stop_capture();                          // [ui thread]
  void discard_capture();                       // [ui thread]
  // Releases retired scores, then takes every waiting outcome. [ui thread]
  void drain_outcomes(std::vector<JobOutcome>& into);
  // Sets the stop flag, cancels, wakes and joins both threads; idempotent.
  void shutdown();

  bool is_busy() const noexcept;
  bool capture_armed() const noexcept;  // [any thread, audio thread included]
  std::uint64_t job_generation() const noexcept;

  vst3::AudioCapture& audio_capture() noexcept;  // producer side: [audio thread]
  vst3::MidiCapture& midi_capture() noexcept;    // producer side: [audio thread]
  vst3::JobProgressSnapshot progress() const noexcept;
  vst3::PreviewHandOff& scores() noexcept;

 private:
  std::shared_ptr<WorkerState> state_;
  base::Receiver<JobOutcome> outcomes_;
  std::thread drain_thread_;
  std::thread job_thread_;
  bool stopped_ = false;
};

}  // namespace grumbolt
