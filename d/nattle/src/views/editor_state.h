#pragma once
// The part of the mix-bus editor's state that its commands, dialogs, workers and
// status texts work on. This plug-in always works on the host's input: there is no
// source of its own and no project path. [ui thread]

#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fx/mixbus/mix_chain.h"
#include "nattle/api/program_editor.h"
#include "nattle/infra/files_worker.h"
#include "nattle/infra/preset_library.h"
#include "nattle/model/program.h"
#include "nattle/realtime/meter_channel.h"
#include "nattle/service/scope/scope_service.h"
#include "state/project/project_state.h"
#include "views/editor_records.h"
#include "views/file_dialog_slot.h"
#include "views/frame/comparison_port.h"
#include "views/library/library.h"

namespace nattle::views {

// The editor's end of the "Nattle files" worker; tests stand in with a script.
class FileJobPort {
 public:
  virtual ~FileJobPort() = default;
  // Busy while a job is out or the worker has gone.
  virtual std::expected<void, FailureKind> send(FilesJob job, const ProgramEditor& editor) = 0;
  // Nothing while idle or waiting; Busy when the worker ended with a job out.
  virtual std::expected<std::optional<FilesResult>, FailureKind> poll() = 0;
  virtual void cancel() noexcept = 0;
  virtual std::optional<float> progress() const noexcept = 0;
  virtual bool busy() const noexcept = 0;
};

// The engine's worker behind the port.
std::unique_ptr<FileJobPort> files_worker_port(FilesWorker worker);

struct ReferenceTrack {
  SharedTrack audio;
  std::shared_ptr<const TrackAnalysis> analysis;
  std::string name;  // the file name, as lossy text
};

// The preset library as this editor last heard of it, and its dialog.
struct PresetState {
  LibraryListing listing;
  PresetDialog dialog;
  std::string name_field;
  PresetDialog last_sent;                    // kind None: nothing sent
  std::optional<base::Uuid> current_preset;  // the id of the preset applied or written
  std::optional<PresetLibrary> worker;       // started by the first job
  // Where the worker starts; none is the user's preset folder.
  std::optional<std::filesystem::path> folder;
};

// The status of a new editor state, a catalog key as every status and notice is
// (views/status_texts.h).
inline constexpr std::string_view kHostInputStatus = "status.host_input";

struct EditorState {
  static constexpr std::uint32_t kInitialRate = 48000;

  explicit EditorState(const Program& program, std::shared_ptr<DialogProvider> dialogs)
      : program_state(program), dialog(std::move(dialogs)) {}

  ProgramEditor program_state;
  bool assist_open = false;
  bool host_input = true;
  bool live_input = false;
  std::optional<std::filesystem::path> source_path;  // none with host input
  std::string source_name;
  std::optional<std::filesystem::path> project_path;  // none with host input
  std::optional<ReferenceTrack> reference;
  PresetState presets;
  std::unique_ptr<FileJobPort> file_worker;  // none when it failed to start
  std::filesystem::path file_job_path;       // of the job last sent
  FileDialogSlot dialog;
  RepaintHandle repaint = std::make_shared<studio::NotifierSlot>();
  std::string_view status = kHostInputStatus;
  std::optional<std::string_view> notice;
  std::optional<std::string> busy_title;
  float position = 0.0f;
  std::optional<Passage> loop;
  bool repeat = false;
  bool match_level = false;
  fx::mixbus::ListenMode listen_mode = fx::mixbus::ListenMode::Normal;
  bool export_panel = false;
  std::uint32_t sample_rate = kInitialRate;
  UiFlags flags;
  // The live analysis of the host's input, fed from the audio side's meter data (both
  // none when the editor has no meter channel). The assist job reads the analysis.
  std::shared_ptr<MeterChannel> meters;
  std::unique_ptr<ScopeService> analysis;
  // Dod Ederez: the capture job and, once it has analysed the input, the comparison.
  std::unique_ptr<AssistJob> assist;
  std::unique_ptr<ComparisonPort> comparison;
  bool show_changes = true;  // the compare bar's changes toggle
  std::uint8_t display = 0;  // the display selector; 6 the spectrum
  bool meters_hidden = false;
  // The starred factory sounds as the toolkit memory held them when the state was made
  // (ascending, no duplicates).
  std::vector<std::uint64_t> starred_sounds;
  // The recent projects as the editor's persisted store held them when the state was
  // made; clearing the list writes the store.
  project::RecentProjects recent_projects;
  // The preset library's own state; its starred factory sounds and user presets are
  // read from the toolkit memory when the state is made.
  library::LibraryState library;
};

// One open editor. The host bridge and the host edit sink belong to the host
// synchronisation beside it; this keeps what the frame cycle needs to find them.
struct EditorApp {
  static constexpr std::uint64_t kNoGeneration = ~std::uint64_t{0};

  std::optional<EditorState> state;  // made by the first frame
  Program last_synced = initial_program();
  std::uint64_t seen_generation = kNoGeneration;
  // Set from any thread by every request for a frame; the frame cycle reads and
  // clears it (wants_repaint).
  std::shared_ptr<std::atomic<bool>> repaint = std::make_shared<std::atomic<bool>>(false);
};

// Makes the state on the first frame and points its repaint signal at the app's
// flag, so that dialog wakers, workers and dispatch all reach wants_repaint.
EditorState& ensure_editor_state(EditorApp& app, const Program& program,
                                 std::shared_ptr<DialogProvider> dialogs);
// True once after any request for a frame. [ui thread]
bool take_repaint_request(EditorApp& app) noexcept;

}  // namespace nattle::views
