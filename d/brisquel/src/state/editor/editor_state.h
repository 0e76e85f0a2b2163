#pragma once
// EditorState: the melody editor's one state object. Once per frame `update` takes
// a snapshot through the bridge, keeps the local editable score in step with the
// engine's, follows the host program's appearance and language, builds the
// WorkspaceView every view draws from, lets the frame draw, and applies the actions
// the views appended: transport, capture, job and export actions itself, score
// edits through `apply_edit_action`. Edits change the local score first and are
// then sent to the engine as a whole new score.
//
// Threads: every call on the editor host's one thread (Concurrency: only the bridge
// is shared, and each of its calls locks the engine alone; no lock spans a frame).

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "brisquel/domain/preset_manifest.h"
#include "brisquel/domain/score_session.h"
#include "ostrel/hosting/file_dialog.h"
#include "ostrel/state/host_bridge.h"
#include "ostrel/studio/piano_roll/model.h"
#include "plugin/abi/editor_bridge.h"
#include "state/editor/editor_action.h"
#include "state/editor/editor_app.h"
#include "state/editor/midi_export.h"

namespace brisquel::editor {

using plugin::EditorBridge;

// One copied note of the editor's private clipboard.
struct ClipNote {
  double offset_s = 0.0;  // start minus the earliest copied start
  std::uint8_t pitch = 0;
  std::uint8_t velocity = 0;
  double duration_s = 0.0;
  friend bool operator==(const ClipNote&, const ClipNote&) = default;
};

struct ProgressRecord {
  std::uint32_t kind = 2;  // 0 without a known fraction, 1 with one, 2 none
  float fraction = 0.0f;   // 0..1
  float elapsed_s = 0.0f;
  std::uint8_t phase = 0;  // 0..4
};

// Everything the views draw from, built once per frame and never changed after.
struct WorkspaceView {
  std::uint64_t score_state = 2;  // 0 with a score, 2 without
  const ScoreSession* score = nullptr;
  const ostrel::studio::RollNotes* roll_notes = nullptr;
  std::uint64_t edit_count = 0;
  bool can_undo = false;
  bool can_redo = false;
  bool has_notes = false;
  double captured_s = 0.0;
  std::uint64_t captured_midi_notes = 0;
  std::optional<std::string> phase_text;
  std::optional<std::string> error_text;
  ProgressRecord progress;
  bool capturing = false;
  bool captured_track = false;
  bool job_running = false;
  std::string title;
  std::uint8_t title_missing = 0;  // 2 when `title` is empty
  const ManifestPreset* preset = nullptr;
  const Manifest* preset_catalog = nullptr;
  double playhead_s = 0.0;
  double timeline_s = 0.0;
  bool playing = false;
  std::string status_line;
  std::string tempo_line;
};

class EditorState;

// Draws the whole editor window from the view; the actions its views asked for, in
// the order they arose.
class EditorFrame {
 public:
  virtual ~EditorFrame() = default;
  virtual std::vector<EditorAction> show(ui::Ui& ui, const WorkspaceView& view,
                                         EditorState& state) = 0;
};

// What an editor is built with besides its bridge; the defaults are the product's.
struct EditorServices {
  std::unique_ptr<EditorFrame> frame;          // null: a frame that draws nothing
  std::shared_ptr<ostrel::FileDialog> dialog;  // null: zenity's save dialog
};

class EditorState final : public EditorApp {
 public:
  // The constructor the plug-in registers for every editor host.
  static std::unique_ptr<EditorApp> create(std::shared_ptr<EditorBridge> bridge);

  explicit EditorState(std::shared_ptr<EditorBridge> bridge, EditorServices services = {});

  void prepare(ui::Context& ctx) override;
  void update(ui::Ui& ui) override;
  void on_close() override;
  bool wants_repaint() override;

  // The kit's language once from the system, then the host program's when it changes.
  void sync_language(ui::Context& ctx);
  // The end of every applied score edit: roll and selection follow, the engine gets
  // the new score.
  void score_changed();
  void rebuild_roll();
  void prune_selection();
  // The score edits; `frame` is this frame's snapshot (its title names a new score).
  void apply_edit_action(const EditorAction& action, const EditorSnapshot& frame);
  void copy_selection();
  // The selection, or every note of the score when nothing is selected.
  std::vector<std::uint64_t> selected_or_all_notes() const;

  // ----- the fields the views read and write -----
  ostrel::studio::PianoRollState roll_view;  // roll_view.tempo_bpm is the grid tempo
  NoteSelection selection;
  bool about_open = false;
  bool velocity_colors = true;
  bool smooth_bends = true;
  bool follow_playhead = true;
  std::uint8_t appearance = 2;  // 0 follow the context, 1 light, 2 dark
  std::optional<ScoreSession> score;
  Manifest preset_catalog;
  ostrel::studio::RollNotes roll_notes;
  double roll_end_s = 0.0;
  std::vector<ClipNote> clipboard;
  std::uint64_t seen_score_revision = 0;
  std::uint64_t seen_change_counter = 0;
  ostrel::HostFollower host_follower;  // the host's last appearance and language
  bool fonts_installed = false;
  bool language_ready = false;
  bool busy = false;
  std::uint8_t language = 0;

  double grid_tempo() const noexcept { return roll_view.tempo_bpm; }
  const std::shared_ptr<EditorBridge>& bridge() const noexcept { return bridge_; }

 private:
  void take_score(std::optional<SingleTrackScore> incoming);
  void apply_action(const EditorAction& action, const EditorSnapshot& frame);
  // The edits that need no score; false for every other action.
  bool apply_scoreless_action(const EditorAction& action, const EditorSnapshot& frame);
  void apply_score_edit(ScoreSession& score, const EditorAction& action,
                        const EditorSnapshot& frame);
  // The edits of notes' pitch, time and velocity; false for the others.
  bool apply_note_edit(ScoreSession& score, const EditorAction& action);
  void capture_gesture(float value);
  void audition(std::uint8_t pitch, std::uint8_t velocity);
  void export_midi(const EditorSnapshot& frame);
  WorkspaceView build_view(const EditorSnapshot& snapshot);

  std::shared_ptr<EditorBridge> bridge_;
  std::unique_ptr<EditorFrame> frame_;
  std::shared_ptr<ostrel::FileDialog> dialog_;
  std::shared_ptr<MidiExportStatus> export_status_ = std::make_shared<MidiExportStatus>();
  bool export_error_shown_ = false;
};

// The fixed texts of a frame (English, or Chinese for both Chinese languages).
std::optional<std::string> phase_text(const EditorSnapshot& snapshot, bool chinese);
std::string status_line(const EditorSnapshot& snapshot, std::size_t note_count, bool has_notes,
                        bool chinese);
std::string tempo_line(double bpm, std::string_view format_name);

// The edit keys of one frame: Redo, Undo, or DeleteSelection (only with a
// selection); at most one, its key press consumed.
void probe_edit_keys(ui::Context& ctx, const NoteSelection& selection,
                     std::vector<EditorAction>& actions);

}  // namespace brisquel::editor
