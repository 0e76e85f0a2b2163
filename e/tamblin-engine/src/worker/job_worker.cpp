/*
 * Runs the engine's slow jobs one after another on a background thread and hands their results
 * back as events. submit queues a job, run_worker takes it out and visits the JobRunner overload
 * for its type, and the owner collects events with next_event after the waker has called. A
 * ProgressSink made for each job carries its ticket. The thread and its JobWorker share a Control
 * block with the cancel token and the finished flag, which lets shutdown wait for a limited time
 * and then let go.
 */
#include "tamblin/job_worker.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <system_error>

#include "base/panic_message.h"
#include "base/thread_name.h"
#include "bpm/responsive_tempo.h"
#include "tamblin/chord_timeline_cleanup.h"
#include "tamblin/config_files.h"
#include "tamblin/separation_job.h"

namespace tamblin {

namespace {

// NaN is handled first because std::clamp would pass it through.
float limit_fraction(float f) noexcept {
  if (std::isnan(f)) return 0.0f;
  return std::clamp(f, 0.0f, 1.0f);
}

}  // namespace

// ----- progress sink -----

void ProgressSink::report(StageRecord stage, std::optional<float> fraction) {
  ProgressEvent event;
  event.ticket = ticket_;
  // Tells an unknown fraction from a real 0, as both travel as 0.0f.
  event.has_fraction = fraction.has_value();
  event.fraction = fraction ? limit_fraction(*fraction) : 0.0f;
  event.stage = stage;
  (void)events_.try_send(WorkerEvent(std::move(event)));  // lost without notice when full
  if (waker_) waker_();
}

// Results use send instead of the try_send in report: a progress step may be lost when the channel
// is full, while a job's outcome should not be. The waker comes after the event is handed over, so
// the woken side can find it.
void ProgressSink::send(WorkerEvent event) {
  (void)events_.send(std::move(event));
  if (waker_) waker_();
}

// ----- tempo -----

std::expected<float, std::string> estimate_song_tempo(const pcm::AudioBuffer& audio) {
  auto analysis = bpm::responsive::analyze_tempo(
      audio, bpm::responsive::BpmRange{kLowestSongTempo, kHighestSongTempo});
  if (!analysis) return std::unexpected(bpm::responsive::error_text(analysis.error()));
  // Outside the preferred range the analysis found no beat it could fold into it (a
  // sustained chord reads as 240): the song has no tempo rather than a wrong one.
  const float bpm = analysis->bpm;
  // Written as a negated range test so that a NaN tempo is rejected as well. Both limits are
  // themselves accepted.
  if (!(bpm >= kLowestSongTempo && bpm <= kHighestSongTempo))
    return std::unexpected(
        fmt::format("no tempo between {} and {} BPM", kLowestSongTempo, kHighestSongTempo));
  return bpm;
}

// ----- separation progress -----

MappedProgress map_separation_progress(const demix::SeparationProgress& event) noexcept {
  using demix::SeparationStage;
  // Counts exist only if the event has both numbers, and a total of 0 is raised to 1 because ratio
  // divides by it.
  std::optional<StageCounts> counts;
  if (event.completed && event.total) {
    counts = StageCounts{*event.completed, std::max<std::uint64_t>(*event.total, 1)};
  }
  // Call only with counts set. The cap covers a done value above the total.
  auto ratio = [&] {
    return std::min(static_cast<float>(counts->done) / static_cast<float>(counts->total), 1.0f);
  };
  switch (event.stage) {
    case SeparationStage::Decoding:
      return {plain_stage(WorkerStage::Audio), std::nullopt};
    case SeparationStage::Preparing:
      return {plain_stage(WorkerStage::Prepare), std::nullopt};
    case SeparationStage::Verifying:
      return {plain_stage(WorkerStage::Verify), std::nullopt};
    case SeparationStage::LoadingModel:
      return {plain_stage(WorkerStage::Model), std::nullopt};
    case SeparationStage::Separating: {
      std::optional<float> fraction;
      if (counts) {
        // Separation fills the bar up to 0.86: 5 of 10 gives 0.43. With nothing done yet there is
        // no fraction at all, rather than 0.
        if (counts->done > 0) fraction = ratio() * 0.86f;
      } else {
        const float f = limit_fraction(event.fraction) * 0.86f;
        if (f > 0.0f) fraction = f;
      }
      return {{WorkerStage::Separate, false, counts}, fraction};
    }
    case SeparationStage::WritingStems:
      // Writing covers 0.86 to 0.91, so 4 of 5 gives 0.90. Without counts it stays at a fixed
      // point in between.
      return {{WorkerStage::WriteStems, false, counts}, counts ? 0.86f + ratio() * 0.05f : 0.88f};
    case SeparationStage::Finished:
      // Leads to the return after the switch, whose 0.91 equals what the separation job reports
      // when it starts loading the stems, so the bar does not jump.
      break;
  }
  return {plain_stage(WorkerStage::LoadStems), 0.91f};
}

// ----- job steps -----

namespace {

// The visitor for one job, with an overload per job type. A step that fails sends its message
// through fail and returns; otherwise it sends its result event. It keeps references only, so the
// sink, services and token must outlive it.
class JobRunner {
 public:
  JobRunner(ProgressSink& sink, const WorkerServices& services, const pcm::CancelToken& shutdown)
      : sink_(sink), services_(services), shutdown_(shutdown) {}

  void operator()(const OpenAudioJob& job) {
    sink_.report(WorkerStage::Audio, std::nullopt);
    auto loaded = load_song_file(job.path);
    if (!loaded) return fail(std::move(loaded.error()));
    // Takes a share of the decoded buffer before *loaded is moved into the event; the tempo
    // estimate below still reads it.
    auto audio = loaded->decodedAudio;
    // Sent ahead of the tempo, so the receiver has the song without waiting for the estimate,
    // which follows as its own event.
    sink_.send(AudioOpenedEvent{job.ticket, std::move(*loaded)});
    send_tempo(*audio);
  }

  void operator()(const SeparateJob& job) {
    sink_.report(WorkerStage::Model, std::nullopt);
    auto model = separation_model_for_job(services_.resources);
    if (!model) return fail(std::move(model.error()));
    auto runtime = onnx_runtime_for_model(*model, services_.resources);
    if (!runtime) return fail(std::move(runtime.error()));

    SeparationJobInput input;
    input.audio_path = job.audio_path;
    input.base_folder = job.stems_base_folder;
    input.model_path = *model;
    input.runtime = *runtime;
    input.spec = services_.separation_spec;
    // Hands the worker's cancel token down, so that shutdown can reach a separation in progress.
    input.shutdown = shutdown_;
    input.progress = [this](const demix::SeparationProgress& p) {
      const MappedProgress mapped = map_separation_progress(p);
      sink_.report(mapped.stage, mapped.fraction);
    };
    auto paths = separate_into_stem_folder(input);
    if (!paths) return fail(std::move(paths.error()));

    sink_.report(WorkerStage::LoadStems, 0.91f);
    auto source = load_stem_source(*paths, StemLoadVariant::Separation, stem_progress());
    if (!source) return fail(std::move(source.error()));
    sink_.send(SeparatedEvent{job.ticket, std::move(*paths), std::move(*source)});
  }

  void operator()(const AnalyzeHarmonyJob& job) {
    sink_.report(WorkerStage::Harmony, std::nullopt);
    // No installed chord model pair is no failure: the chords then come from
    // the spectral path alone. A pair that is found needs its runtime.
    std::optional<ChordModelFiles> chord_model;
    if (auto model = chord_model_path(services_.resources)) {
      auto runtime = onnx_runtime_for_model(*model, services_.resources);
      if (!runtime) return fail(std::move(runtime.error()));
      chord_model = ChordModelFiles{std::move(*model), std::move(*runtime)};
    }
    // Reuses the buffer that came with the job and decodes the file only when there is none.
    std::shared_ptr<const pcm::AudioBuffer> audio = job.decoded;
    if (!audio) {
      auto decoded = decode_song_file(job.audio_path);
      if (!decoded) return fail(std::move(decoded.error()));
      audio = std::make_shared<const pcm::AudioBuffer>(std::move(*decoded));
    }
    if (!services_.analyze_harmony) return fail(std::string(kHarmonyUnavailable));
    auto result =
        services_.analyze_harmony(HarmonyInput{std::move(audio), std::move(chord_model)}, sink_);
    if (!result) return fail(std::move(result.error()));
    // The recogniser's list may be unsorted, overlapping or unended.
    result->chordTimeline = clean_chord_timeline(result->chordTimeline);
    sink_.send(HarmonyAnalyzedEvent{job.ticket, std::move(*result)});
  }

  void operator()(const ExportJob& job) {
    // An unset service ends the job with a fixed message instead of being called.
    if (!services_.run_export) return fail(std::string(kExportUnavailable));
    auto exported = services_.run_export(job, sink_);
    if (!exported) return fail(std::move(exported.error()));
    // Overwrites whatever ticket the service filled in, so the result belongs to this job.
    exported->ticket = job.ticket;
    sink_.send(std::move(*exported));
  }

  void operator()(const SaveProjectJob& job) {
    auto saved = save_project(job.path, job.session);
    if (!saved) return fail(std::move(saved.error()));
    sink_.send(ProjectSavedEvent{job.ticket, std::move(*saved)});
  }

  void operator()(const OpenProjectJob& job) {
    sink_.report(WorkerStage::Project, std::nullopt);
    auto session = open_project(job.path);
    if (!session) return fail(std::move(session.error()));

    std::optional<PlaybackSource> source;
    std::optional<LoadedAudio> song;
    std::vector<ProjectNotice> notices;
    // Stems are tried first. If they fail to load, the job goes on with the song file and the
    // reason travels along as a notice.
    if (session->stemPaths.any_present()) {
      sink_.report(StageRecord{WorkerStage::LoadStems, false,
                               StageCounts{0, session->stemPaths.count_present()}},
                   std::nullopt);
      auto stems = load_stem_source(session->stemPaths, StemLoadVariant::Project, stem_progress());
      if (stems) {
        source = std::move(*stems);
      } else {
        notices.push_back(
            {std::string(kStemsFallbackNoticeId), std::move(stems.error()), "full-mix"});
      }
    }
    if (!source && session->currentAudioPath) {
      sink_.report(WorkerStage::Audio, std::nullopt);
      auto loaded = load_song_file(*session->currentAudioPath);
      if (!loaded) return fail(std::move(loaded.error()));
      source = file_source(*session->currentAudioPath, loaded->decodedAudio);
      song = std::move(*loaded);
    }
    // Reached with no stems loaded and no song path. A stem error, if there was one, says more
    // than the general message and is preferred.
    if (!source) {
      return fail(notices.empty() ? std::string("This project contains no audio files")
                                  : notices.back().message);
    }
    // Has to come before the send below, which moves both the session and the source away.
    install_source(*session, *source);
    // Worked out here because session and song are moved into the event next. Only a project
    // opened from its song file and without a stored tempo needs the estimate; audio keeps the
    // buffer alive for it.
    const bool estimate = song && !session->bpm;
    std::shared_ptr<const pcm::AudioBuffer> audio = song ? song->decodedAudio : nullptr;
    sink_.send(ProjectOpenedEvent{job.ticket, std::move(*session), std::move(*source),
                                  std::move(song), std::move(notices)});
    if (estimate && audio) send_tempo(*audio);
  }

 private:
  // Returns void, so that a step can report and leave in one return statement.
  void fail(std::string message) { sink_.send(FailedEvent{sink_.ticket(), std::move(message)}); }

  void send_tempo(const pcm::AudioBuffer& audio) {
    // Starts as a failure, so a missing service and a failed estimate look the same to the
    // receiver: no tempo and a value of 0. The error text is not forwarded, and the job does not
    // fail over it.
    std::expected<float, std::string> tempo = std::unexpected(std::string());
    if (services_.estimate_tempo) tempo = services_.estimate_tempo(audio);
    TempoEstimatedEvent event{sink_.ticket(), tempo.has_value(), tempo.value_or(0.0f)};
    sink_.send(std::move(event));
  }

  // The returned callback captures this, so it may be used only while the runner exists.
  StemLoadProgress stem_progress() {
    return [this](std::uint64_t step, std::uint64_t total, float fraction) {
      sink_.report(StageRecord{WorkerStage::LoadStems, false, StageCounts{step, total}}, fraction);
    };
  }

  ProgressSink& sink_;
  const WorkerServices& services_;
  const pcm::CancelToken& shutdown_;
};

}  // namespace

void run_worker(base::Receiver<WorkerJob> jobs, base::Sender<WorkerEvent> events, UiWaker waker,
                const WorkerServices& services, const pcm::CancelToken& shutdown) {
  // Ends when recv has no job to give, which is how dropping the sending side in shutdown stops an
  // idle worker.
  while (auto job = jobs.recv()) {
    // A fresh sink for each job, so progress and results cannot carry the ticket of an earlier
    // one.
    ProgressSink sink(events, waker, job_ticket(*job), shutdown);
    JobRunner runner(sink, services, shutdown);
    try {
      std::visit(runner, *job);
    } catch (...) {
      // A step that throws still ends its job with one result.
      sink.send(FailedEvent{sink.ticket(), base::panic_message(std::current_exception())});
    }
    job.reset();  // the job's buffers go before the next wait
  }
}

// ----- the thread and its channels -----

struct JobWorker::Control {
  // Held through a shared pointer by both sides: a thread that shutdown had to detach still finds
  // its token and mutex here after the JobWorker is gone.
  pcm::CancelToken shutdown;
  std::mutex mutex;
  std::condition_variable done;
  // Guarded by mutex, and set once, after run_worker has returned.
  bool finished = false;
};

std::expected<JobWorker, std::string> JobWorker::start(UiWaker waker, WorkerServices services) {
  auto [job_tx, job_rx] = base::make_bounded_channel<WorkerJob>(kJobChannelCapacity);
  auto [event_tx, event_rx] = base::make_bounded_channel<WorkerEvent>(kEventChannelCapacity);
  auto control = std::make_shared<Control>();
  JobWorker worker;
  try {
    // The thread takes over the job receiver, event sender, waker and services; the only thing it
    // shares with the JobWorker directly is control.
    worker.thread_ = std::thread([control, jobs = std::move(job_rx), events = std::move(event_tx),
                                  waker = std::move(waker),
                                  services = std::move(services)]() mutable {
      base::set_current_thread_name("tamblin-worker");
      run_worker(std::move(jobs), std::move(events), std::move(waker), services, control->shutdown);
      {
        // Set under the mutex and before the notify, so a waiter cannot test the flag, miss the
        // change and sleep on.
        std::lock_guard lock(control->mutex);
        control->finished = true;
      }
      control->done.notify_all();
    });
  } catch (const std::system_error& e) {
    return std::unexpected("Failed to start worker thread: " + e.code().message());
  }
  // Filled in only once the thread runs. After a failed start control_ is still empty, and the
  // destructor's shutdown returns at once.
  worker.jobs_ = std::move(job_tx);
  worker.events_ = std::move(event_rx);
  worker.control_ = std::move(control);
  return worker;
}

JobWorker::JobWorker(JobWorker&&) noexcept = default;

JobWorker& JobWorker::operator=(JobWorker&& other) noexcept {
  if (this != &other) {
    // The current thread has to be joined or detached first, since assigning over a joinable
    // std::thread terminates the program. This can block for the default bound.
    shutdown();
    jobs_ = std::move(other.jobs_);
    events_ = std::move(other.events_);
    control_ = std::move(other.control_);
    thread_ = std::move(other.thread_);
  }
  return *this;
}

JobWorker::~JobWorker() {
  shutdown();
}

// Does not wait for room: a full queue is reported as busy, and any other failure as an
// unavailable worker.
std::expected<void, std::string> JobWorker::submit(WorkerJob job) {
  auto sent = jobs_.try_send(std::move(job));
  if (sent) return {};
  return std::unexpected(std::string(sent.error() == base::TrySendError::Full
                                         ? "Background worker queue is busy"
                                         : "Background worker is unavailable"));
}

std::optional<WorkerEvent> JobWorker::next_event() {
  auto event = events_.try_recv();
  if (!event) return std::nullopt;
  return std::move(*event);
}

// Dropping jobs_ and cancelling the token both come before the wait; otherwise an idle worker
// would sit in recv until the bound ran out. A second call returns at once, because the thread is
// no longer joinable after a join or a detach.
void JobWorker::shutdown(std::chrono::milliseconds bound) {
  if (!control_ || !thread_.joinable()) return;
  jobs_.reset();
  control_->shutdown.cancel();
  events_.reset();
  bool ended = false;
  {
    std::unique_lock lock(control_->mutex);
    // The predicate also covers a worker that finished before this wait began, whose notify is
    // long past.
    ended = control_->done.wait_for(lock, bound, [&] { return control_->finished; });
  }
  if (thread_.joinable()) {
    if (ended) {
      // Little is left to wait for, as the thread sets finished after its last job.
      thread_.join();
    } else {
      // The step outlasted the bound. The thread runs on by itself with its own share of control_,
      // and the caller is not held up.
      thread_.detach();
    }
  }
}

// Also false for an object without a Control, such as one that has been moved from.
bool JobWorker::finished() const {
  if (!control_) return false;
  std::lock_guard lock(control_->mutex);
  return control_->finished;
}

}  // namespace tamblin
