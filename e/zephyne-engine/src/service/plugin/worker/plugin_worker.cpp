/*
 * Runs a plug-in's transcription work on two background threads. The drain thread empties the
 * audio and MIDI captures into takes it keeps to itself, and the job thread runs the newest
 * request and sends its outcome over a bounded channel. Control calls raise counters and flags and
 * then wake the threads, and the drain thread compares each counter with the last value it saw. A
 * finished take goes through submit, so it replaces older work like any other request. The mutex
 * guards the one-request slot, the current token and the wake signal, and the generation number
 * tells a stale job from the current one.
 */
#include "zephyne/service/plugin_worker.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <utility>

#include "base/tempo_range.h"
#include "base/thread_name.h"

namespace zephyne {
namespace {

using namespace std::chrono_literals;

// Longest sleep of the drain thread between two passes. While capturing it is short, so the
// captures are emptied regularly even when nobody calls wake.
constexpr auto kCapturingWait = 15ms;
constexpr auto kIdleWait = 250ms;

AnalysisOptions copy_options(SharedOptions& shared) {
  AnalysisOptions copy;  // the defaults when the lock is poisoned
  shared.lock.with_lock([&] { copy = shared.options; });
  // Changes the copy alone, so jobs run with this off while the shared setting stays as it was.
  copy.autoSeparate = false;
  return copy;
}

}  // namespace

// Returns the value this call itself stored. A failed exchange reloads previous, so next must be
// worked out again: if another caller moves the counter from 4 to 5 in between, previous becomes 5
// and the successor of 5 is tried.
std::uint64_t take_schedule_number(std::atomic<std::uint64_t>& counter) noexcept {
  std::uint64_t previous = counter.load(std::memory_order_acquire);
  std::uint64_t next = next_schedule_number(previous);
  while (!counter.compare_exchange_weak(previous, next, std::memory_order_acq_rel)) {
    next = next_schedule_number(previous);
  }
  return next;
}

// An empty runner selects run_transcription_job. Both counters are kept by address, so they must
// outlive the worker.
PluginWorker::PluginWorker(std::shared_ptr<SharedOptions> options,
                           std::atomic<std::uint64_t>& changes,
                           std::atomic<std::uint64_t>& schedule_counter, JobRunner runner)
    : options_(std::move(options)),
      changes_(&changes),
      schedule_counter_(&schedule_counter),
      runner_(runner ? std::move(runner) : JobRunner(run_transcription_job)),
      progress_(changes) {
  // The channel ends must be in place before the job thread starts, because it sends on one of
  // them.
  auto [tx, rx] = base::make_bounded_channel<JobOutcome>(kResultCapacity);
  results_tx_ = std::move(tx);
  results_rx_ = std::move(rx);
  drain_thread_ = std::thread([this] {
    base::set_current_thread_name(kDrainThreadName);
    drain_captures();
  });
  // The destructor does not run for a half-built object, and destroying a joinable thread ends the
  // process, so the drain thread is stopped and joined here.
  try {
    job_thread_ = std::thread([this] {
      base::set_current_thread_name(kJobThreadName);
      run_jobs();
    });
  } catch (...) {
    shutdown_.store(true, std::memory_order_release);
    wake();
    drain_thread_.join();
    throw;
  }
}

PluginWorker::~PluginWorker() {
  shutdown_.store(true, std::memory_order_release);
  capture_active_.store(false, std::memory_order_release);
  // Cancels the running job's token, so a runner that polls it can return early instead of holding
  // up the join.
  new_generation();
  // A job thread blocked on a full channel returns once the channel is closed.
  results_rx_.reset();
  wake();
  if (job_thread_.joinable()) job_thread_.join();
  if (drain_thread_.joinable()) drain_thread_.join();
  audio_capture_.disarm();
  midi_capture_.disarm();
}

// The signal is raised under the mutex the drain thread holds when it tests it, so a wake between
// its test and its sleep is not lost.
void PluginWorker::wake() noexcept {
  {
    std::lock_guard lock(mutex_);
    ++wake_signal_;
  }
  wake_.notify_all();
}

// Token, slot and generation change under one lock, so no thread holding it sees a mix of old and
// new. The old token is cancelled and the dropped request destroyed after the lock is released.
void PluginWorker::new_generation() {
  pcm::CancelToken old;
  std::optional<TranscriptionRequest> dropped;
  {
    std::lock_guard lock(mutex_);
    old = std::exchange(token_, pcm::CancelToken());
    dropped = std::exchange(slot_, std::nullopt);
    generation_.fetch_add(1, std::memory_order_acq_rel);
  }
  old.cancel();
}

void PluginWorker::submit(RequestPayload payload) {
  new_generation();
  progress_.reset();
  busy_.store(true, std::memory_order_release);
  {
    std::lock_guard lock(mutex_);
    TranscriptionRequest request;
    request.payload = std::move(payload);
    request.token = token_;
    request.generation = generation_.load(std::memory_order_acquire);
    slot_ = std::move(request);
    ++wake_signal_;
  }
  changed();
  wake_.notify_all();
}

void PluginWorker::cancel() {
  new_generation();
  changed();
}

// Out-of-range values are pulled in, not refused: a rate of 0 becomes 8000 and a numerator of 20
// becomes 16. Both captures are armed before the start is counted, since the count is what makes
// the drain thread begin fresh takes.
void PluginWorker::arm_capture(std::uint32_t sample_rate, double tempo, std::uint16_t numerator,
                               std::uint16_t denominator) {
  new_generation();
  busy_.store(false, std::memory_order_release);
  const std::uint32_t rate = std::clamp<std::uint32_t>(sample_rate, 8000, 384000);
  const double bpm = base::kScoreTempoRange.clamp_or_default(tempo);
  const auto beats = std::clamp<std::uint16_t>(numerator, 1, 16);
  audio_capture_.arm(rate, bpm, beats, denominator);
  midi_capture_.arm(rate, bpm, beats, denominator);
  capture_active_.store(true, std::memory_order_release);
  capture_starts_.fetch_add(1, std::memory_order_acq_rel);
  changed();
  wake();
}

bool PluginWorker::stop_capture() {
  // The exchange lets one call claim the capture: a second stop, or a discard after it, gets false
  // and counts nothing.
  if (!capture_active_.exchange(false, std::memory_order_acq_rel)) return false;
  // Raised before the request is counted. The drain thread clears it for an empty take, and a
  // later store here would undo that.
  busy_.store(true, std::memory_order_release);
  conversion_requests_.fetch_add(1, std::memory_order_acq_rel);
  changed();
  wake();
  return true;
}

bool PluginWorker::discard_capture() {
  if (!capture_active_.exchange(false, std::memory_order_acq_rel)) return false;
  capture_discards_.fetch_add(1, std::memory_order_acq_rel);
  changed();
  wake();
  return true;
}

// Does not wait, and returns an empty list when nothing is ready. Taking outcomes also makes room
// for a job thread blocked on a full channel.
std::vector<JobOutcome> PluginWorker::take_outcomes() {
  std::vector<JobOutcome> out;
  while (auto outcome = results_rx_.try_recv()) out.push_back(std::move(*outcome));
  return out;
}

bool PluginWorker::superseded(const TranscriptionRequest& request) const noexcept {
  return shutdown_.load(std::memory_order_acquire) || request.token.is_cancelled() ||
         request.generation != generation_.load(std::memory_order_acquire);
}

void PluginWorker::run_jobs() {
  while (true) {
    TranscriptionRequest request;
    {
      std::unique_lock lock(mutex_);
      while (!slot_ && !shutdown_.load(std::memory_order_acquire)) wake_.wait_for(lock, kIdleWait);
      if (shutdown_.load(std::memory_order_acquire)) return;
      request = std::move(*slot_);
      slot_.reset();
    }
    if (superseded(request)) continue;
    schedules_.free_retired();
    const AnalysisOptions options = copy_options(*options_);
    const std::uint64_t number = take_schedule_number(*schedule_counter_);
    std::optional<JobResult> result = runner_(request, options, progress_, number);
    // Tested again after the run, so a result overtaken meanwhile publishes no schedule and sends
    // no outcome.
    if (!result || superseded(request)) continue;
    if (result->schedule) {
      schedules_.publish(
          std::make_shared<const vst3::PreviewSequence>(std::move(*result->schedule)));
    }
    if (!results_tx_.send(std::move(result->outcome))) return;  // closed: shutting down
    // The send may have blocked while a newer request came in. If generation 6 is waiting when 5
    // finishes, the flag stays up for 6.
    if (request.generation == generation_.load(std::memory_order_acquire)) {
      busy_.store(false, std::memory_order_release);
    }
    changed();
  }
}

void PluginWorker::drain_captures() {
  std::uint64_t seen_starts = 0;
  std::uint64_t seen_discards = 0;
  std::uint64_t seen_requests = 0;
  vst3::CaptureTake audio;
  vst3::CapturedEventList midi;
  while (true) {
    std::uint64_t signal = 0;
    {
      std::lock_guard lock(mutex_);
      // Read before the counters: a wake that arrives later in this pass makes the value differ,
      // and the wait at the end returns at once.
      signal = wake_signal_;
    }
    schedules_.free_retired();
    if (shutdown_.load(std::memory_order_acquire)) return;
    if (const auto starts = capture_starts_.load(std::memory_order_acquire);
        starts != seen_starts) {
      seen_starts = starts;
      audio = {};
      midi = {};
      audio.active = midi.active = true;
    }
    if (const auto discards = capture_discards_.load(std::memory_order_acquire);
        discards != seen_discards) {
      seen_discards = discards;
      audio = {};
      midi = {};
      audio_capture_.disarm();
      midi_capture_.disarm();
    }
    if (audio.active) audio.drain_from(audio_capture_);
    if (midi.active) midi.drain_from(midi_capture_);
    if (const auto requests = conversion_requests_.load(std::memory_order_acquire);
        requests != seen_requests) {
      seen_requests = requests;
      // False when the take was discarded or never started; such a request ends in the last
      // branch, which lowers the busy flag.
      const bool collected = audio.active;
      audio_capture_.disarm();
      midi_capture_.disarm();
      vst3::CapturedAudio take_audio = audio_capture_.finish(audio);
      vst3::CapturedMidi take_midi = midi_capture_.finish(midi);
      audio = {};
      midi = {};
      // MIDI wins when both captures hold something; the audio is used when no notes came in.
      if (collected && !take_midi.notes.empty()) {
        submit(std::move(take_midi));
      } else if (collected && !take_audio.samples.empty()) {
        submit(std::move(take_audio));
      } else {
        busy_.store(false, std::memory_order_release);
        changed();
      }
    }
    std::unique_lock lock(mutex_);
    const auto wait = capture_active_.load(std::memory_order_acquire) ? kCapturingWait : kIdleWait;
    wake_.wait_for(lock, wait, [&] {
      return shutdown_.load(std::memory_order_acquire) || wake_signal_ != signal;
    });
  }
}

}  // namespace zephyne
