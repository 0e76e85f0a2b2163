#pragma once
// The two threads beside the audio thread of one drum plug-in instance. The job
// thread runs one transcription at a time from a latest-wins slot: every
// submission or cancel replaces the cancel token and raises the generation, so only
// the newest request's outcome is sent. The drain thread collects host captures
// from the capture rings and submits their conversion. Outcomes travel over a
// bounded channel of 16; schedules reach the audio thread through the hand-off.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>
#include <vector>

#include "base/bounded_channel.h"
#include "base/poison_mutex.h"
#include "pcm/cancel_token.h"
#include "vst3/audio_capture.h"
#include "vst3/job_progress.h"
#include "vst3/midi_capture.h"
#include "vst3/preview_hand_off.h"
#include "zephyne/domain/analysis_options.h"
#include "zephyne/service/transcription_job.h"

namespace zephyne {

inline constexpr std::string_view kJobThreadName = "zpy-plugin-worker";
inline constexpr std::string_view kDrainThreadName = "zpy-plugin-worker-drain";
inline constexpr std::size_t kResultCapacity = 16;

using RequestPayload = decltype(TranscriptionRequest::payload);

// The job road the worker runs; the real one by default, fakes in tests.
using JobRunner = std::function<std::optional<JobResult>(
    const TranscriptionRequest&, const AnalysisOptions&, vst3::JobProgress&, std::uint64_t)>;

// Raises `counter` to the next schedule number (skipping 0) and answers it. [any thread]
std::uint64_t take_schedule_number(std::atomic<std::uint64_t>& counter) noexcept;

// The analysis settings shared by the editor and the job thread.
struct SharedOptions {
  base::PoisonMutex lock;
  AnalysisOptions options;  // under lock
};

class PluginWorker {
 public:
  // Starts the drain thread, then the job thread. [ui thread]
  PluginWorker(std::shared_ptr<SharedOptions> options, std::atomic<std::uint64_t>& changes,
               std::atomic<std::uint64_t>& schedule_counter, JobRunner runner = {});
  // Sets the shutdown flag, clears the capture, cancels the job, closes the result
  // channel so that a job thread waiting on a full one returns, and joins both.
  ~PluginWorker();
  PluginWorker(const PluginWorker&) = delete;
  PluginWorker& operator=(const PluginWorker&) = delete;

  // [ui thread] A new token and generation, the progress reset, busy set; a request
  // still waiting in the slot is dropped unrun.
  void submit(RequestPayload payload);
  // [ui thread] New token and generation, the slot emptied; busy is left alone.
  void cancel();
  // [ui thread] Capture control: arm, stop with conversion, discard.
  void arm_capture(std::uint32_t sample_rate, double tempo, std::uint16_t numerator,
                   std::uint16_t denominator);
  bool stop_capture();     // false when no capture was active
  bool discard_capture();  // false when no capture was active
  bool capturing() const noexcept { return capture_active_.load(std::memory_order_acquire); }
  bool busy() const noexcept { return busy_.load(std::memory_order_acquire); }
  void set_busy(bool on) noexcept { busy_.store(on, std::memory_order_release); }

  // [ui thread] Every outcome waiting, without blocking.
  std::vector<JobOutcome> take_outcomes();

  vst3::AudioCapture& audio_capture() noexcept { return audio_capture_; }
  vst3::MidiCapture& midi_capture() noexcept { return midi_capture_; }
  vst3::PreviewHandOff& schedules() noexcept { return schedules_; }
  const vst3::JobProgress& progress() const noexcept { return progress_; }
  std::uint64_t generation() const noexcept { return generation_.load(std::memory_order_acquire); }

 private:
  void new_generation();
  void changed() noexcept { changes_->fetch_add(1, std::memory_order_acq_rel); }
  void wake() noexcept;
  void run_jobs();
  void drain_captures();
  bool superseded(const TranscriptionRequest& request) const noexcept;

  std::shared_ptr<SharedOptions> options_;
  std::atomic<std::uint64_t>* changes_;
  std::atomic<std::uint64_t>* schedule_counter_;
  JobRunner runner_;

  std::mutex mutex_;  // the job slot, the token and the wake-ups
  std::condition_variable wake_;
  std::optional<TranscriptionRequest> slot_;  // under mutex_
  pcm::CancelToken token_;                    // under mutex_
  std::uint64_t wake_signal_ = 0;             // under mutex_
  std::atomic<std::uint64_t> generation_{0};

  vst3::JobProgress progress_;
  vst3::AudioCapture audio_capture_;
  vst3::MidiCapture midi_capture_;
  std::atomic<bool> capture_active_{false};
  std::atomic<std::uint64_t> capture_starts_{0};
  std::atomic<std::uint64_t> capture_discards_{0};
  std::atomic<std::uint64_t> conversion_requests_{0};
  std::atomic<bool> busy_{false};
  std::atomic<bool> shutdown_{false};
  vst3::PreviewHandOff schedules_;

  base::Sender<JobOutcome> results_tx_;
  base::Receiver<JobOutcome> results_rx_;
  std::thread drain_thread_;
  std::thread job_thread_;
};

}  // namespace zephyne
