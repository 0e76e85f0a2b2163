/*
 * Runs file jobs on one background thread so that the caller does not wait for disk or analysis.
 * send posts a job together with the patch heard at that moment, run_files_job carries it out, and
 * poll collects the result. One job is in flight at a time, guarded by busy_, which stays set
 * until poll has taken the result or found the channel closed. A ProgressCell shared by both sides
 * carries progress one way and the cancel flag the other.
 */
#include "nattle/infra/files_worker.h"

#include <system_error>
#include <utility>

#include "infra/files/named_thread.h"
#include "nattle/infra/plugin_state.h"
#include "nattle/service/tracks/track_analysis.h"

namespace nattle {

namespace {

// Jobs of this worker are posted one at a time; the room only spares the sender
// a wait when a result has not been polled yet.
constexpr std::size_t kChannelRoom = 2;

std::expected<FilesOutcome, FailureKind> open_and_analyse(const files_jobs::OpenProject& job,
                                                          ProgressCell& cell,
                                                          ProgressThrottle& throttle) {
  // Reading the bundle takes the first 0.4, the analyses share the rest.
  auto record = open_project(job.path, cell, throttle, [](float f) { return 0.4f * f; });
  if (!record) return std::unexpected(record.error());
  // With a reference the source analysis runs from 0.4 to 0.7 and the reference from 0.7 to 1;
  // without one the source takes all of 0.4 to 1. Half-way through the source is thus 0.55 or 0.7.
  const float split = record->reference ? 0.7f : 1.0f;
  auto source = analyse_track(
      *record->source.track, cell, throttle, [split](float f) { return 0.4f + (split - 0.4f) * f; },
      split);
  if (!source) return std::unexpected(source.error());
  // The record is moved from here on, so the reference is read through opened.
  OpenedProject opened{std::move(*record), std::move(*source), nullptr};
  if (opened.record.reference) {
    auto reference = analyse_track(
        *opened.record.reference->track, cell, throttle,
        [split](float f) { return split + (1.0f - split) * f; }, 1.0f);
    if (!reference) return std::unexpected(reference.error());
    opened.reference_analysis = std::move(*reference);
  }
  return opened;
}

// Turns a typed result into the common outcome, passing a failure on unchanged.
template <class T>
std::expected<FilesOutcome, FailureKind> lift(std::expected<T, FailureKind> r) {
  if (!r) return std::unexpected(r.error());
  return FilesOutcome(std::move(*r));
}

}  // namespace

FilesResult run_files_job(FilesJob job, const fx::mixbus::Patch& heard, ProgressCell& cell) {
  // One throttle serves the whole job, so an export's render and its write share it.
  ProgressThrottle throttle;
  // The index goes back with the result and tells the receiver which kind of job it belongs to,
  // even when the outcome is a failure.
  const std::size_t index = job.index();
  auto outcome = std::visit(
      [&](auto& j) -> std::expected<FilesOutcome, FailureKind> {
        using J = std::decay_t<decltype(j)>;
        if constexpr (std::is_same_v<J, files_jobs::OpenDemo>) {
          return lift(open_demo(cell, throttle));
        } else if constexpr (std::is_same_v<J, files_jobs::OpenProject>) {
          return open_and_analyse(j, cell, throttle);
        } else if constexpr (std::is_same_v<J, files_jobs::SaveProject>) {
          auto saved = save_project(j.path, j.record, cell, throttle);
          if (!saved) return std::unexpected(saved.error());
          return SavedProject{std::move(*saved)};
        } else if constexpr (std::is_same_v<J, files_jobs::OpenAudio>) {
          return lift(open_audio_file(j.path, cell, throttle));
        } else if constexpr (std::is_same_v<J, files_jobs::OpenReference>) {
          return lift(open_reference_file(j.path, cell, throttle));
        } else if constexpr (std::is_same_v<J, files_jobs::Export>) {
          // An export needs a source track; a null one is refused before it is dereferenced.
          if (!j.source) return std::unexpected(FailureKind::Invalid);
          auto rendered = render_track(*j.source, heard, cell, throttle);
          if (!rendered) return std::unexpected(rendered.error());
          auto written = write_export_file(*rendered->track, j.path, j.format, cell, throttle);
          if (!written) return std::unexpected(written.error());
          return Exported{};
        } else if constexpr (std::is_same_v<J, files_jobs::SaveSoundFile>) {
          auto saved = save_sound_file(j.path, heard);
          if (!saved) return std::unexpected(saved.error());
          return SavedSoundFile{};
        } else if constexpr (std::is_same_v<J, files_jobs::LoadSoundFile>) {
          auto loaded = load_sound_file(j.path);
          if (!loaded) return std::unexpected(loaded.error());
          return LoadedSoundFile{*loaded};
        } else {
          // A job type added to the variant without a branch of its own stops the build here.
          static_assert(std::is_same_v<J, files_jobs::MatchLoudness>);
          if (!j.source) return std::unexpected(FailureKind::Invalid);
          return lift(match_loudness(*j.source, heard, j.target, cell, throttle));
        }
      },
      job);
  return {index, std::move(outcome)};
}

std::expected<FilesWorker, FailureKind> FilesWorker::start(ProgressCell::Notifier notifier) {
  FilesWorker worker;
  auto [job_sender, job_receiver] = base::make_bounded_channel<Message>(kChannelRoom);
  auto [result_sender, result_receiver] = base::make_bounded_channel<FilesResult>(kChannelRoom);
  worker.jobs_ = std::move(job_sender);
  worker.results_ = std::move(result_receiver);
  worker.cell_ = std::make_shared<ProgressCell>();
  worker.cell_->set_notifier(std::move(notifier));
  try {
    // The thread owns its channel ends and a share of the cell, and holds no pointer to the
    // worker, so the worker object can be moved while the thread runs.
    worker.thread_ = start_named_thread(
        "Nattle files", [jobs = std::move(job_receiver), results = std::move(result_sender),
                         cell = worker.cell_]() mutable {
          // The loop ends when the job sender is gone, or when the result can no longer be
          // delivered.
          while (auto message = jobs.recv()) {
            FilesResult result = run_files_job(std::move(message->job), message->heard, *cell);
            if (!results.send(std::move(result))) return;
            // Notified after the send, so a poll made in answer finds the result waiting.
            cell->notify();
          }
        });
  } catch (const std::system_error&) {
    return std::unexpected(FailureKind::Busy);
  }
  return worker;
}

FilesWorker& FilesWorker::operator=(FilesWorker&& other) noexcept {
  if (this != &other) {
    // The old thread must be joined first: assigning to a std::thread that is still joinable ends
    // the process.
    stop();
    jobs_ = std::move(other.jobs_);
    results_ = std::move(other.results_);
    cell_ = std::move(other.cell_);
    thread_ = std::move(other.thread_);
    busy_ = std::exchange(other.busy_, false);
  }
  return *this;
}

FilesWorker::~FilesWorker() {
  stop();
}

void FilesWorker::stop() noexcept {
  // Nothing to do for a worker that was moved from or never got its thread.
  if (!thread_.joinable()) return;
  // The job in hand stops at its next report (every few thousand frames), so the
  // join is short; the thread must not outlive the module that holds its code.
  if (cell_) cell_->set_cancel(true);
  // Both channel ends go before the join. The thread may be waiting for a job or for room to send
  // a result, and would otherwise never wake.
  jobs_.reset();
  results_ = base::Receiver<FilesResult>();
  thread_.join();
}

std::expected<void, FailureKind> FilesWorker::send(FilesJob job, const ProgramEditor& editor) {
  if (busy_) return std::unexpected(FailureKind::Busy);
  // A save is refused when its record no longer holds the editor's current program, so an outdated
  // state is not written.
  if (const auto* save = std::get_if<files_jobs::SaveProject>(&job);
      save != nullptr && !(save->record.program == editor.program()))
    return std::unexpected(FailureKind::Invalid);
  // Cleared before the job is posted; a flag left from an earlier cancel would stop the new job at
  // its first report.
  cell_->set_cancel(false);
  cell_->set_progress(0.0f);
  // If the channel refuses the job, busy_ stays false and the caller may send again.
  if (!jobs_.try_send(Message{std::move(job), editor.heard_patch()}))
    return std::unexpected(FailureKind::Busy);
  busy_ = true;
  return {};
}

std::expected<std::optional<FilesResult>, FailureKind> FilesWorker::poll() {
  // An empty optional means either that nothing was sent or that the job is still running.
  if (!busy_) return std::optional<FilesResult>();
  auto result = results_.try_recv();
  if (result) {
    busy_ = false;
    return std::optional<FilesResult>(std::move(*result));
  }
  // A closed channel means the thread has ended without a result, so the worker stops waiting for
  // one.
  if (result.error() == base::TryRecvError::Closed) {
    busy_ = false;
    return std::unexpected(FailureKind::Busy);
  }
  return std::optional<FilesResult>();
}

void FilesWorker::cancel() noexcept {
  // Just raises the flag. The job still ends with a result, which has to be polled before another
  // can be sent.
  if (cell_) cell_->set_cancel(true);
}

std::optional<float> FilesWorker::progress() const noexcept {
  if (!busy_ || !cell_) return std::nullopt;
  return cell_->progress();
}

}  // namespace nattle
