/*
 * Runs the engine's background work on two threads that share one WorkerShared. The drain thread
 * empties the capture rings into a take and submits the finished take as a job; the job thread
 * runs one job at a time from a single slot and sends back a message. Captures are tracked by
 * counters that the drain thread compares with its own copies, and jobs by a sequence number that
 * makes superseded results drop out. Player content travels separately, through a pending slot on
 * the way in and retired slots on the way out.
 */
#include "brisquel/service/pluginproc/worker.h"

#include <chrono>
#include <exception>
#include <limits>
#include <system_error>
#include <utility>

#include "base/thread_name.h"
#include "brisquel/domain/score_rules.h"

namespace brisquel {
namespace {

using namespace std::chrono_literals;

std::string count_text(std::string_view before, std::size_t count, std::string_view after) {
  std::string s(before);
  s += std::to_string(count);
  s += after;
  return s;
}

// The message goes to the engine and the content to the pending slot; content is null when the job
// failed.
struct JobResult {
  EngineMessage message;
  PlayerContent content;
};

// Picks the body by the payload's type, with MIDI files as the final else. The two MIDI branches
// set a stage themselves; the audio branches just pass the progress object on.
JobOutcome run_body(WorkerShared& s, TranscriptionJob& job) {
  vst3::JobProgress& p = s.progress;
  const pcm::CancelToken& token = job.token;
  return std::visit(
      [&](auto& payload) -> JobOutcome {
        using T = std::decay_t<decltype(payload)>;
        if constexpr (std::is_same_v<T, vst3::CapturedAudio>) {
          return s.bodies.captured_audio(payload, token, p);
        } else if constexpr (std::is_same_v<T, vst3::CapturedMidi>) {
          p.set_stage(3);
          return s.bodies.captured_midi(payload, token, p);
        } else if constexpr (std::is_same_v<T, AudioFileJob>) {
          return s.bodies.audio_file(payload.path, false, 0.0f, token, p);
        } else if constexpr (std::is_same_v<T, FullTrackJob>) {
          return s.bodies.audio_file(payload.path, true, payload.tempo, token, p);
        } else {
          p.set_stage(1);
          return s.bodies.midi_file(payload.path, token, p);
        }
      },
      job.payload);
}

// Turns a failed or throwing body into a notice. An exception that left the thread function would
// end the whole process, so both catch clauses are needed.
JobResult run_job(WorkerShared& s, TranscriptionJob& job) {
  JobOutcome outcome;
  try {
    outcome = run_body(s, job);
  } catch (const std::exception& e) {
    outcome = std::unexpected(std::string(e.what()));
  } catch (...) {
    outcome = std::unexpected(std::string("The background job failed."));
  }
  if (!outcome) return {NoticeMessage{std::move(outcome.error())}, nullptr};

  ResultMessage r;
  const std::size_t count = outcome->score.notes.size();
  switch (job.kind()) {
    case JobKind::CapturedAudio:
    case JobKind::CapturedMidi: {
      const double origin = job.kind() == JobKind::CapturedAudio
                                ? std::get<vst3::CapturedAudio>(job.payload).origin
                                : std::get<vst3::CapturedMidi>(job.payload).origin;
      // The comparison also turns a NaN origin into 0, as NaN is not greater than anything.
      r.origin_beats = origin > 0.0 ? origin : 0.0;
      r.title = "Captured Melody";
      r.status = job.kind() == JobKind::CapturedAudio
                     ? count_text("Transcribed ", count, " notes")
                     : count_text("Captured ", count, " MIDI notes");
      break;
    }
    default:
      r.title = outcome->title.value_or("Imported Melody");
      r.status = count_text("Imported " + *r.title + " (", count, " notes)");
      break;
  }
  r.score = std::move(outcome->score);
  s.progress.set_stage_and_fraction(4, 0.96f);
  // Each result takes a new generation number. The content is built while r still holds the score,
  // because the return statement moves r away.
  const std::uint64_t generation = increment_revision(*s.player_generation);
  PlayerContent content = build_player_content(r.score, generation, r.origin_beats);
  return {std::move(r), std::move(content)};
}

// True once nobody wants the job's result: on shutdown, on a cancelled token, or when a later
// submit or cancel has moved the sequence on. job_loop asks before and after running the job.
bool stale(const WorkerShared& s, const TranscriptionJob& job, std::uint64_t sequence) {
  return s.shutdown.load(std::memory_order_acquire) || job.token.is_cancelled() ||
         sequence != s.job_sequence.load(std::memory_order_acquire);
}

// Waits for the slot to fill, runs the job outside the lock and publishes its result. The 250 ms
// limit on the wait makes the loop look at the slot and the shutdown flag again even without a
// notification.
void job_loop(WorkerShared& s) {
  for (;;) {
    std::optional<WorkerShared::SlotEntry> entry;
    {
      std::unique_lock lock(s.job_mutex);
      while (!s.job_slot) {
        if (s.shutdown.load(std::memory_order_acquire)) return;
        s.job_wake.wait_for(lock, 250ms);
      }
      if (s.shutdown.load(std::memory_order_acquire)) return;
      entry = std::move(s.job_slot);
      // A moved-from optional still counts as filled, so without the reset the loop would take the
      // same slot again.
      s.job_slot.reset();
    }
    if (stale(s, entry->job, entry->sequence)) continue;
    s.release_retired();
    JobResult result = run_job(s, entry->job);
    // The job may have been superseded while it ran; its result must then not replace newer
    // pending content.
    if (stale(s, entry->job, entry->sequence)) continue;
    if (result.content) {
      // Declared outside the lock's scope so that the old content is destroyed after the mutex is
      // free. Content is stored before the message is sent, so it is in place when the engine
      // reads the message.
      PlayerContent replaced;
      {
        std::lock_guard lock(s.pending_mutex);
        replaced = std::exchange(s.pending_content, std::move(result.content));
      }
    }
    // Waits while 16 messages are unread; returns at once when the engine is gone.
    s.results.send(std::move(result.message));
    // If a newer submit has already moved the sequence on, busy belongs to that job and is left
    // alone.
    if (s.job_sequence.load(std::memory_order_acquire) == entry->sequence)
      s.busy.store(false, std::memory_order_release);
    s.bump();
  }
}

// The drain thread's private side of a capture: what has been gathered so far and the counter
// values it last acted on.
struct DrainState {
  vst3::CaptureTake take;
  vst3::CapturedEventList events;
  bool accumulating = false;
  std::uint64_t started = 0;
  std::uint64_t cancelled = 0;
  std::uint64_t finished = 0;
};

void arm_rings(WorkerShared& s, std::uint32_t rate, double tempo, std::uint16_t numerator,
               std::uint16_t denominator) noexcept {
  s.audio_capture.arm(rate, tempo, numerator, denominator);
  s.midi_capture.arm(rate, tempo, numerator, denominator);
}

// Ends the current take and submits it as a job. MIDI wins whenever it holds at least one note;
// otherwise the audio is used if there is any.
void finalise(WorkerShared& s, DrainState& d) {
  vst3::CapturedMidi midi;
  vst3::CapturedAudio audio;
  {
    std::lock_guard lock(s.rings_mutex);
    // A capture started meanwhile owns the rings now; its own pass handles them.
    if (s.captures_started.load(std::memory_order_acquire) != d.started ||
        s.armed.load(std::memory_order_acquire)) {
      d.accumulating = false;
      return;
    }
    midi = s.midi_capture.finish(d.events);
    audio = s.audio_capture.finish(d.take);
  }
  const bool was_accumulating = std::exchange(d.accumulating, false);
  if (was_accumulating && !midi.notes.empty()) {
    WorkerHandle::submit(s, TranscriptionJob{pcm::CancelToken{}, std::move(midi)});
  } else if (was_accumulating && !audio.samples.empty()) {
    WorkerHandle::submit(s, TranscriptionJob{pcm::CancelToken{}, std::move(audio)});
  } else {
    // stop_capture raised busy in expectation of a job. An empty take submits none, so the flag
    // has to be lowered here.
    s.busy.store(false, std::memory_order_release);
    s.bump();
  }
}

// Each pass handles a start, then a cancel, then draining, then a finish. That order lets one pass
// deal with a take that began and ended since the last one: with started and finished both going
// from 0 to 1, the rings are drained and the take is finalised at once.
void drain_loop(WorkerShared& s) {
  DrainState d;
  for (;;) {
    s.release_retired();
    if (s.shutdown.load(std::memory_order_acquire)) return;
    const std::uint64_t started = s.captures_started.load(std::memory_order_acquire);
    const std::uint64_t cancelled = s.capture_cancelled.load(std::memory_order_acquire);
    const std::uint64_t finished = s.captures_finished.load(std::memory_order_acquire);
    const bool changed = started != d.started || cancelled != d.cancelled || finished != d.finished;

    if (started != d.started) {
      d.started = started;
      CaptureRequest& rq = s.capture_request;
      // Set when start_capture_from_block could not get the rings lock. The exchange clears the
      // request so it is served once, and its acquire side makes the stored parameters visible.
      if (rq.arm_rings.exchange(false, std::memory_order_acq_rel)) {
        std::lock_guard lock(s.rings_mutex);
        arm_rings(s, rq.sample_rate.load(), rq.tempo.load(), rq.numerator.load(),
                  rq.denominator.load());
      }
      if (rq.cancel_jobs.exchange(false, std::memory_order_acq_rel)) WorkerHandle::cancel(s);
      d.take.samples.clear();
      d.events.events.clear();
      // capture_cancelled holds the number of the cancelled capture, not a tally. If started and
      // cancelled are both 3, capture 3 was dropped before this pass saw it and nothing is
      // gathered.
      d.accumulating = cancelled != started;
      s.captured_midi_events.store(0, std::memory_order_relaxed);
    } else if (cancelled != d.cancelled && cancelled == d.started && d.started != 0) {
      d.take.samples.clear();
      d.events.events.clear();
      d.accumulating = false;
    }
    d.cancelled = cancelled;
    d.take.active = d.accumulating;
    d.events.active = d.accumulating;

    if (d.accumulating) {
      std::lock_guard lock(s.rings_mutex);
      d.events.drain_from(s.midi_capture);
      d.take.drain_from(s.audio_capture);
      s.captured_midi_events.store(d.events.events.size(), std::memory_order_relaxed);
    }

    if (finished != d.finished) {
      d.finished = finished;
      finalise(s, d);
    }

    if (s.shutdown.load(std::memory_order_acquire)) return;
    // A pass that saw a counter move goes round again at once. Otherwise it sleeps, for 15 ms at
    // most while armed so that the rings keep being emptied, and the timeout also bounds the delay
    // when a notification sent without the mutex is missed.
    if (!changed) {
      std::unique_lock lock(s.drain_mutex);
      const auto wait = s.armed.load(std::memory_order_acquire) ? 15ms : 250ms;
      s.drain_wake.wait_for(lock, wait, [&] {
        return s.shutdown.load(std::memory_order_acquire) ||
               s.captures_started.load(std::memory_order_acquire) != d.started ||
               s.capture_cancelled.load(std::memory_order_acquire) != d.cancelled ||
               s.captures_finished.load(std::memory_order_acquire) != d.finished;
      });
    }
  }
}

}  // namespace

// Wraps from the largest value to 1, so no step yields 0.
std::uint64_t next_revision(std::uint64_t value) noexcept {
  return value == std::numeric_limits<std::uint64_t>::max() ? 1 : value + 1;
}

// Returns the value this call stored, so concurrent callers get different numbers. A failed
// exchange reloads old, and the loop computes the successor afresh; fetch_add would wrap to 0
// instead of 1.
std::uint64_t increment_revision(std::atomic<std::uint64_t>& counter) noexcept {
  std::uint64_t old = counter.load(std::memory_order_acquire);
  while (!counter.compare_exchange_weak(old, next_revision(old), std::memory_order_acq_rel)) {
  }
  return next_revision(old);
}

// Reports a thread that the system refuses to create as nullopt, which the constructor records in
// the running flags.
ThreadStarter default_thread_starter() {
  return [](std::string name, std::function<void()> body) -> std::optional<std::thread> {
    try {
      return std::thread([name = std::move(name), body = std::move(body)] {
        base::set_current_thread_name(name);
        body();
      });
    } catch (const std::system_error&) {
      return std::nullopt;
    }
  };
}

WorkerShared::WorkerShared(SharedCounter settings, SharedCounter generation, JobBodies b)
    : settings_revision(std::move(settings)),
      player_generation(std::move(generation)),
      bodies(std::move(b)) {}

// Taking the mutex for a moment ensures that a waiter which has just found its condition false is
// really asleep before the notification, so the wakeup is not lost.
void WorkerShared::wake_drain() noexcept {
  { std::lock_guard lock(drain_mutex); }
  drain_wake.notify_one();
}

// Swaps the whole array out under the lock and lets the contents die after it is released, so
// retire_content's try_lock meets a short hold.
void WorkerShared::release_retired() {
  std::array<PlayerContent, 16> released;
  {
    std::lock_guard lock(retired_mutex);
    released.swap(retired_content);
  }
}

WorkerHandle::WorkerHandle(std::string_view base_name, SharedCounter settings,
                           SharedCounter generation, JobBodies bodies,
                           const ThreadStarter& starter) {
  auto [sender, receiver] = base::make_bounded_channel<EngineMessage>(kResultCapacity);
  receiver_ = std::move(receiver);
  shared_ = std::make_shared<WorkerShared>(std::move(settings), std::move(generation),
                                           std::move(bodies));
  // The sender must be in place before the threads start, because job_loop uses it without a lock.
  // Each thread holds its own shared_ptr to the state.
  shared_->results = std::move(sender);
  std::shared_ptr<WorkerShared> s = shared_;
  drain_thread_ = starter(std::string(base_name) + "-drain", [s] { drain_loop(*s); });
  shared_->drain_thread_running.store(drain_thread_.has_value(), std::memory_order_release);
  job_thread_ = starter(std::string(base_name), [s] { job_loop(*s); });
  shared_->job_thread_running.store(job_thread_.has_value(), std::memory_order_release);
}

// Shuts down in a fixed order: raise the flag, stop the capture and the running job, drop the
// receiver, wake both threads, then join. The flag is set under job_mutex so that job_loop cannot
// miss it between its check and its wait.
WorkerHandle::~WorkerHandle() {
  WorkerShared& s = *shared_;
  {
    std::lock_guard a(s.job_mutex);
    s.shutdown.store(true, std::memory_order_release);
  }
  s.audio_capture.disarm();
  s.midi_capture.disarm();
  s.armed.store(false, std::memory_order_release);
  cancel(s);
  // A job thread waiting on a full channel returns once the receiver is gone.
  receiver_.reset();
  s.wake_drain();
  s.job_wake.notify_all();
  if (drain_thread_ && drain_thread_->joinable()) drain_thread_->join();
  if (job_thread_ && job_thread_->joinable()) job_thread_->join();
}

// Replaces whatever is queued or running with this job. Without a job thread nothing would ever
// read the slot, so the failure is flagged for drain_messages instead.
void WorkerHandle::submit(WorkerShared& s, TranscriptionJob job) {
  if (!s.job_thread_running.load(std::memory_order_acquire)) {
    s.start_failure_pending.store(true, std::memory_order_release);
    s.bump();
    return;
  }
  pcm::CancelToken token;
  {
    std::lock_guard lock(s.token_mutex);
    s.current_token.cancel();
    // The same token goes here and into the job, which is how a later submit or cancel reaches a
    // job that is already running.
    s.current_token = token;
  }
  // Holds the displaced job until the function returns, so its samples are not freed under
  // job_mutex.
  std::optional<WorkerShared::SlotEntry> replaced;
  {
    std::lock_guard lock(s.job_mutex);
    if (s.job_slot) {
      s.job_slot->job.token.cancel();
      replaced = std::move(s.job_slot);
      s.job_slot.reset();
    }
  }
  // fetch_add returns the old value, hence the + 1: this is the number stale() compares with. It
  // moves before the slot is filled, so the running job is outdated by the time its successor can
  // be taken.
  const std::uint64_t sequence = s.job_sequence.fetch_add(1, std::memory_order_acq_rel) + 1;
  // Reset before busy goes up, because build_snapshot reads the progress once it sees busy.
  s.progress.reset();
  s.busy.store(true, std::memory_order_release);
  job.token = token;
  {
    std::lock_guard lock(s.job_mutex);
    s.job_slot = WorkerShared::SlotEntry{std::move(job), sequence};
  }
  s.bump();
  s.job_wake.notify_one();
}

// Drops the queued job and outdates the running one. Moving the sequence discards the result even
// if the job's body runs to its end despite the cancelled token.
void WorkerHandle::cancel(WorkerShared& s) {
  {
    std::lock_guard lock(s.token_mutex);
    s.current_token.cancel();
    s.current_token = pcm::CancelToken{};
  }
  std::optional<WorkerShared::SlotEntry> replaced;
  {
    std::lock_guard lock(s.job_mutex);
    if (s.job_slot) {
      s.job_slot->job.token.cancel();
      replaced = std::move(s.job_slot);
      s.job_slot.reset();
    }
  }
  s.job_sequence.fetch_add(1, std::memory_order_acq_rel);
  s.busy.store(false, std::memory_order_release);
  s.bump();
}

// Starts a capture from a thread that may block. The rings are armed before the counter moves, so
// the drain thread finds them ready when it notices the new capture.
void WorkerHandle::start_capture(std::uint32_t sample_rate, double tempo, std::uint16_t numerator,
                                 std::uint16_t denominator) {
  WorkerShared& s = *shared_;
  cancel(s);
  {
    std::lock_guard lock(s.rings_mutex);
    arm_rings(s, sample_rate, tempo, numerator, denominator);
  }
  s.armed.store(true, std::memory_order_release);
  s.captures_started.fetch_add(1, std::memory_order_acq_rel);
  s.bump();
  s.wake_drain();
}

// Starts a capture without waiting for a mutex. If the rings are locked, the parameters are left
// for drain_loop to apply; cancelling jobs is left to it in either case, since cancel locks
// mutexes and frees memory. Does nothing while a capture is armed.
void WorkerHandle::start_capture_from_block(std::uint32_t sample_rate, double tempo,
                                            std::uint16_t numerator,
                                            std::uint16_t denominator) noexcept {
  WorkerShared& s = *shared_;
  if (s.armed.load(std::memory_order_acquire)) return;
  if (s.rings_mutex.try_lock()) {
    arm_rings(s, sample_rate, tempo, numerator, denominator);
    s.rings_mutex.unlock();
  } else {
    CaptureRequest& rq = s.capture_request;
    rq.sample_rate.store(sample_rate);
    rq.tempo.store(tempo);
    rq.numerator.store(numerator);
    rq.denominator.store(denominator);
    // Stored last with release order, so whoever sees the flag also sees the four parameters.
    rq.arm_rings.store(true, std::memory_order_release);
  }
  s.capture_request.cancel_jobs.store(true, std::memory_order_release);
  s.armed.store(true, std::memory_order_release);
  s.captures_started.fetch_add(1, std::memory_order_acq_rel);
  s.bump();
  s.drain_wake.notify_one();
}

// Ends the take; the exchange makes a second call do nothing.
void WorkerHandle::stop_capture() noexcept {
  WorkerShared& s = *shared_;
  if (!s.armed.exchange(false, std::memory_order_acq_rel)) return;
  s.audio_capture.disarm();
  s.midi_capture.disarm();
  const bool drain = s.drain_thread_running.load(std::memory_order_acquire);
  const bool jobs = s.job_thread_running.load(std::memory_order_acquire);
  if (drain && jobs) {
    // busy must go up before the counter moves. In the other order the drain thread could finalise
    // an empty take and clear busy first, and the flag would then stay set.
    s.busy.store(true, std::memory_order_release);
    s.captures_finished.fetch_add(1, std::memory_order_acq_rel);
  } else {
    // Nothing could finish the take: say so once instead of waiting forever.
    s.start_failure_pending.store(true, std::memory_order_release);
  }
  s.bump();
  s.drain_wake.notify_one();
}

void WorkerHandle::cancel_capture() noexcept {
  WorkerShared& s = *shared_;
  if (!s.armed.exchange(false, std::memory_order_acq_rel)) return;
  s.audio_capture.disarm();
  s.midi_capture.disarm();
  // Records which capture was cancelled: with five started so far this stores 5, whatever happened
  // to the earlier four.
  s.capture_cancelled.store(s.captures_started.load(std::memory_order_acquire),
                            std::memory_order_release);
  s.bump();
  s.drain_wake.notify_one();
}

// Null means that nothing is pending or that the lock was taken. In the second case the content
// stays put for a later call.
PlayerContent WorkerHandle::take_pending_content() noexcept {
  WorkerShared& s = *shared_;
  if (!s.pending_mutex.try_lock()) return nullptr;
  PlayerContent content = std::move(s.pending_content);
  s.pending_content = nullptr;
  s.pending_mutex.unlock();
  return content;
}

// Parks content for release_retired to destroy on another call path. On false, with the lock taken
// or all slots full, the caller still owns the content and has to keep it.
bool WorkerHandle::retire_content(PlayerContent& content) noexcept {
  WorkerShared& s = *shared_;
  if (!s.retired_mutex.try_lock()) return false;
  bool stored = false;
  for (PlayerContent& slot : s.retired_content) {
    if (!slot) {
      slot = std::move(content);
      stored = true;
      break;
    }
  }
  s.retired_mutex.unlock();
  return stored;
}

void WorkerHandle::discard_pending_content() {
  // Declared before the lock, so it is destroyed after it and the content is freed with the mutex
  // released.
  PlayerContent dropped;
  std::lock_guard lock(shared_->pending_mutex);
  dropped = std::move(shared_->pending_content);
  shared_->pending_content = nullptr;
}

// Collects the waiting messages in order without blocking. A start failure is added last, and the
// exchange reports it once per time it was flagged.
std::vector<EngineMessage> WorkerHandle::drain_messages() {
  shared_->release_retired();
  std::vector<EngineMessage> out;
  while (auto m = receiver_.try_recv()) out.push_back(std::move(*m));
  if (shared_->start_failure_pending.exchange(false, std::memory_order_acq_rel)) {
    // The text is assigned into the message in place: built as a temporary, GCC 12
    // misreads the inlined copy of its characters as running past the message.
    auto& notice = std::get<NoticeMessage>(out.emplace_back(std::in_place_type<NoticeMessage>));
    notice.text.assign(kWorkerStartFailure);
  }
  return out;
}

}  // namespace brisquel
