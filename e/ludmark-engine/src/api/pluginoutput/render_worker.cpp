/*
 * Runs playback renders and file exports on one background thread and hands the results back
 * without blocking the audio side. Callers put work into a mutex-guarded state and wake the
 * thread; `choose` picks the next piece, and the run loop renders or exports it. Finished audio
 * goes through the hand-off, while a short outcome goes into a bounded queue and a counter tells
 * readers that something changed. Exports run in order ahead of playback, and a newer playback
 * request replaces the waiting one. Buffers the audio side has retired are freed here.
 */
#include "ludmark/api/pluginoutput/render_worker.h"

#include <fmt/format.h>

#include <algorithm>
#include <system_error>

#include "base/thread_name.h"
#include "resample/convert.h"

namespace ludmark {

namespace {
constexpr std::uint32_t kMinHostRate = 8000;
constexpr std::uint32_t kMaxHostRate = 384000;
constexpr float kMonoSourceGain = 1.4142135f;
}  // namespace

// `buffer` must not be null. A rate of 4000 is treated as 8000, and a buffer that already has the
// clamped rate, or has no frames, is handed back as the same shared handle without a copy.
std::expected<SharedBuffer, std::string> to_host_rate(SharedBuffer buffer, std::uint32_t rate) {
  const std::uint32_t clamped = std::clamp(rate, kMinHostRate, kMaxHostRate);
  if (buffer->sample_rate == clamped || buffer->frames() < 1) return buffer;
  auto converted = resample::resample_to_rate(*buffer, clamped);
  if (!converted)
    return std::unexpected(fmt::format("Failed resampling vocal buffer to {} Hz: {}", clamped,
                                       resample::error_text(converted.error())));
  return std::make_shared<const pcm::AudioBuffer>(std::move(*converted));
}

// Scales in place, and only if the project has exactly one asset and that asset is mono: a sample
// of 0.5 becomes about 0.707. Running it twice on a buffer would apply the gain twice.
void mono_source_gain(const Project& project, pcm::AudioBuffer& buffer) {
  if (project.assets.size() != 1 || project.assets.front().channels != 1) return;
  for (float& s : buffer.samples) s *= kMonoSourceGain;
}

// Renders the uncorrected side first, then the corrected one, and gives up at the first failure,
// so a caller gets both sides or neither.
std::expected<PlaybackPair, std::string> render_playback_pair(const WorkerSteps& steps,
                                                              const RenderInputs& inputs,
                                                              std::uint32_t host_rate,
                                                              const pcm::CancelToken& token) {
  auto original = steps.render_project_vocal(inputs, false, token);
  if (!original) return std::unexpected(original.error().text());
  auto corrected = steps.render_project_vocal(inputs, true, token);
  if (!corrected) return std::unexpected(corrected.error().text());
  // The gain has to go in while the buffers are still mutable; below they become shared const
  // buffers.
  if (inputs.project) {
    mono_source_gain(*inputs.project, *original);
    mono_source_gain(*inputs.project, *corrected);
  }
  auto original_host =
      to_host_rate(std::make_shared<const pcm::AudioBuffer>(std::move(*original)), host_rate);
  if (!original_host) return std::unexpected(std::move(original_host.error()));
  auto corrected_host =
      to_host_rate(std::make_shared<const pcm::AudioBuffer>(std::move(*corrected)), host_rate);
  if (!corrected_host) return std::unexpected(std::move(corrected_host.error()));
  return PlaybackPair{std::move(*original_host), std::move(*corrected_host)};
}

std::expected<void, EngineError> JobPcmBytes::add_samples(std::uint64_t samples) {
  std::unique_lock<std::mutex> lock;
  // Without a guard the empty lock holds nothing and the count is unsynchronised, which suits a
  // counter used by one thread.
  if (guard) lock = std::unique_lock<std::mutex>(*guard);
  // Each sample counts as 4 bytes. The 128-bit sum keeps a huge sample count from wrapping past
  // the limit check. With a limit of 100, 25 samples reach 100 and pass, while 26 reach 104 and
  // fail; the refused amount stays in the total.
  total += static_cast<unsigned __int128>(samples) * 4;
  if (total > UINT64_MAX || total > limit) {
    // The error carries a 64-bit size, so a larger total is shown as the 64-bit maximum.
    const std::uint64_t shown = total > UINT64_MAX ? UINT64_MAX : static_cast<std::uint64_t>(total);
    return std::unexpected(EngineError::import_limit(shown, limit));
  }
  return {};
}

std::unique_ptr<RenderWorker> RenderWorker::spawn(
    EngineConfig config, WorkerSteps steps, std::shared_ptr<std::atomic<std::uint64_t>> outcomes,
    std::shared_ptr<PluginShared> shared, std::shared_ptr<RenderHandoff> handoff,
    std::shared_ptr<RetireQueue> retire) {
  std::unique_ptr<RenderWorker> worker(new RenderWorker());
  worker->config_ = std::move(config);
  worker->steps_ = std::move(steps);
  // The default wait returns on any wake or at the timeout, so `choose` looks at the state again
  // afterwards. A caller can supply its own wait to control the timing.
  if (!worker->steps_.debounce_wait)
    worker->steps_.debounce_wait =
        [](std::unique_lock<std::mutex>& lock, std::condition_variable& wake,
           std::chrono::nanoseconds timeout) { wake.wait_for(lock, timeout); };
  worker->outcome_counter_ = std::move(outcomes);
  worker->shared_ = std::move(shared);
  worker->handoff_ = std::move(handoff);
  worker->retire_ = std::move(retire);
  worker->state_ = std::make_shared<State>();
  try {
    // The thread uses a plain pointer to the worker, which stays valid because the destructor
    // joins before the members go. Every field `run` reads is set above, before the thread starts.
    RenderWorker* raw = worker.get();
    worker->thread_ = std::thread([raw] {
      base::set_current_thread_name("lmk-plugin-render");
      raw->run();
    });
  } catch (const std::system_error&) {
    // No thread: work is accepted and never runs.
  }
  return worker;
}

// Runs `f` on the state under the mutex. An exception from `f` is swallowed and marks the state
// poisoned, since the change may be half done; from then on calls return false without running
// `f`.
template <class F>
bool RenderWorker::locked(F&& f) {
  std::lock_guard<std::mutex> lock(state_->mutex);
  if (state_->poisoned) return false;
  try {
    f(*state_);
  } catch (...) {
    state_->poisoned = true;
    return false;
  }
  return true;
}

// Drops waiting work, wakes the thread and waits for it. A running playback render sees its token
// cancelled, but a running export is not cancelled here, so the join can last until that export is
// done.
RenderWorker::~RenderWorker() {
  playback_token_.cancel();
  locked([](State& s) {
    s.shutdown = true;
    s.pending.reset();
    s.exports.clear();
  });
  state_->wake.notify_all();
  if (thread_.joinable()) thread_.join();
}

void RenderWorker::request_playback_render(RenderInputs inputs, std::uint64_t revision,
                                           std::uint32_t host_rate) {
  // The old token is cancelled first, then replaced, so the cancel reaches the earlier render and
  // not this new request.
  playback_token_.cancel();
  playback_token_ = pcm::CancelToken();
  const pcm::CancelToken token = playback_token_;
  locked([&](State& s) {
    // The number lets `choose` notice that a request was replaced during its wait. It stops at the
    // maximum rather than wrapping to an earlier value.
    if (s.generation != UINT64_MAX) ++s.generation;
    s.pending = PlaybackRequest{std::move(inputs), token, s.generation, revision, host_rate};
  });
  state_->wake.notify_all();
}

// Unlike playback requests, exports are never merged: each one keeps its place in the queue.
void RenderWorker::enqueue_export(ExportJob job) {
  locked([&](State& s) { s.exports.push_back(std::move(job)); });
  state_->wake.notify_all();
}

namespace {
const pcm::CancelToken& job_token(const ExportJob& job) {
  return std::visit([](const auto& j) -> const pcm::CancelToken& { return j.token; }, job);
}
}  // namespace

void RenderWorker::cancel_all() {
  playback_token_.cancel();
  locked([](State& s) {
    s.pending.reset();
    // `current_job` is set for a running export only; a running playback render is reached through
    // `playback_token_` above.
    if (s.current_job) s.current_job->cancel();
    for (const ExportJob& job : s.exports) {
      pcm::CancelToken token = job_token(job);  // a handle on the job's own flag
      token.cancel();
    }
    s.exports.clear();
  });
}

// Takes whatever is waiting and returns at once, with an empty vector when there is nothing.
std::vector<RenderOutcome> RenderWorker::drain_outcomes() {
  std::vector<RenderOutcome> out;
  while (auto outcome = outcomes_.try_receive()) out.push_back(std::move(*outcome));
  return out;
}

void RenderWorker::free_retired() {
  if (!retire_) return;
  // Each received handle is destroyed right here, so if it is the last owner, the free happens on
  // the worker thread.
  while (retire_->try_receive()) {
  }
}

// Blocks until there is work or a reason to stop. `Run` means `work` is filled, `Again` asks the
// loop for another round and `End` finishes the thread.
RenderWorker::Next RenderWorker::choose(std::optional<Work>& work) {
  std::unique_lock<std::mutex> lock(state_->mutex);
  State& s = *state_;
  if (s.poisoned) return Next::End;
  // The previous job is over by the time this is called, so `cancel_all` must no longer find its
  // token.
  s.current_job.reset();
  auto take_export = [&] {
    ExportJob job = std::move(s.exports.front());
    s.exports.pop_front();
    // The token is noted under the same lock that takes the job off the queue, so `cancel_all`
    // finds the export either queued or current. It is copied before `job` is moved away.
    s.current_job = job_token(job);
    work.emplace(std::in_place_index<1>, std::move(job));
    return Next::Run;
  };
  for (;;) {
    if (!s.exports.empty()) {
      if (s.shutdown) return Next::End;
      return take_export();
    }
    if (!s.pending) {
      if (s.shutdown) return Next::End;
      s.wake.wait(lock);
      continue;
    }
    if (s.shutdown) return Next::End;
    const std::uint64_t generation = s.pending->generation;
    // The wait is given the lock to release, so new requests and exports can arrive meanwhile; all
    // state read before it may be stale afterwards.
    steps_.debounce_wait(lock, s.wake, kRenderDebounce);
    if (s.shutdown) return Next::End;
    // An export that arrived during the wait goes first, and the playback request stays pending
    // for a later round.
    if (!s.exports.empty()) return take_export();
    // If generation 5 was seen before the wait and a new request made it 6, this fails and the
    // next round waits anew. A burst of edits thus ends in one render of the latest state.
    if (s.pending && s.pending->generation == generation) {
      work.emplace(std::in_place_index<0>, std::move(*s.pending));
      s.pending.reset();
      return Next::Run;
    }
    // Superseded while waiting: start over (retired buffers are freed first).
    return Next::Again;
  }
}

void RenderWorker::run() {
  for (;;) {
    free_retired();
    std::optional<Work> work;
    Next next = Next::End;
    try {
      next = choose(work);
    } catch (...) {
      return;  // the state cannot be trusted any more
    }
    if (next == Next::End) return;
    if (next == Next::Again) continue;
    std::optional<RenderOutcome> outcome;
    if (work->index() == 0) {
      const auto& request = std::get<0>(*work);
      // The job may have been cancelled between being taken and getting here; it is then dropped
      // without an outcome.
      if (request.token.is_cancelled()) continue;
      outcome = render_playback(request);
    } else {
      const ExportJob& job = std::get<1>(*work);
      if (job_token(job).is_cancelled()) continue;
      outcome = run_export(job);
    }
    if (outcome) report(std::move(*outcome));
  }
}

std::optional<RenderOutcome> RenderWorker::render_playback(const PlaybackRequest& request) {
  const pcm::CancelToken& token = request.token;
  // A cancelled render also comes back as an error, so the token is asked first and a cancelled
  // request reports nothing.
  auto failed = [&](std::string text) -> std::optional<RenderOutcome> {
    if (token.is_cancelled()) return std::nullopt;
    RenderOutcome out;
    out.kind = RenderOutcome::Kind::Failed;
    out.text = std::move(text);
    return out;
  };
  try {
    auto vocal = steps_.render_project_vocal(request.inputs, true, token);
    if (!vocal) return failed(vocal.error().text());
    if (request.inputs.project) mono_source_gain(*request.inputs.project, *vocal);
    // The overview is taken after the gain and before `vocal` is moved into the host-rate
    // conversion, so it shows the level that will be heard.
    auto overview = steps_.waveform_overview(*vocal, kOverviewBins);
    if (!overview) return failed(overview.error().text());
    auto host = to_host_rate(std::make_shared<const pcm::AudioBuffer>(std::move(*vocal)),
                             request.host_rate);
    if (!host) return failed(std::move(host.error()));
    // Last look at the token before shared state changes, so a render replaced during the
    // conversion does not publish its audio.
    if (token.is_cancelled()) return std::nullopt;
    if (shared_ && steps_.has_edits)
      shared_->has_edits.store(steps_.has_edits(request.inputs), std::memory_order_relaxed);
    free_retired();
    // Just the corrected side is rendered here. `publish` skips a null side when a pair is already
    // pending, so a waiting original is kept.
    if (handoff_) handoff_->publish(nullptr, std::move(*host));
    RenderOutcome out;
    out.kind = RenderOutcome::Kind::Rendered;
    out.revision = request.revision;
    out.overview = std::move(*overview);
    return out;
  } catch (const std::exception& e) {
    return failed(e.what());
  }
}

std::optional<RenderOutcome> RenderWorker::run_export(const ExportJob& job) {
  const pcm::CancelToken& token = job_token(job);
  std::expected<void, EngineError> done;
  std::filesystem::path path;
  try {
    if (const auto* audio = std::get_if<AudioExportJob>(&job)) {
      path = audio->path;
      AudioExportRequest request;
      request.job = audio;
      // Dither is dropped for float WAV even when the job asks for it.
      request.dither = audio->dither && audio->encoding != ExportAudioEncoding::WavFloat;
      done = steps_.export_audio(request);
    } else {
      const auto& midi = std::get<MidiExportJob>(job);
      path = midi.path;
      MidiExportRequest request;
      request.job = &midi;
      request.sample_rate = midi.inputs.sample_rate;
      done = steps_.export_outputs(request);
    }
  } catch (const std::exception& e) {
    done = std::unexpected(EngineError(IoError::from_message(e.what())));
  }
  RenderOutcome out;
  // Success is tested before the token: an export that finished its file is reported even if a
  // cancel came in late.
  if (done) {
    out.kind = RenderOutcome::Kind::Exported;
    out.text = "Exported " + path.string();
    return out;
  }
  if (token.is_cancelled()) return std::nullopt;
  out.kind = RenderOutcome::Kind::Failed;
  out.text = done.error().text();
  return out;
}

void RenderWorker::report(RenderOutcome outcome) {
  free_retired();
  outcomes_.try_send(outcome);  // dropped when 16 wait unread
  // Counts up even when the queue was full and the outcome was dropped, so a reader still learns
  // that something happened.
  if (outcome_counter_) outcome_counter_->fetch_add(1, std::memory_order_relaxed);
}

}  // namespace ludmark
