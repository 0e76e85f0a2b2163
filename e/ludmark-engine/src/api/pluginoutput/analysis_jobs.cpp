/*
 * Runs vocal analysis away from the caller on two threads that share one State. The drain thread
 * gathers captured audio and MIDI into a take and, once the capture is finished, submits it as a
 * request; the worker runs the newest request and queues the outcome for drain_results. Only one
 * request can wait, and submitting another cancels the older work. Captures are steered by
 * generation counters that the drain thread compares with the last values it saw, while a cancel
 * token and a job number together decide whether a result still counts.
 */
#include "ludmark/api/pluginoutput/analysis_jobs.h"

#include <chrono>
#include <cmath>
#include <exception>
#include <utility>

#include "base/thread_name.h"

namespace ludmark {

// Held by shared_ptr from the public object and from both threads, so it lives until the last of
// them lets go.
struct AnalysisJobs::State {
  State(std::shared_ptr<std::atomic<std::uint64_t>> changes_in,
        std::shared_ptr<PluginShared> shared_in, EngineConfig config_in, AnalysisEntries entries_in)
      : results(kAnalysisResultCapacity),
        changes(std::move(changes_in)),
        progress(*changes),
        shared(std::move(shared_in)),
        config(std::move(config_in)),
        entries(std::move(entries_in)),
        current_token(std::make_shared<pcm::CancelToken>()) {}

  struct Slot {
    AnalysisRequest request;
    std::shared_ptr<pcm::CancelToken> token;
    std::uint64_t number = 0;
  };

  channel::MpmcQueue<AnalysisJobResult> results;
  vst3::AudioCapture audio;
  vst3::MidiCapture midi;
  // True from start_capture until finish_capture or cancel_capture; whichever of those clears it
  // first acts on the take, and the other returns at once.
  std::atomic<bool> capturing{false};
  std::shared_ptr<std::atomic<std::uint64_t>> changes;  // outlives `progress`
  // Built from *changes, so `changes` must stay declared above it: members are initialised in
  // declaration order.
  vst3::JobProgress progress;
  std::shared_ptr<PluginShared> shared;
  const EngineConfig config;
  const AnalysisEntries entries;

  // Counters instead of flags, so the drain thread still notices a start or stop that came while
  // it was busy.
  std::atomic<std::uint64_t> start_generation{0};
  std::atomic<std::uint64_t> stop_generation{0};
  // Holds the start generation that was cancelled, not a number of cancels, so a late cancel
  // cannot hit a take started after it.
  std::atomic<std::uint64_t> cancel_mark{0};
  // Raised by each submit and each cancel; a job is the newest only while its number equals this
  // value.
  std::atomic<std::uint64_t> job_sequence{0};

  std::mutex slot_mutex;
  std::condition_variable slot_wake;
  std::optional<Slot> slot;  // guarded by slot_mutex

  std::mutex token_mutex;
  std::shared_ptr<pcm::CancelToken> current_token;  // guarded by token_mutex

  std::mutex drain_mutex;
  std::condition_variable drain_wake;

  // Set by finish_capture or submit, and cleared when a result is queued, the take was empty, the
  // work is cancelled or a new capture starts.
  std::atomic<bool> pending{false};
  std::atomic<bool> shutdown{false};

  void changed() { changes->fetch_add(1, std::memory_order_acq_rel); }

  // Cancels the newest and any waiting request; returns the token of the next.
  std::shared_ptr<pcm::CancelToken> replace_token() {
    auto fresh = std::make_shared<pcm::CancelToken>();
    {
      std::lock_guard lock(token_mutex);
      current_token->cancel();
      current_token = fresh;
    }
    // Moved out under the lock but destroyed after it, so the worker is not kept waiting while a
    // long take's samples are freed.
    std::optional<Slot> dropped;
    {
      std::lock_guard lock(slot_mutex);
      dropped = std::exchange(slot, std::nullopt);
    }
    if (dropped) dropped->token->cancel();
    return fresh;
  }

  void submit(AnalysisRequest request) {
    auto token = replace_token();
    // With the sequence at 4 this job becomes 5, and job 4 no longer passes the worker's check.
    const std::uint64_t number = job_sequence.fetch_add(1, std::memory_order_acq_rel) + 1;
    progress.reset();
    pending.store(true, std::memory_order_release);
    std::optional<Slot> dropped;
    {
      std::lock_guard lock(slot_mutex);
      dropped = std::exchange(slot, Slot{std::move(request), std::move(token), number});
    }
    changed();
    slot_wake.notify_one();
  }

  void wake_drain() { drain_wake.notify_all(); }

  void run_drain();
  void run_worker();
  AnalysisJobResult run(const Slot& job, std::uint32_t host_rate);
};

// Each pass reads the three counters once, applies a new start or cancel, moves captured data into
// the take, and then handles a stop. The take and events live here as locals, so no lock is needed
// for them.
void AnalysisJobs::State::run_drain() {
  std::uint64_t seen_start = 0, seen_cancel = 0, seen_stop = 0;
  vst3::CaptureTake take;
  vst3::CapturedEventList events;
  while (!shutdown.load(std::memory_order_acquire)) {
    const std::uint64_t start = start_generation.load(std::memory_order_acquire);
    const std::uint64_t mark = cancel_mark.load(std::memory_order_acquire);
    const std::uint64_t stop = stop_generation.load(std::memory_order_acquire);
    if (start != seen_start) {
      take.samples.clear();
      events.events.clear();
      // A take that was already cancelled before this pass saw its start begins inactive: start 3
      // with mark 3 collects nothing.
      take.active = events.active = mark != start;
      seen_start = start;
    } else if (mark != seen_cancel) {
      // A mark for an earlier start is only noted; mark 2 must not clear the take of start 3.
      if (mark == seen_start && seen_start != 0) {
        take.samples.clear();
        events.events.clear();
        take.active = events.active = false;
      }
      seen_cancel = mark;
    }
    // Must come before the stop is handled. finish_capture disarms the captures before it raises
    // the stop counter, so a pass that has seen the stop picks up the remaining data here.
    if (take.active) take.drain_from(audio);
    if (events.active) events.drain_from(midi);
    if (stop != seen_stop) {
      vst3::CapturedMidi midi_take = midi.finish(events);
      vst3::CapturedAudio audio_take = audio.finish(take);
      // Notes take precedence: a take holding both notes and audio is submitted as MIDI, and its
      // audio is not used.
      if (!midi_take.notes.empty()) {
        submit({AnalysisRequest::Kind::CapturedMidi, {}, std::move(midi_take), {}});
      } else if (!audio_take.samples.empty()) {
        submit({AnalysisRequest::Kind::CapturedAudio, std::move(audio_take), {}, {}});
      } else {
        // Nothing arrived: the take ends here, so that the status its finish set
        // ("Analyzing captured vocal…") gives way to why. A take armed again
        // meanwhile is not the one that ended.
        if (!capturing.load(std::memory_order_acquire))
          results.try_send({AnalysisJobResult::Kind::Failed, std::string(kEmptyTakeText), {}, 0.0});
        pending.store(false, std::memory_order_release);
        changed();
      }
      seen_stop = stop;
    }
    if (shutdown.load(std::memory_order_acquire)) return;
    std::unique_lock lock(drain_mutex);
    // Checked again under the mutex. The destructor sets the flag and then passes through this
    // same mutex before notifying, so the wake-up cannot fall between this check and the wait.
    if (shutdown.load(std::memory_order_acquire)) return;
    // If any counter moved during the pass, the wait is skipped and the next pass handles the
    // change straight away.
    if (start_generation.load() == start && stop_generation.load() == stop &&
        cancel_mark.load() == mark) {
      // The short wait keeps emptying the capture buffers during a recording. The long one bounds
      // the delay when a notification arrives just before the wait, since wake_drain does not take
      // the mutex.
      const auto wait = capturing.load(std::memory_order_acquire) ? std::chrono::milliseconds(15)
                                                                  : std::chrono::milliseconds(250);
      drain_wake.wait_for(lock, wait);
    }
  }
}

AnalysisJobResult AnalysisJobs::State::run(const Slot& job, std::uint32_t host_rate) {
  const pcm::CancelToken& token = *job.token;
  switch (job.request.kind) {
    case AnalysisRequest::Kind::CapturedMidi:
      // The refusal travels as an ordinary result, so it reaches the reader through drain_results
      // like any other failure.
      return {
          AnalysisJobResult::Kind::Failed, "Ludmark plugin analyzes vocal audio tracks", {}, 0.0};
    case AnalysisRequest::Kind::CapturedAudio: {
      if (!entries.captured_vocal)
        return {AnalysisJobResult::Kind::Failed, "vocal analysis is not available", {}, 0.0};
      auto outcome = entries.captured_vocal(config, job.request.audio, host_rate, token, progress);
      if (!outcome) return {AnalysisJobResult::Kind::Failed, outcome.error(), {}, 0.0};
      const double origin = job.request.audio.origin;
      // NaN is tested apart because std::max(NaN, 0.0) returns NaN. An origin of -1.5 becomes 0,
      // and 2.0 stays.
      const double start = std::isnan(origin) ? 0.0 : std::max(origin, 0.0);
      // Composed before the outcome is moved from in the return below.
      std::string text =
          "Analyzed captured vocal (" + std::to_string(outcome->note_count) + " notes)";
      return {AnalysisJobResult::Kind::Analyzed, std::move(text),
              std::make_shared<const AnalysisOutcome>(std::move(*outcome)), start};
    }
    case AnalysisRequest::Kind::AudioFile: {
      if (!entries.vocal_track)
        return {AnalysisJobResult::Kind::Failed, "vocal analysis is not available", {}, 0.0};
      auto outcome = entries.vocal_track(config, job.request.path, host_rate, token, progress);
      if (!outcome) return {AnalysisJobResult::Kind::Failed, outcome.error(), {}, 0.0};
      std::string text = "Analyzed " + outcome->track_title + " (" +
                         std::to_string(outcome->note_count) + " notes)";
      return {AnalysisJobResult::Kind::Analyzed, std::move(text),
              std::make_shared<const AnalysisOutcome>(std::move(*outcome)), 0.0};
    }
  }
  return {};
}

// Moves the request out of the slot and drops the lock before the analysis, so a newer request can
// be submitted while a long job runs.
void AnalysisJobs::State::run_worker() {
  for (;;) {
    Slot job;
    {
      std::unique_lock lock(slot_mutex);
      for (;;) {
        if (shutdown.load(std::memory_order_acquire)) return;
        if (slot) {
          job = std::move(*slot);
          slot.reset();
          break;
        }
        slot_wake.wait_for(lock, std::chrono::milliseconds(250));
      }
    }
    if (shutdown.load(std::memory_order_acquire)) return;
    // Both tests are needed: start_capture cancels the token without raising the sequence, while
    // the number shows that a later submit or cancel has taken over.
    auto current = [&] {
      return !job.token->is_cancelled() &&
             job.number == job_sequence.load(std::memory_order_acquire);
    };
    if (!current()) continue;
    const std::uint32_t host_rate = shared ? shared->output_rate() : 48000;
    AnalysisJobResult result;
    // Caught per job, so a throwing analysis is reported and the loop goes on; the handler in
    // spawn would end the worker.
    try {
      result = run(job, host_rate);
    } catch (const std::exception& e) {
      result = {AnalysisJobResult::Kind::Failed,
                std::string("vocal analysis failed: ") + e.what(),
                {},
                0.0};
    } catch (...) {
      result = {AnalysisJobResult::Kind::Failed, "vocal analysis failed", {}, 0.0};
    }
    // Asked again because the job may have been replaced while it ran. An outdated job must not
    // clear `pending`, which by then may belong to its successor.
    if (!shutdown.load(std::memory_order_acquire) && current()) {
      results.try_send(result);  // a full channel drops it
      pending.store(false, std::memory_order_release);
      changed();
    }
  }
}

AnalysisJobs::AnalysisJobs(std::shared_ptr<State> state) : state_(std::move(state)) {}

std::unique_ptr<AnalysisJobs> AnalysisJobs::spawn(
    std::string id, std::shared_ptr<std::atomic<std::uint64_t>> changes,
    std::shared_ptr<PluginShared> shared, EngineConfig config, AnalysisEntries entries) {
  // State dereferences the counter while it is being built, so a null one is replaced by a private
  // counter.
  if (!changes) changes = std::make_shared<std::atomic<std::uint64_t>>(0);
  auto state = std::make_shared<State>(std::move(changes), std::move(shared), std::move(config),
                                       std::move(entries));
  std::unique_ptr<AnalysisJobs> jobs(new AnalysisJobs(state));
  // A failure escaping either thread would end the process; each body keeps its
  // own, and a thread that cannot start leaves its handle empty.
  try {
    // The lambda holds its own reference to the state and its own copy of the name, so neither
    // depends on the locals of spawn.
    jobs->drain_ = std::thread([state, name = id + "-drain"] {
      base::set_current_thread_name(name);
      try {
        state->run_drain();
      } catch (...) {
      }
    });
  } catch (const std::system_error&) {
  }
  try {
    jobs->worker_ = std::thread([state, name = id] {
      base::set_current_thread_name(name);
      try {
        state->run_worker();
      } catch (...) {
      }
    });
  } catch (const std::system_error&) {
  }
  return jobs;
}

// The order matters: the flag goes up first, then replace_token cancels the running job so that
// the join need not wait for a full analysis. Each mutex is taken and released before its notify,
// so a thread about to sleep either sees the flag or gets the wake-up.
AnalysisJobs::~AnalysisJobs() {
  state_->shutdown.store(true, std::memory_order_release);
  state_->audio.disarm();
  state_->midi.disarm();
  state_->replace_token();
  { std::lock_guard lock(state_->drain_mutex); }
  state_->drain_wake.notify_all();
  { std::lock_guard lock(state_->slot_mutex); }
  state_->slot_wake.notify_all();
  if (drain_.joinable()) drain_.join();
  if (worker_.joinable()) worker_.join();
  // Closed only after both joins, when neither thread can send any more.
  state_->results.close();
}

// Drops any analysis under way and begins a new take, even while another is recording. The
// captures are armed before the start counter is raised, so the drain thread learns of the take
// only once they are ready.
void AnalysisJobs::start_capture(std::uint32_t sample_rate, double tempo, std::uint16_t numerator,
                                 std::uint16_t denominator) {
  state_->replace_token();
  state_->pending.store(false, std::memory_order_release);
  state_->audio.disarm();
  state_->midi.disarm();
  state_->audio.arm(sample_rate, tempo, numerator, denominator);
  state_->midi.arm(sample_rate, tempo, numerator, denominator);
  state_->capturing.store(true, std::memory_order_release);
  state_->start_generation.fetch_add(1, std::memory_order_acq_rel);
  state_->changed();
  state_->wake_drain();
}

void AnalysisJobs::finish_capture() {
  if (!state_->capturing.exchange(false, std::memory_order_acq_rel)) return;
  state_->audio.disarm();
  state_->midi.disarm();
  // Set already here, so the job shows as pending in the gap before the drain thread submits the
  // take.
  state_->pending.store(true, std::memory_order_release);
  state_->stop_generation.fetch_add(1, std::memory_order_acq_rel);
  state_->changed();
  state_->wake_drain();
}

// Leaves the stop counter alone, so nothing is submitted; the mark tells the drain thread which
// take to discard.
void AnalysisJobs::cancel_capture() {
  if (!state_->capturing.exchange(false, std::memory_order_acq_rel)) return;
  state_->audio.disarm();
  state_->midi.disarm();
  state_->cancel_mark.store(state_->start_generation.load(std::memory_order_acquire),
                            std::memory_order_release);
  state_->changed();
  state_->wake_drain();
}

void AnalysisJobs::submit(AnalysisRequest request) {
  state_->submit(std::move(request));
}

// Stops the running and the waiting analysis but does not end a capture in progress.
void AnalysisJobs::cancel() {
  state_->replace_token();
  state_->job_sequence.fetch_add(1, std::memory_order_acq_rel);
  state_->pending.store(false, std::memory_order_release);
  state_->changed();
}

// Appends to `out` without clearing it and stops once the queue has nothing more to give.
void AnalysisJobs::drain_results(std::vector<AnalysisJobResult>& out) {
  while (auto result = state_->results.try_receive()) out.push_back(std::move(*result));
}

bool AnalysisJobs::capturing() const noexcept {
  return state_->capturing.load(std::memory_order_acquire);
}
bool AnalysisJobs::pending() const noexcept {
  return state_->pending.load(std::memory_order_acquire);
}
// The reference points into the shared State, so it must not be used after this object is
// destroyed.
vst3::AudioCapture& AnalysisJobs::audio_capture() noexcept {
  return state_->audio;
}
vst3::MidiCapture& AnalysisJobs::midi_capture() noexcept {
  return state_->midi;
}
const vst3::JobProgress& AnalysisJobs::progress() const noexcept {
  return state_->progress;
}

}  // namespace ludmark
