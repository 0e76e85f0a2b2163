/*
 * Runs transcription and import jobs and collects live captures on two background threads that
 * share one WorkerState. The drain thread moves captured data out of the rings and, after a stop,
 * submits the finished take as a job. The job thread runs the queued job through the matching
 * step, sends the outcome over a bounded channel and then publishes the preview score. Callers
 * steer both threads through atomics, counters and tokens, followed by a wake-up. There is one
 * queue slot, so a new job replaces a waiting one, and a job that is no longer current is dropped
 * before its result is sent.
 */
#include "grumbolt/service/plugin/engine_worker.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <utility>

#include "base/thread_name.h"
#include "grumbolt/domain/note/note_edits.h"
#include "grumbolt/service/export/bass_midi.h"

namespace grumbolt {

namespace {

using namespace std::chrono_literals;

constexpr auto kJobWait = 250ms;
// Shorter than the idle wait because the rings fill while capture is armed and must be emptied
// often.
constexpr auto kArmedWait = 15ms;
constexpr auto kIdleWait = 250ms;
// How often a job thread facing a full outcome channel looks again.
constexpr auto kSendRetry = 10ms;

}  // namespace

BassJobSteps installed_job_steps() {
  BassJobSteps steps;
  steps.captured_audio = [](const vst3::CapturedAudio& take, Tuning tuning,
                            const pcm::CancelToken& cancel, vst3::JobProgress& progress) {
    return transcribe_captured_audio(take, tuning, cancel, progress);
  };
  steps.captured_midi = [](const vst3::CapturedMidi& take, Tuning tuning) {
    return convert_captured_midi(take, tuning);
  };
  steps.audio_file = [](const std::filesystem::path& path, Tuning tuning, double tempo,
                        const pcm::CancelToken& cancel, vst3::JobProgress& progress) {
    return transcribe_audio_file(path, tuning, tempo, cancel, progress);
  };
  steps.midi_file = [](const std::filesystem::path& path, Tuning tuning) -> StepOutcome {
    auto imported = import_bass_midi(path, tuning);
    if (!imported) return std::unexpected(std::move(imported.error()));
    return BassStepResult{std::move(imported->title), std::move(imported->notes), imported->tempo};
  };
  return steps;
}

// Each thread holds a shared_ptr to this state. Fields without an atomic or a named lock, such as
// steps and outcomes, are set before the threads start.
struct WorkerState {
  explicit WorkerState(WorkerCells c) : cells(std::move(c)), progress(*cells.changes) {}

  WorkerCells cells;
  std::atomic<bool> stop{false};
  std::atomic<bool> busy{false};
  std::atomic<bool> capture_armed{false};
  // Counters, not flags: the drain thread compares them with the last value it saw, so a change
  // made while it was busy still shows on its next pass.
  std::atomic<std::uint64_t> arm_counter{0};
  std::atomic<std::uint64_t> stop_counter{0};
  // Holds the arm_counter value of the take that was thrown away; 0 means none.
  std::atomic<std::uint64_t> discarded_arm{0};
  // Goes up with each submit and cancel_job, so a job whose number differs is out of date.
  std::atomic<std::uint64_t> generation{0};

  std::mutex token_mutex;
  pcm::CancelToken token;  // guarded by token_mutex

  struct Queued {
    BassJob job;
    pcm::CancelToken token;
    std::uint64_t generation = 0;
  };
  std::mutex job_mutex;
  std::optional<Queued> queued;  // guarded by job_mutex
  std::condition_variable job_wake;

  std::mutex drain_mutex;
  std::condition_variable drain_wake;

  // The consumer side of both rings (arm, disarm, drain, finish) runs under
  // this lock, so the ui thread and the supervisor never consume at once.
  std::mutex rings_mutex;
  vst3::AudioCapture audio;
  vst3::MidiCapture midi;
  vst3::JobProgress progress;
  vst3::PreviewHandOff scores;
  base::Sender<JobOutcome> outcomes;
  BassJobSteps steps;

  void changed() noexcept { cells.changes->fetch_add(1, std::memory_order_acq_rel); }
  // The drain thread compares the counters and starts waiting under this mutex. Taking it once
  // means the notification cannot fall between those two steps and be missed.
  void wake_drain() {
    { std::lock_guard lock(drain_mutex); }
    drain_wake.notify_all();
  }
  // A fresh token in the slot; the old one fires.
  pcm::CancelToken renew_token() {
    pcm::CancelToken fresh;
    pcm::CancelToken old;
    {
      std::lock_guard lock(token_mutex);
      old = std::exchange(token, fresh);
    }
    // Cancelled after the lock is released, so token_mutex is held only for the swap.
    old.cancel();
    return fresh;
  }
  void disarm_rings() {
    std::lock_guard rings(rings_mutex);
    audio.disarm();
    midi.disarm();
  }
  void drop_queued() {
    // Declared before the lock so that it is destroyed after the lock is released; a job may own a
    // long take, and freeing it should not hold up job_mutex.
    std::optional<Queued> dropped;
    std::lock_guard lock(job_mutex);
    dropped = std::exchange(queued, std::nullopt);
  }
  bool current(const Queued& q) const noexcept {
    return !q.token.is_cancelled() && q.generation == generation.load(std::memory_order_acquire);
  }

  void submit(BassJob job);
  void run_jobs();
  void run_one(Queued q);
  void supervise();
};

// Cancels the job before it, then takes a new generation. fetch_add returns the old value, hence
// the + 1: from 5, both the counter and this job get 6. The job is queued last, when its token,
// number and progress are ready.
void WorkerState::submit(BassJob job) {
  pcm::CancelToken fresh = renew_token();
  const std::uint64_t gen = generation.fetch_add(1, std::memory_order_acq_rel) + 1;
  progress.reset();
  busy.store(true, std::memory_order_release);
  {
    std::optional<Queued> dropped;
    std::lock_guard lock(job_mutex);
    dropped = std::exchange(queued, Queued{std::move(job), std::move(fresh), gen});
  }
  changed();
  job_wake.notify_all();
}

void WorkerState::run_jobs() {
  for (;;) {
    std::optional<Queued> q;
    {
      std::unique_lock lock(job_mutex);
      while (!queued && !stop.load(std::memory_order_acquire)) job_wake.wait_for(lock, kJobWait);
      // Checked before the queue, so a job still waiting at shutdown is not started.
      if (stop.load(std::memory_order_acquire)) return;
      q = std::exchange(queued, std::nullopt);
    }
    // busy is left alone here, because it now belongs to whoever made this job out of date:
    // cancel_job cleared it, or a newer submit set it again.
    if (!current(*q)) continue;
    scores.free_retired();
    run_one(std::move(*q));
  }
}

void WorkerState::run_one(Queued q) {
  // Tuning and tempo are read when the job starts, not when it was submitted, so edits made while
  // it waited count. An unknown tuning byte becomes Standard4.
  const auto tuning =
      Tuning::from_byte(cells.tuning->load(std::memory_order_acquire)).value_or(Tuning::Standard4);
  const double editor_tempo = session_tempo(cells.tempo->load(std::memory_order_acquire));

  StepOutcome step = std::unexpected(std::string());
  std::string status;
  double origin = 0.0;
  std::visit(
      [&](auto& kind) {
        using K = std::decay_t<decltype(kind)>;
        if constexpr (std::is_same_v<K, BassJob::CapturedAudio>) {
          step = steps.captured_audio(kind.take, tuning, q.token, progress);
          if (step) {
            step->title = "Captured Bass Take";
            status =
                "Transcribed " + std::to_string(step->notes.size()) + " bass notes (no separation)";
          }
          // A negative or NaN origin fails the comparison and becomes 0.
          origin = kind.take.origin > 0.0 ? kind.take.origin : 0.0;
        } else if constexpr (std::is_same_v<K, BassJob::CapturedMidi>) {
          progress.set_stage(3);
          step = steps.captured_midi(kind.take, tuning);
          if (step) {
            step->title = "Captured MIDI Bass";
            status = "Captured " + std::to_string(step->notes.size()) + " MIDI bass notes";
          }
          origin = kind.take.origin > 0.0 ? kind.take.origin : 0.0;
        } else if constexpr (std::is_same_v<K, BassJob::AudioFile>) {
          step = steps.audio_file(kind.path, tuning, editor_tempo, q.token, progress);
        } else if constexpr (std::is_same_v<K, BassJob::FullTrack>) {
          // A full track may bring its own tempo, which wins over the editor's.
          const double tempo = kind.tempo ? session_tempo(*kind.tempo) : editor_tempo;
          step = steps.audio_file(kind.path, tuning, tempo, q.token, progress);
        } else {
          progress.set_stage(1);
          step = steps.midi_file(kind.path, tuning);
        }
      },
      q.job.kind);
  // Captures have set their own status above, so an empty one means a file: a step titled Demo
  // with 12 notes reads "Imported Demo (12 notes)".
  if (step && status.empty()) {
    status = "Imported " + step->title + " (" + std::to_string(step->notes.size()) + " notes)";
  }

  JobOutcome outcome;
  SharedScore score;
  if (step) {
    progress.set_stage_and_fraction(4, 0.96f);
    sort_notes(step->notes);
    const std::uint64_t score_gen =
        cells.score_generation->fetch_add(1, std::memory_order_acq_rel) + 1;
    const float tempo = session_tempo(step->tempo);
    // Built while the step still owns its notes; the next statement moves them into the outcome.
    // Sorting came first, so score and outcome share one order.
    score = std::make_shared<const PreviewScore>(
        build_preview_score(step->notes, tempo, score_gen, origin));
    outcome = JobSuccess{std::move(step->title), std::move(step->notes), std::move(status), origin,
                         tempo};
  } else {
    outcome = JobFailure{std::move(step.error())};
  }

  // A full channel waits only while the job is still wanted: the processor may
  // not drain for a long time (no editor open), and shutdown must not hang.
  for (;;) {
    // Leaves without clearing busy, for the same reason as in run_jobs. The check is repeated on
    // each retry, so a cancel or shutdown ends the wait within about one kSendRetry.
    if (stop.load(std::memory_order_acquire) || !current(q)) return;
    auto sent = outcomes.try_send(outcome);
    if (sent) break;
    if (sent.error() == base::TrySendError::Closed) return;
    std::this_thread::sleep_for(kSendRetry);
  }
  // Published only once the outcome is in the channel, so a job whose result was dropped does not
  // replace the score being played.
  if (score) scores.publish(std::move(score));
  busy.store(false, std::memory_order_release);
  changed();
}

// Each pass handles a new arm, then a discard, then drains, then a stop. An arm and a stop that
// both came during one wait are therefore taken in order: the take is opened and drained before it
// is finished.
void WorkerState::supervise() {
  std::uint64_t last_arm = 0;
  std::uint64_t last_stop = 0;
  std::uint64_t last_discard = 0;
  vst3::CaptureTake audio_take;
  vst3::CapturedEventList midi_take;
  for (;;) {
    scores.free_retired();
    if (stop.load(std::memory_order_acquire)) return;
    const std::uint64_t arm = arm_counter.load(std::memory_order_acquire);
    const std::uint64_t discard = discarded_arm.load(std::memory_order_acquire);
    if (arm != last_arm) {
      audio_take.samples.clear();
      midi_take.events.clear();
      // The take may have been discarded before this thread noticed it: with arm and discard both
      // at 3, it starts inactive and nothing is drained.
      const bool live = discard != arm;
      audio_take.active = live;
      midi_take.active = live;
      last_arm = arm;
      last_discard = discard;
    } else if (discard != last_discard) {
      // A discard counts only if it names the take in hand.
      if (discard == last_arm && last_arm != 0) {
        audio_take.samples.clear();
        midi_take.events.clear();
        audio_take.active = false;
        midi_take.active = false;
      }
      last_discard = discard;
    }
    {
      std::lock_guard rings(rings_mutex);
      if (audio_take.active) audio_take.drain_from(audio);
      if (midi_take.active) midi_take.drain_from(midi);
    }

    const std::uint64_t stops = stop_counter.load(std::memory_order_acquire);
    if (stops != last_stop) {
      last_stop = stops;
      // Read before finish is called, so the decision below rests on the state the takes had when
      // the stop was seen.
      const bool had_take = audio_take.active || midi_take.active;
      vst3::CapturedAudio audio_result;
      vst3::CapturedMidi midi_result;
      {
        std::lock_guard rings(rings_mutex);
        audio_result = audio.finish(audio_take);
        midi_result = midi.finish(midi_take);
      }
      // Audio wins when both were captured; the MIDI is used only if no samples arrived. With
      // neither, no job follows, so the busy flag set by stop_capture has to be cleared here.
      if (had_take && !audio_result.samples.empty()) {
        submit(BassJob{BassJob::CapturedAudio{std::move(audio_result)}});
      } else if (had_take && !midi_result.notes.empty()) {
        submit(BassJob{BassJob::CapturedMidi{std::move(midi_result)}});
      } else {
        busy.store(false, std::memory_order_release);
        changed();
      }
    }

    if (stop.load(std::memory_order_acquire)) return;
    std::unique_lock lock(drain_mutex);
    const auto unchanged = [&] {
      return arm_counter.load(std::memory_order_acquire) == last_arm &&
             stop_counter.load(std::memory_order_acquire) == last_stop &&
             discarded_arm.load(std::memory_order_acquire) == last_discard &&
             !stop.load(std::memory_order_acquire);
    };
    // Compared again under drain_mutex, because a caller may have changed something since the top
    // of the pass; in that case the loop goes round without waiting.
    if (unchanged()) {
      drain_wake.wait_for(lock,
                          capture_armed.load(std::memory_order_acquire) ? kArmedWait : kIdleWait);
    }
  }
}

std::string EngineWorker::drain_thread_name(std::string_view thread_name) {
  return std::string(thread_name) + "-drain";
}

EngineWorker::EngineWorker(std::string_view thread_name, WorkerCells cells, BassJobSteps steps)
    : state_(std::make_shared<WorkerState>(std::move(cells))) {
  // Both ends of the channel and the steps must be in place before the threads below start, as
  // they read them without a lock.
  auto [tx, rx] = base::make_bounded_channel<JobOutcome>(kOutcomeCapacity);
  state_->outcomes = std::move(tx);
  outcomes_ = std::move(rx);
  state_->steps = std::move(steps);
  auto state = state_;
  drain_thread_ = std::thread([state, name = drain_thread_name(thread_name)] {
    base::set_current_thread_name(name);
    state->supervise();
  });
  job_thread_ = std::thread([state, name = std::string(thread_name)] {
    base::set_current_thread_name(name);
    state->run_jobs();
  });
}

EngineWorker::~EngineWorker() {
  shutdown();
}

void EngineWorker::submit(BassJob job) {
  state_->submit(std::move(job));
}

// The running step may take a while to notice its token, but busy drops at once. If it still
// finishes, the changed generation keeps its result from being sent.
void EngineWorker::cancel_job() {
  {
    std::lock_guard lock(state_->token_mutex);
    state_->token.cancel();
  }
  state_->generation.fetch_add(1, std::memory_order_acq_rel);
  state_->busy.store(false, std::memory_order_release);
  state_->changed();
}

void EngineWorker::arm_capture(std::uint32_t sample_rate, double tempo, std::uint16_t numerator,
                               std::uint16_t denominator) {
  // A new capture gives up the running job and the queued one, which is why busy can be cleared.
  state_->renew_token();
  state_->drop_queued();
  state_->busy.store(false, std::memory_order_release);
  {
    std::lock_guard rings(state_->rings_mutex);
    state_->audio.arm(sample_rate, tempo, numerator, denominator);
    state_->midi.arm(sample_rate, tempo, numerator, denominator);
  }
  // Set after the rings are armed, since the audio thread starts writing as soon as it sees this
  // flag. The counter follows, telling the drain thread to open a new take.
  state_->capture_armed.store(true, std::memory_order_release);
  state_->arm_counter.fetch_add(1, std::memory_order_acq_rel);
  state_->changed();
  state_->wake_drain();
}

void EngineWorker::stop_capture() {
  // The exchange lets one caller through, so a second stop, or a stop after a discard, does
  // nothing.
  if (!state_->capture_armed.exchange(false, std::memory_order_acq_rel)) return;
  state_->disarm_rings();
  // Must come before the counter: the drain thread clears busy when the take is empty, and setting
  // it afterwards could leave it on with no job to clear it.
  state_->busy.store(true, std::memory_order_release);
  state_->stop_counter.fetch_add(1, std::memory_order_acq_rel);
  state_->changed();
  state_->wake_drain();
}

void EngineWorker::discard_capture() {
  if (!state_->capture_armed.exchange(false, std::memory_order_acq_rel)) return;
  state_->disarm_rings();
  // Stores the number of the current arm instead of counting up, so the drain thread can tell
  // which take is meant even if another arm follows at once.
  state_->discarded_arm.store(state_->arm_counter.load(std::memory_order_acquire),
                              std::memory_order_release);
  state_->changed();
  state_->wake_drain();
}

void EngineWorker::drain_outcomes(std::vector<JobOutcome>& into) {
  state_->scores.free_retired();
  while (auto outcome = outcomes_.try_recv()) into.push_back(std::move(*outcome));
}

// stop is set before the wake-ups so that both threads see it when they look. Cancelling the token
// asks a running step to end early; the join still waits until it returns. A repeated call, such
// as the destructor's after an explicit shutdown, returns at the top.
void EngineWorker::shutdown() {
  if (stopped_) return;
  stopped_ = true;
  state_->stop.store(true, std::memory_order_release);
  state_->capture_armed.store(false, std::memory_order_release);
  state_->disarm_rings();
  {
    std::lock_guard lock(state_->token_mutex);
    state_->token.cancel();
  }
  state_->wake_drain();
  { std::lock_guard lock(state_->job_mutex); }
  state_->job_wake.notify_all();
  if (drain_thread_.joinable()) drain_thread_.join();
  if (job_thread_.joinable()) job_thread_.join();
}

bool EngineWorker::is_busy() const noexcept {
  return state_->busy.load(std::memory_order_acquire);
}
bool EngineWorker::capture_armed() const noexcept {
  return state_->capture_armed.load(std::memory_order_acquire);
}
std::uint64_t EngineWorker::job_generation() const noexcept {
  return state_->generation.load(std::memory_order_acquire);
}
// The audio thread writes through this reference without taking rings_mutex, which covers the
// consumer side only.
vst3::AudioCapture& EngineWorker::audio_capture() noexcept {
  return state_->audio;
}
vst3::MidiCapture& EngineWorker::midi_capture() noexcept {
  return state_->midi;
}
vst3::JobProgressSnapshot EngineWorker::progress() const noexcept {
  return state_->progress.snapshot();
}
// The job thread publishes here, process_block takes the new score and retires the old one, and
// free_retired is called from the worker threads and drain_outcomes.
vst3::PreviewHandOff& EngineWorker::scores() noexcept {
  return state_->scores;
}

}  // namespace grumbolt
