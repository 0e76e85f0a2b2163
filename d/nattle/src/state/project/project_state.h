#pragma once
// The editor's project-side operations: the recent-projects list kept across runs,
// the patch heard now, keeping the sound of a running Dod Ederez preview, and the one
// attempt per frame that opens a preview from the analysis. [ui thread]

#include <cstddef>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/atomic_file.h"
#include "nattle/api/audition.h"
#include "nattle/api/program_editor.h"
#include "nattle/service/report/mix_report.h"
#include "nattle/service/tracks/passages.h"
#include "ostrel/state/persisted_memory.h"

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

// The list as the store holds it, cut to eight.
RecentProjects recall_recent_projects(const ostrel::PersistedMemory& memory);
// None empties the list (the current path stays); a UTF-8 path moves to the front
// once, any path becomes the current one. The list is then saved.
std::expected<void, base::AtomicWriteError> remember_project(
    RecentProjects& recent, ostrel::PersistedMemory& memory,
    const std::optional<std::filesystem::path>& path);

// The running preview's audible patch, else the project's blended one.
Patch heard_patch(const ProgramEditor& project, const std::optional<Audition>& preview);
// Applies a running preview to the project as one undo step and drops it; true when
// no preview is left open (a refused apply keeps the preview and answers false).
bool commit_preview(ProgramEditor& project, std::optional<Audition>& preview);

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
