#pragma once
// The slow work of one plug-in instance: two threads beside the audio thread. The
// drain thread collects captured takes from the capture rings; the job thread turns
// a finished take, an opened audio file, a handed-over stem or a MIDI file into a
// new project and queues the result. Only the newest job counts: sequence numbers
// and cancel tokens hide every older job's result. The audio thread touches only
// the rings, the capture flag and the preview hand-off (try-locks only).

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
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
#include "dovrel/domain/project.h"
#include "dovrel/service/capture_conversion.h"
#include "pcm/cancel_token.h"
#include "vst3/audio_capture.h"
#include "vst3/job_progress.h"
#include "vst3/midi_capture.h"
#include "vst3/preview_hand_off.h"
#include "vst3/preview_player.h"

namespace dovrel {

inline constexpr std::string_view kWorkerThreadName = "dvr-plugin-worker";
inline constexpr std::string_view kDrainThreadName = "dvr-plugin-worker-drain";
inline constexpr std::string_view kWorkerUnavailableText = "Background worker is unavailable";
inline constexpr std::size_t kWorkerResultCapacity = 16;

struct WorkerJob {
  enum class Kind : std::uint8_t { CapturedAudio, CapturedMidi, AudioFile, HostStem, MidiFile };
  Kind kind = Kind::AudioFile;
  AudioTake audio;
  MidiTake midi;
  std::filesystem::path path;
  float tempo = 120.0f;  // of a handed-over stem
  std::uint64_t sequence = 0;
  pcm::CancelToken token;
};

struct WorkerResult {
  struct Transcribed {
    Project project;
    std::string status;
    double origin_beats = 0.0;  // host position of the project's tick 0
  };
  struct Notice {
    std::string text;
  };
  std::variant<Notice, Transcribed> value;
};

// The conversions a job runs; the real ones by default, slow fakes in tests.
struct WorkerConversions {
  std::function<std::expected<Project, std::string>(const AudioTake&, std::uint8_t, float,
                                                    const pcm::CancelToken&, vst3::JobProgress&)>
      captured_audio;
  std::function<std::expected<Project, std::string>(const MidiTake&, std::uint8_t)> captured_midi;
  std::function<std::expected<Project, std::string>(const std::filesystem::path&, std::uint8_t,
                                                    float, std::optional<float>,
                                                    const pcm::CancelToken&, vst3::JobProgress&)>
      audio_file;
  std::function<std::expected<Project, std::string>(const std::filesystem::path&)> midi_file;
};
WorkerConversions installed_worker_conversions();

using SharedPreview = vst3::SharedPreviewSequence;
using PreviewHandOff = vst3::PreviewHandOff;

struct WorkerShared {
  explicit WorkerShared(std::atomic<std::uint64_t>& changes)
      : progress(changes), changes(&changes) {}

  vst3::AudioCapture audio_capture;
  vst3::MidiCapture midi_capture;
  std::atomic<bool> capturing{false};
  std::atomic<std::uint64_t> take_started{0};
  std::atomic<std::uint64_t> take_finished{0};
  std::atomic<std::uint64_t> take_dropped{0};

  std::mutex job_mutex;
  std::condition_variable job_wake;
  std::optional<WorkerJob> job;
  std::atomic<std::uint64_t> job_sequence{0};

  std::mutex token_mutex;
  pcm::CancelToken current_token;

  vst3::JobProgress progress;
  std::atomic<std::uint64_t>* changes;
  std::atomic<bool> busy{false};
  std::atomic<bool> shutdown{false};
  PreviewHandOff preview;

  std::mutex drain_mutex;
  std::condition_variable drain_wake;
  std::atomic<std::uint64_t> drain_signal{0};

  void changed() noexcept { changes->fetch_add(1, std::memory_order_acq_rel); }
};

class EngineWorker {
 public:
  using ThreadStarter = std::function<std::thread(std::function<void()>)>;
  struct Shared {
    std::atomic<std::uint8_t>* split;
    std::atomic<float>* sensitivity;
    std::atomic<std::uint64_t>* preview_revision;
  };

  static std::unique_ptr<EngineWorker> spawn(
      std::atomic<std::uint64_t>& changes, Shared shared,
      WorkerConversions conversions = installed_worker_conversions(), ThreadStarter start = {});
  ~EngineWorker();
  EngineWorker(const EngineWorker&) = delete;
  EngineWorker& operator=(const EngineWorker&) = delete;

  void submit(WorkerJob job);
  void cancel();
  void start_take(std::uint32_t sample_rate, double tempo, std::uint16_t numerator,
                  std::uint16_t denominator);
  void abort_take();
  void finish_take();
  std::vector<WorkerResult> drain_results();

  bool busy() const noexcept { return state_->busy.load(std::memory_order_acquire); }
  WorkerShared& shared() noexcept { return *state_; }

 private:
  EngineWorker(std::atomic<std::uint64_t>& changes, Shared shared, WorkerConversions conversions);
  void new_generation();
  void run_jobs();
  void drain_capture();
  void run_one(WorkerJob job);
  bool send(WorkerResult result);
  void wake_drain();

  std::shared_ptr<WorkerShared> state_;
  Shared values_;
  WorkerConversions conversions_;
  base::Sender<WorkerResult> results_tx_;
  base::Receiver<WorkerResult> results_rx_;
  std::thread jobs_thread_;
  std::thread drain_thread_;
  bool jobs_running_ = false;
};

}  // namespace dovrel
