/*
 * Connects the editor's project actions to the persisted store, the program editor and the running
 * preview. The recent list is filtered when it is read and written back whole after each change.
 * The analysis attempt is a chain of early exits meant to be called again on later frames: only
 * the exits that answer Waiting leave the request set.
 */
#include "state/project/project_state.h"

#include <algorithm>

#include "base/utf8.h"
#include "shell/picker/file_picker.h"

namespace nattle::project {
namespace {

// The full share: a single recent frame without signal keeps a live attempt waiting.
constexpr float kAllFramesActive = 1.0f;

bool usable(const std::optional<MixReport>& report) {
  return report.has_value() && report->state != MixReportState::Unusable;
}

// The failing exits share this step, so each clears the request and leaves the same text for the
// dialog.
AnalysisStep no_signal(MixAssistRequest& request) {
  request.requested = false;
  request.failure = std::string(kNoSignalMessage);
  return AnalysisStep::NoSignal;
}

}  // namespace

std::optional<std::filesystem::path> editor_memory_file() {
  return ostrel::PersistedMemory::config_file("nattle", "editor-memory.json");
}

RecentProjects recall_recent_projects(const ostrel::PersistedMemory& memory) {
  RecentProjects recent;
  recent.paths = memory.text_list(kRecentProjectsKey);
  // Only project bundles belong in the list: a stored audio file or an empty entry is
  // dropped before the list is cut, so it never takes a bundle's place.
  std::erase_if(recent.paths, [](const std::string& p) {
    return p.empty() || !base::is_valid_utf8(p) || !picker::is_project_path(p);
  });
  if (recent.paths.size() > kRecentProjectLimit) recent.paths.resize(kRecentProjectLimit);
  return recent;
}

std::expected<void, base::AtomicWriteError> remember_project(
    RecentProjects& recent, ostrel::PersistedMemory& memory,
    const std::optional<std::filesystem::path>& path) {
  if (!path) {
    recent.paths.clear();
  } else {
    const std::string bytes = path->native();
    // A path that is not UTF-8 is left out of the list but still becomes the current one below.
    if (base::is_valid_utf8(bytes)) {
      // Erasing before the insert moves a known project to the front without a duplicate. The
      // match is on exact bytes.
      std::erase(recent.paths, bytes);
      recent.paths.insert(recent.paths.begin(), bytes);
      if (recent.paths.size() > kRecentProjectLimit) recent.paths.resize(kRecentProjectLimit);
    }
    recent.current = *path;
  }
  memory.set_text_list(kRecentProjectsKey, recent.paths);
  // `recent` keeps its change even when the save answers an error.
  return memory.save();
}

Patch heard_patch(const ProgramEditor& project, const views::ComparisonPort* preview) {
  if (preview) {
    if (std::optional<Patch> audible = preview->audible()) return *audible;
  }
  return project.heard_patch();
}

std::expected<void, EngineError> commit_preview(ProgramEditor& project,
                                                std::unique_ptr<views::ComparisonPort>& preview) {
  if (!preview) return {};
  // The answer is taken before the reset, because the reset destroys the port that gives it.
  const std::expected<void, EngineError> kept = preview->keep(project);
  preview.reset();
  return kept;
}

AnalysisStep run_mix_assist_analysis(MixAssistSource& source, MixAssistRequest& request) {
  if (!request.requested) return AnalysisStep::Idle;
  if (source.preview_running()) {
    request.requested = false;
    return AnalysisStep::AlreadyOpen;
  }
  std::optional<MixReport> report;
  if (source.live_mode()) {
    // A live input that is still quiet is not a failure: try again next frame.
    if (!(source.live_activity() >= kAllFramesActive)) return AnalysisStep::Waiting;
    report = source.live_snapshot();
  } else if (!source.has_source_analysis()) {
    if (source.job_running()) return AnalysisStep::Waiting;
    return no_signal(request);
  } else if (!source.has_source_audio()) {
    return no_signal(request);
  } else {
    report = source.analyze_source();
  }
  // Cleared before the report is judged, so a failed analysis is not run again each frame.
  request.requested = false;
  if (!usable(report)) return no_signal(request);
  if (!source.open_preview(*report)) return no_signal(request);
  request.preview_opened = true;
  return AnalysisStep::Opened;
}

}  // namespace nattle::project
