#pragma once
// "Nattle files": the one background thread per plug-in instance that runs the
// slow file and analysis jobs. The editor sends one job at a time with the sound
// it hears, polls once per frame, reads the progress and may cancel; it never
// waits for the worker, except when the handle is dropped (the job in hand is
// cancelled and the thread joined, so no thread outlives the plug-in).

#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <thread>
#include <variant>

#include "base/bounded_channel.h"
#include "fx/mixbus/patch.h"
#include "nattle/api/engine_error.h"
#include "nattle/api/program_editor.h"
#include "nattle/infra/export_file.h"
#include "nattle/infra/project_bundle.h"
#include "nattle/service/tracks/track_jobs.h"
#include "nattle/service/tracks/track_open.h"
#include "nattle/service/tracks/track_progress.h"

namespace nattle {

namespace files_jobs {
struct OpenDemo {};
struct OpenProject {
  std::filesystem::path path;
};
struct SaveProject {
  std::filesystem::path path;
  ProjectRecord record;  // its program must be the live one
};
struct OpenAudio {
  std::filesystem::path path;
};
struct OpenReference {
  std::filesystem::path path;
};
// Renders `source` with the heard patch, then writes the WAV file.
struct Export {
  SharedTrack source;
  std::filesystem::path path;
  ExportFormat format = ExportFormat::Int24;
};
// Writes the heard patch sent with the job as a sound file.
struct SaveSoundFile {
  std::filesystem::path path;
};
struct LoadSoundFile {
  std::filesystem::path path;
};
struct MatchLoudness {
  SharedTrack source;
  float target = -14.0f;  // LUFS
};
}  // namespace files_jobs

// The order of the alternatives is the job kind's number (0..8), which a result
// carries back.
using FilesJob =
    std::variant<files_jobs::OpenDemo, files_jobs::OpenProject, files_jobs::SaveProject,
                 files_jobs::OpenAudio, files_jobs::OpenReference, files_jobs::Export,
                 files_jobs::SaveSoundFile, files_jobs::LoadSoundFile, files_jobs::MatchLoudness>;

// A project opened, with the analysis of its source (and of its reference).
struct OpenedProject {
  ProjectRecord record;
  std::unique_ptr<TrackAnalysis> source_analysis;
  std::unique_ptr<TrackAnalysis> reference_analysis;  // with a reference only
};
struct SavedProject {
  std::filesystem::path path;  // the file written
};
struct Exported {};
struct SavedSoundFile {};
// The clean patch read from a sound file; the editor decides where it goes.
struct LoadedSoundFile {
  fx::mixbus::Patch patch;
};

using FilesOutcome = std::variant<OpenedTrack, OpenedProject, SavedProject, Exported,
                                  SavedSoundFile, LoadedSoundFile, LoudnessMatch>;

// The answer to one job: which job (the FilesJob index) and what came of it.
struct FilesResult {
  std::size_t job = 0;
  std::expected<FilesOutcome, FailureKind> outcome;
};

// Runs one job on the calling thread. [worker]
FilesResult run_files_job(FilesJob job, const fx::mixbus::Patch& heard, ProgressCell& cell);

class FilesWorker {
 public:
  // Starts "Nattle files"; a thread that cannot start is Busy. [ui thread]
  static std::expected<FilesWorker, FailureKind> start(ProgressCell::Notifier notifier);
  FilesWorker(FilesWorker&&) noexcept = default;
  FilesWorker& operator=(FilesWorker&&) noexcept;
  ~FilesWorker();

  // Busy while a job is out or the worker has gone; Invalid for a project save
  // whose program is not the live one. [ui thread]
  std::expected<void, FailureKind> send(FilesJob job, const ProgramEditor& editor);
  // Nothing while idle or waiting; the result once it arrived; Busy when the
  // worker ended with a job out. [ui thread]
  std::expected<std::optional<FilesResult>, FailureKind> poll();
  // The running job stops at its next progress report. [ui thread]
  void cancel() noexcept;
  // The running job's progress 0..1 while busy. [ui thread]
  std::optional<float> progress() const noexcept;
  bool busy() const noexcept { return busy_; }

 private:
  struct Message {
    FilesJob job;
    fx::mixbus::Patch heard;
  };
  FilesWorker() = default;
  void stop() noexcept;

  base::Sender<Message> jobs_;
  base::Receiver<FilesResult> results_;
  std::shared_ptr<ProgressCell> cell_;
  std::thread thread_;
  bool busy_ = false;
};

}  // namespace nattle
