#pragma once
// The melody engine's two background threads: the drain thread empties the
// capture rings while a capture is armed and turns a stopped capture into a
// job; the job thread runs one job at a time and sends its result back over a
// bounded channel of 16 messages. A newer submit always wins: it cancels the
// running job and replaces the waiting one.
//
// Threads: the audio thread touches only the atomic flags, the rings' producer
// side and the two content hand-off slots (try-lock); the user-interface side
// calls everything else under the engine lock.

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/bounded_channel.h"
#include "brisquel/service/pluginproc/jobs.h"
#include "pcm/cancel_token.h"
#include "vst3/audio_capture.h"
#include "vst3/job_progress.h"
#include "vst3/midi_capture.h"

namespace brisquel {

using SharedCounter = std::shared_ptr<std::atomic<std::uint64_t>>;

// One step of a change counter: +1, and the largest value wraps to 1 so that 0
// never occurs.
std::uint64_t next_revision(std::uint64_t value) noexcept;
std::uint64_t increment_revision(std::atomic<std::uint64_t>& counter) noexcept;

// Starts a named thread running `body`; nothing when the thread could not be
// started. Tests replace it to make a start fail.
using ThreadStarter =
    std::function<std::optional<std::thread>(std::string name, std::function<void()> body)>;
ThreadStarter default_thread_starter();

// The capture context the audio thread hands to the drain thread when a host
// parameter arms a capture while the rings were busy.
struct CaptureRequest {
  std::atomic<std::uint32_t> sample_rate{48000};
  std::atomic<double> tempo{120.0};
  std::atomic<std::uint16_t> numerator{4};
  std::atomic<std::uint16_t> denominator{4};
  std::atomic<bool> arm_rings{false};      // the drain thread must arm the rings
  std::atomic<bool> cancel_jobs{false};    // the drain thread must cancel the jobs
};

struct WorkerShared {
  explicit WorkerShared(SharedCounter settings, SharedCounter generation, JobBodies bodies);

  base::Sender<EngineMessage> results;
  vst3::AudioCapture audio_capture;
  vst3::MidiCapture midi_capture;
  // The consumer side of both rings (arm, drain, finish) runs under this lock.
  std::mutex rings_mutex;
  std::atomic<bool> armed{false};
  SharedCounter settings_revision;
  SharedCounter player_generation;
  std::atomic<std::uint64_t> progress_changes{0};
  vst3::JobProgress progress{progress_changes};
  std::atomic<std::uint64_t> captures_started{0};
  std::atomic<std::uint64_t> captures_finished{0};
  std::atomic<std::uint64_t> capture_cancelled{0};
  std::atomic<std::uint64_t> job_sequence{0};
  std::atomic<std::uint64_t> captured_midi_events{0};  // kept by the drain thread
  CaptureRequest capture_request;

  struct SlotEntry {
    TranscriptionJob job;
    std::uint64_t sequence = 0;
  };
  std::mutex job_mutex;  // guards job_slot; paired with job_wake
  std::optional<SlotEntry> job_slot;
  std::condition_variable job_wake;

  std::mutex token_mutex;
  pcm::CancelToken current_token;

  std::mutex pending_mutex;
  PlayerContent pending_content;

  std::mutex retired_mutex;
  std::array<PlayerContent, 16> retired_content;

  std::mutex drain_mutex;
  std::condition_variable drain_wake;

  std::atomic<bool> busy{false};
  std::atomic<bool> shutdown{false};
  // Which threads run; a job or a capture needs them.
  std::atomic<bool> job_thread_running{false};
  std::atomic<bool> drain_thread_running{false};
  // A submit or a stop found its thread missing: the next drain reports it once.
  std::atomic<bool> start_failure_pending{false};

  JobBodies bodies;

  void bump() noexcept { settings_revision->fetch_add(1, std::memory_order_acq_rel); }
  void wake_drain() noexcept;
  void release_retired();
};

inline constexpr std::string_view kWorkerStartFailure =
    "The background worker could not be started.";

class WorkerHandle {
 public:
  static constexpr std::size_t kResultCapacity = 16;

  // Creates the channel and the shared record, then starts "<base>-drain" and
  // "<base>"; a thread that cannot be started is left absent.
  WorkerHandle(std::string_view base_name, SharedCounter settings, SharedCounter generation,
               JobBodies bodies, const ThreadStarter& starter = default_thread_starter());
  // Stops both threads: shutdown, rings closed, jobs cancelled, the channel
  // closed so that a job thread waiting on a full channel returns, then joins.
  ~WorkerHandle();
  WorkerHandle(const WorkerHandle&) = delete;
  WorkerHandle& operator=(const WorkerHandle&) = delete;

  WorkerShared& shared() noexcept { return *shared_; }
  const WorkerShared& shared() const noexcept { return *shared_; }

  void submit_job(TranscriptionJob job) { submit(*shared_, std::move(job)); }
  void cancel_jobs() { cancel(*shared_); }
  // The full start: jobs cancelled, busy cleared, rings armed. [engine lock]
  void start_capture(std::uint32_t sample_rate, double tempo, std::uint16_t numerator,
                     std::uint16_t denominator);
  // The audio thread's start: only the rings and the flag; the drain thread
  // cancels the jobs when it sees the new session. Never blocks or frees.
  void start_capture_from_block(std::uint32_t sample_rate, double tempo, std::uint16_t numerator,
                                std::uint16_t denominator) noexcept;
  void stop_capture() noexcept;    // any thread, audio thread included
  void cancel_capture() noexcept;  // any thread, audio thread included
  bool armed() const noexcept { return shared_->armed.load(std::memory_order_acquire); }
  bool busy() const noexcept { return shared_->busy.load(std::memory_order_acquire); }

  // Audio thread, try-lock only: the newest finished content, if any.
  PlayerContent take_pending_content() noexcept;
  // Audio thread, try-lock only: false when no retired slot could take it.
  bool retire_content(PlayerContent& content) noexcept;
  // Drops any finished content not yet taken. [engine lock]
  void discard_pending_content();

  // Releases the retired contents, then every waiting message in arrival order.
  std::vector<EngineMessage> drain_messages();

  // Used by the drain thread and by the engine.
  static void submit(WorkerShared& shared, TranscriptionJob job);
  static void cancel(WorkerShared& shared);

 private:
  std::shared_ptr<WorkerShared> shared_;
  base::Receiver<EngineMessage> receiver_;
  std::optional<std::thread> drain_thread_;
  std::optional<std::thread> job_thread_;
};

}  // namespace brisquel
