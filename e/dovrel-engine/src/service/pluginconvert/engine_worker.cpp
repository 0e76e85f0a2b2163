/*
 * Turns finished takes and files into projects away from the caller's thread. A drain thread
 * empties the capture buffers and, when a take ends, builds a job from it; a jobs thread converts
 * the job and hands back a preview and a result. Jobs pass through a single slot, so a newer job
 * replaces a waiting one, and a cancel token plus a rising sequence number make an outdated job
 * drop its result. Takes are signalled to the drain thread by counters for started, dropped and
 * finished takes. Callers collect the results with drain_results.
 */
#include "dovrel/service/engine_worker.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>
#include <system_error>

#include "base/tempo_range.h"
#include "base/thread_name.h"
#include "dovrel/service/midi_file.h"

namespace dovrel {
namespace {

using namespace std::chrono_literals;

// While a take runs the drain thread returns every 15 ms to empty the capture buffers. The idle
// wait is only a fallback, since wake_drain and job_wake end it early.
constexpr auto kCapturingWait = 15ms;
constexpr auto kIdleWait = 250ms;
constexpr auto kFullChannelWait = 10ms;

}  // namespace

// The converters are held as function objects, so run_one calls them without knowing which ones it
// got. The two MIDI entries take no cancel token: a cancelled MIDI job runs to its end and its
// result is dropped afterwards.
WorkerConversions installed_worker_conversions() {
  WorkerConversions c;
  c.captured_audio = [](const AudioTake& take, std::uint8_t split, float sensitivity,
                        const pcm::CancelToken& cancel, vst3::JobProgress& progress) {
    return project_from_captured_audio(take, split, sensitivity, cancel, progress);
  };
  c.captured_midi = [](const MidiTake& take, std::uint8_t split) {
    return project_from_captured_midi(take, split, std::string(kCapturedMidiTitle));
  };
  c.audio_file = [](const std::filesystem::path& path, std::uint8_t split, float sensitivity,
                    std::optional<float> tempo, const pcm::CancelToken& cancel,
                    vst3::JobProgress& progress) {
    return project_from_audio_file(path, split, sensitivity, tempo, cancel, progress);
  };
  c.midi_file = [](const std::filesystem::path& path) { return import_midi_file(path); };
  return c;
}

EngineWorker::EngineWorker(std::atomic<std::uint64_t>& changes, Shared shared,
                           WorkerConversions conversions)
    : state_(std::make_shared<WorkerShared>(changes)),
      values_(shared),
      conversions_(std::move(conversions)) {
  auto [tx, rx] = base::make_bounded_channel<WorkerResult>(kWorkerResultCapacity);
  results_tx_ = std::move(tx);
  results_rx_ = std::move(rx);
}

// Starts the threads only once the object is on the heap, because both bodies keep the raw
// pointer. The destructor joins them, so the pointer outlives their use. An empty starter falls
// back to std::thread.
std::unique_ptr<EngineWorker> EngineWorker::spawn(std::atomic<std::uint64_t>& changes,
                                                  Shared shared, WorkerConversions conversions,
                                                  ThreadStarter start) {
  std::unique_ptr<EngineWorker> w(new EngineWorker(changes, shared, std::move(conversions)));
  if (!start) start = [](std::function<void()> body) { return std::thread(std::move(body)); };
  EngineWorker* self = w.get();
  try {
    self->drain_thread_ = start([self] {
      base::set_current_thread_name(kDrainThreadName);
      self->drain_capture();
    });
  } catch (const std::system_error&) {
    // Lives on without capture draining; finished takes then never become jobs.
  }
  try {
    self->jobs_thread_ = start([self] {
      base::set_current_thread_name(kWorkerThreadName);
      self->run_jobs();
    });
    // Reached only if the thread started. Without it submit answers each job with a notice instead
    // of leaving it in the slot.
    self->jobs_running_ = true;
  } catch (const std::system_error&) {
  }
  return w;
}

// The order matters: the shutdown flag is raised first, then the work is cancelled and both
// threads are woken, and only then are they joined. Joining earlier would wait for a running
// conversion that nobody had told to stop.
EngineWorker::~EngineWorker() {
  state_->shutdown.store(true, std::memory_order_release);
  state_->audio_capture.disarm();
  state_->midi_capture.disarm();
  new_generation();
  { std::lock_guard lock(state_->job_mutex); }
  // Taking and releasing job_mutex just before this means a thread that had already tested the
  // flag is by now waiting, so the notification reaches it.
  state_->job_wake.notify_all();
  wake_drain();
  if (jobs_thread_.joinable()) jobs_thread_.join();
  if (drain_thread_.joinable()) drain_thread_.join();
}

// Makes all earlier work outdated. The running job carries a copy of the old token, which is
// cancelled after a fresh one is in place; a job still in the slot is taken out and cancelled too.
// The two mutexes are taken one after the other, never together, so no lock order has to be kept.
void EngineWorker::new_generation() {
  pcm::CancelToken previous;
  {
    std::lock_guard lock(state_->token_mutex);
    previous = std::exchange(state_->current_token, pcm::CancelToken());
  }
  previous.cancel();
  std::optional<WorkerJob> waiting;
  {
    std::lock_guard lock(state_->job_mutex);
    waiting = std::exchange(state_->job, std::nullopt);
  }
  if (waiting) waiting->token.cancel();
}

// May run on the caller's thread or on the drain thread. new_generation has to come before the
// token is read, or the new job would carry the token being cancelled. With the counter at 4 the
// job gets 5; a later cancel makes it 6, and job 5 no longer matches.
void EngineWorker::submit(WorkerJob job) {
  new_generation();
  job.sequence = state_->job_sequence.fetch_add(1, std::memory_order_acq_rel) + 1;
  {
    std::lock_guard lock(state_->token_mutex);
    job.token = state_->current_token;
  }
  state_->progress.reset();
  if (!jobs_running_) {
    // Without its thread the job would wait forever with nothing shown.
    state_->busy.store(false, std::memory_order_release);
    results_tx_.try_send(WorkerResult{WorkerResult::Notice{std::string(kWorkerUnavailableText)}});
    state_->changed();
    return;
  }
  // Set before the job enters the slot. Set afterwards, a quick job could finish and clear the
  // flag first, and it would then stay on with nothing running.
  state_->busy.store(true, std::memory_order_release);
  {
    std::lock_guard lock(state_->job_mutex);
    state_->job = std::move(job);
  }
  state_->changed();
  state_->job_wake.notify_one();
}

// Raising the sequence without a new job leaves no job that matches it, so a conversion still
// running cannot deliver or touch the busy flag.
void EngineWorker::cancel() {
  new_generation();
  state_->job_sequence.fetch_add(1, std::memory_order_acq_rel);
  state_->busy.store(false, std::memory_order_release);
  state_->changed();
}

// Out-of-range values are pulled in, not refused: a rate of 0 becomes 8000 and a numerator of 32
// becomes 16. Both buffers are armed before capturing is set, since process_block starts writing
// as soon as it sees that flag.
void EngineWorker::start_take(std::uint32_t sample_rate, double tempo, std::uint16_t numerator,
                              std::uint16_t denominator) {
  new_generation();
  state_->busy.store(false, std::memory_order_release);
  const std::uint32_t rate = std::clamp<std::uint32_t>(sample_rate, 8000, 384000);
  const double bpm = base::kScoreTempoRange.clamp_or_default(tempo);
  const auto beats = std::clamp<std::uint16_t>(numerator, 1, 16);
  state_->audio_capture.arm(rate, bpm, beats, denominator);
  state_->midi_capture.arm(rate, bpm, beats, denominator);
  state_->capturing.store(true, std::memory_order_release);
  state_->take_started.fetch_add(1, std::memory_order_acq_rel);
  state_->changed();
  wake_drain();
}

// The exchange lets just one of abort_take and finish_take end a take; without a running take both
// do nothing. Setting take_dropped equal to take_started marks the latest take as discarded: after
// take 3 is aborted both are 3, and take 4 makes them differ again.
void EngineWorker::abort_take() {
  if (!state_->capturing.exchange(false, std::memory_order_acq_rel)) return;
  state_->audio_capture.disarm();
  state_->midi_capture.disarm();
  state_->take_dropped.store(state_->take_started.load(std::memory_order_acquire),
                             std::memory_order_release);
  state_->changed();
  wake_drain();
}

void EngineWorker::finish_take() {
  if (!state_->capturing.exchange(false, std::memory_order_acq_rel)) return;
  state_->audio_capture.disarm();
  state_->midi_capture.disarm();
  // Busy covers the gap until the drain thread has submitted the job. It is set before the counter
  // is raised, because the drain thread clears it again for an empty take.
  state_->busy.store(true, std::memory_order_release);
  state_->take_finished.fetch_add(1, std::memory_order_acq_rel);
  state_->changed();
  wake_drain();
}

std::vector<WorkerResult> EngineWorker::drain_results() {
  state_->preview.free_retired();
  std::vector<WorkerResult> out;
  while (auto r = results_rx_.try_recv()) out.push_back(std::move(*r));
  return out;
}

void EngineWorker::wake_drain() {
  {
    std::lock_guard lock(state_->drain_mutex);
    // Raised under the mutex, so the change cannot fall between the drain thread's test of the
    // signal and its going to sleep.
    state_->drain_signal.fetch_add(1, std::memory_order_acq_rel);
  }
  state_->drain_wake.notify_all();
}

bool EngineWorker::send(WorkerResult result) {
  // Waits while 16 results are queued, but never past shutdown: a destroyed
  // instance must be able to join this thread.
  while (true) {
    auto sent = results_tx_.try_send(result);
    if (sent) return true;
    if (sent.error() != base::TrySendError::Full) return false;
    if (state_->shutdown.load(std::memory_order_acquire)) return false;
    std::unique_lock lock(state_->job_mutex);
    // Waiting on job_wake lets shutdown cut the pause short. A submit notification that lands here
    // is not lost, as run_jobs looks at the slot before it waits.
    state_->job_wake.wait_for(lock, kFullChannelWait,
                              [&] { return state_->shutdown.load(std::memory_order_acquire); });
  }
}

void EngineWorker::run_jobs() {
  WorkerShared& s = *state_;
  while (true) {
    std::optional<WorkerJob> job;
    {
      std::unique_lock lock(s.job_mutex);
      while (!s.job && !s.shutdown.load(std::memory_order_acquire)) {
        s.job_wake.wait_for(lock, kIdleWait);
      }
      if (s.shutdown.load(std::memory_order_acquire)) return;
      // The job leaves the slot under the lock but runs without it, so submit can place the next
      // one during a long conversion.
      job = std::exchange(s.job, std::nullopt);
    }
    if (job->token.is_cancelled() ||
        job->sequence != s.job_sequence.load(std::memory_order_acquire)) {
      continue;
    }
    s.preview.free_retired();
    run_one(std::move(*job));
  }
}

void EngineWorker::run_one(WorkerJob job) {
  WorkerShared& s = *state_;
  // Split and sensitivity are read once per job; later changes apply to the next job. A
  // sensitivity of 2.0 becomes 0.95, and NaN becomes 0.1.
  const std::uint8_t split = values_.split->load(std::memory_order_acquire);
  const float raw = values_.sensitivity->load(std::memory_order_acquire);
  const float sensitivity = std::isfinite(raw) ? std::clamp(raw, 0.1f, 0.95f) : 0.1f;
  std::expected<Project, std::string> project = std::unexpected(std::string());
  std::string status;
  double origin = 0.0;
  using Kind = WorkerJob::Kind;
  switch (job.kind) {
    case Kind::CapturedAudio:
      project = conversions_.captured_audio(job.audio, split, sensitivity, job.token, s.progress);
      if (project && project->notes.empty()) status = kNoKeyboardNotesText;
      if (project && status.empty())
        status = "Transcribed " + std::to_string(project->notes.size()) +
                 " keyboard notes (no separation)";
      origin = host_bar_start(job.audio.origin_beats, job.audio.numerator, job.audio.denominator);
      break;
    case Kind::CapturedMidi:
      s.progress.set_stage(3);
      project = conversions_.captured_midi(job.midi, split);
      if (project)
        status = "Captured " + std::to_string(project->notes.size()) + " MIDI keyboard notes";
      origin = host_bar_start(job.midi.origin_beats, job.midi.numerator, job.midi.denominator);
      break;
    case Kind::AudioFile:
    case Kind::HostStem: {
      std::optional<float> tempo;
      // Only a host stem brings its own tempo. For a plain audio file the converter gets none.
      if (job.kind == Kind::HostStem) tempo = job.tempo;
      project = conversions_.audio_file(job.path, split, sensitivity, tempo, job.token, s.progress);
      if (project && project->notes.empty()) status = kNoKeyboardNotesText;
      break;
    }
    case Kind::MidiFile:
      s.progress.set_stage(1);
      project = conversions_.midi_file(job.path);
      break;
  }
  // Reached with an empty status by file jobs that found notes and by MIDI files, even one with no
  // notes.
  if (project && status.empty()) {
    status =
        "Imported " + project->title + " (" + std::to_string(project->notes.size()) + " notes)";
  }
  const auto superseded = [&] {
    return s.shutdown.load(std::memory_order_acquire) || job.token.is_cancelled() ||
           job.sequence != s.job_sequence.load(std::memory_order_acquire);
  };
  SharedPreview preview;
  WorkerResult result;
  if (!project) {
    result.value = WorkerResult::Notice{project.error()};
  } else {
    s.progress.set_stage_and_fraction(4, 0.96f);
    // The counter is shared with PluginProcessor::publish_preview, so sequences built on either
    // side get different revisions.
    const std::uint64_t revision =
        values_.preview_revision->fetch_add(1, std::memory_order_acq_rel) + 1;
    // Must be built before the project is moved into the result below.
    preview =
        std::make_shared<const vst3::PreviewSequence>(project->preview_sequence(revision, origin));
    result.value = WorkerResult::Transcribed{std::move(*project), std::move(status), origin};
  }
  // Tested as late as possible, after the slow work. A superseded job leaves the busy flag alone,
  // as it now belongs to whatever replaced it.
  if (superseded()) return;
  if (preview) s.preview.publish(std::move(preview));
  if (!send(std::move(result))) return;
  if (job.sequence == s.job_sequence.load(std::memory_order_acquire)) {
    s.busy.store(false, std::memory_order_release);
  }
  s.changed();
}

void EngineWorker::drain_capture() {
  WorkerShared& s = *state_;
  // From the counters' first values: a take started before this thread ran counts.
  std::uint64_t seen_started = 0;
  std::uint64_t seen_dropped = 0;
  std::uint64_t seen_finished = 0;
  vst3::CaptureTake audio;
  vst3::CapturedEventList midi;
  while (!s.shutdown.load(std::memory_order_acquire)) {
    // Read before the counters, so a wake that arrives during this pass makes the wait at the end
    // return at once.
    const std::uint64_t signal = s.drain_signal.load(std::memory_order_acquire);
    s.preview.free_retired();
    const std::uint64_t started = s.take_started.load(std::memory_order_acquire);
    const std::uint64_t dropped = s.take_dropped.load(std::memory_order_acquire);
    if (started != seen_started) {
      seen_started = started;
      seen_dropped = dropped;
      audio = {};
      midi = {};
      // A take started and aborted between two passes shows equal counters, so nothing is
      // collected for it.
      if (dropped != started) {
        audio.active = true;
        midi.active = true;
      }
    } else if (dropped != seen_dropped) {
      seen_dropped = dropped;
      if (dropped == started) {
        audio = {};
        midi = {};
      }
    }
    if (audio.active) audio.drain_from(s.audio_capture);
    if (midi.active) midi.drain_from(s.midi_capture);
    const std::uint64_t finished = s.take_finished.load(std::memory_order_acquire);
    if (finished != seen_finished) {
      seen_finished = finished;
      const bool collected = audio.active;
      vst3::CapturedAudio take_audio = s.audio_capture.finish(audio);
      vst3::CapturedMidi take_midi = s.midi_capture.finish(midi);
      audio = {};
      midi = {};
      WorkerJob job;
      // MIDI wins: if a take holds both notes and sound, only the notes become a job.
      if (collected && !take_midi.notes.empty()) {
        job.kind = WorkerJob::Kind::CapturedMidi;
        for (const vst3::CapturedNote& n : take_midi.notes) {
          job.midi.notes.push_back({n.start, n.duration, n.pitch, n.velocity});
        }
        job.midi.bpm = take_midi.tempo;
        job.midi.numerator = take_midi.numerator;
        job.midi.denominator = take_midi.denominator;
        job.midi.origin_beats = take_midi.origin;
        submit(std::move(job));
      } else if (collected && !take_audio.samples.empty()) {
        job.kind = WorkerJob::Kind::CapturedAudio;
        job.audio = {.samples = std::move(take_audio.samples),
                     .rate = take_audio.sample_rate,
                     .bpm = take_audio.tempo,
                     .numerator = take_audio.numerator,
                     .denominator = take_audio.denominator,
                     .origin_beats = take_audio.origin};
        submit(std::move(job));
      } else {
        // An empty or uncollected take yields no job, so the busy flag from finish_take is cleared
        // here.
        s.busy.store(false, std::memory_order_release);
        s.changed();
      }
    }
    std::unique_lock lock(s.drain_mutex);
    const auto wait = s.capturing.load(std::memory_order_acquire) ? kCapturingWait : kIdleWait;
    s.drain_wake.wait_for(lock, wait, [&] {
      return s.shutdown.load(std::memory_order_acquire) ||
             s.drain_signal.load(std::memory_order_acquire) != signal;
    });
  }
}

}  // namespace dovrel
