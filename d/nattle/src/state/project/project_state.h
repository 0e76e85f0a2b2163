#pragma once
// The editor's project-side operations: the recent-projects list kept across runs,
// the patch heard now, keeping the sound of a running Dod Ederez preview, and the one
// attempt per frame that opens a preview from the analysis. [ui thread]

#include <cstddef>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/atomic_file.h"
#include "nattle/api/program_editor.h"
#include "nattle/service/report/mix_report.h"
#include "nattle/service/tracks/passages.h"
#include "ostrel/state/persisted_memory.h"
#include "views/frame/comparison_port.h"

namespace nattle::project {

inline constexpr std::size_t kRecentProjectLimit = 8;
inline constexpr std::string_view kRecentProjectsKey = "nat.recent.projects";
inline constexpr std::string_view kWelcomeKey = "nat.welcome";
inline constexpr std::string_view kNoSignalMessage = "No signal to analyze";

// $XDG_CONFIG_HOME/nattle/editor-memory.json (else under ~/.config).
std::optional<std::filesystem::path> editor_memory_file();

struct RecentProjects {
  std::vector<std::string> paths;  // newest first, at most eight
  std::optional<std::filesystem::path> current;
};

// The list as the store holds it, its project bundles only (extension "ntlproject"
// in any case), cut to eight.
RecentProjects recall_recent_projects(const ostrel::PersistedMemory& memory);
// None empties the list (the current path stays); a UTF-8 path moves to the front
// once, any path becomes the current one. The list is then saved.
std::expected<void, base::AtomicWriteError> remember_project(
    RecentProjects& recent, ostrel::PersistedMemory& memory,
    const std::optional<std::filesystem::path>& path);

// The patch heard now: the running preview's version when one of its edits is heard,
// else the project's blended one (also while the preview plays the own version).
Patch heard_patch(const ProgramEditor& project, const views::ComparisonPort* preview);
// Keeps the running preview's heard edit in the project as one undo step and drops the
// preview, also when keeping fails (the error is answered); none running keeps nothing.
std::expected<void, EngineError> commit_preview(ProgramEditor& project,
                                                std::unique_ptr<views::ComparisonPort>& preview);

// The engine's side of opening a preview, behind which the editor keeps its analysis,
// source and job slot.
class MixAssistSource {
 public:
  virtual ~MixAssistSource() = default;
  virtual bool preview_running() const = 0;
  virtual bool live_mode() const = 0;  // host or live input
  // The share of the live analyzer's recent frames that carry signal (0..1).
  virtual float live_activity() const = 0;
  virtual std::optional<MixReport> live_snapshot() = 0;
  virtual bool has_source_analysis() const = 0;
  virtual bool job_running() const = 0;
  virtual bool has_source_audio() const = 0;
  // The loaded source's analysis at its sample rate.
  virtual std::optional<MixReport> analyze_source() = 0;
  // Pushes the program into the undo history when it changed since the last push,
  // builds the preview, chooses its passage, starts its player when the job slot is
  // idle and installs it; false when no preview could be built.
  virtual bool open_preview(const MixReport& report) = 0;
};

struct MixAssistRequest {
  bool requested = false;
  bool preview_opened = false;
  std::optional<std::string> failure;  // the failure dialog's text
};

enum class AnalysisStep { Idle, Waiting, NoSignal, Opened, AlreadyOpen };
// One attempt while requested: waits (request kept) on a quiet live input or a source
// still being analysed; any missing signal ends the request with one message.
AnalysisStep run_mix_assist_analysis(MixAssistSource& source, MixAssistRequest& request);

}  // namespace nattle::project
