#pragma once
// EditorState: what the drum editor keeps between frames, its per-frame cycle over
// the engine snapshot, and the handling of the commands the views push. The score
// and the engine's values always come from the frame's snapshot; the editor keeps
// its own looks, the selection, the hit counter, the undo history and the open
// dialog. It reaches the engine and the host only through the bridge. Language and
// theme changes are answered as values for the window to apply to its ui context.
//
// [ui thread] (the editor's thread in frame-surface mode)

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/language.h"
#include "plugin/abi/editor_bridge.h"
#include "state/editor/editor_command.h"
#include "state/editor/editor_settings.h"
#include "zephyne/domain/edit.h"

namespace zephyne::editor {

// A save dialog as an export asks for it; the answer is the chosen path or none.
struct SaveRequest {
  std::string title;
  std::string filter_name;
  std::string extension;
  std::string proposed_name;
};
using SaveDialog = std::function<std::optional<std::filesystem::path>(const SaveRequest&)>;
// Runs an export (its dialog, then the file write) away from the editor's thread and
// answers whether it started; without one the export runs at once on the editor's
// thread. The result is taken in at the next snapshot.
using ExportRunner = std::function<bool(std::function<void()> job)>;

// The one dialog open over the page, by its modal kind.
enum class Dialog : std::uint8_t { About = 1, Shortcuts = 2, TempoMeter = 3, None = 5 };

// The page's layout memory, kept for as long as the editor state and saved nowhere.
struct PageLayout {
  float score_fraction = 0.56f;  // the score pane's share of the score/grid split
};

struct TempoDialogValues {
  float tempo = 120.0f;
  std::uint8_t numerator = 4;
  std::uint8_t denominator = 4;
};

// The hints a host program leaves in the ui context ("orvath-host-language",
// "orvath-host-dark"); absent when it left none.
struct HostHints {
  std::optional<std::int64_t> language;
  std::optional<bool> dark;
};

// What the window applies to its ui context at the start of a frame.
struct FrameSync {
  std::optional<base::Language> language;
  std::optional<std::uint32_t> theme_code;
};

// The kit's theme word: accent byte (orange 2, teal 1, blue 0, graphite 3) << 24 |
// appearance << 16 | 1.
std::uint32_t theme_code(Accent accent, Appearance appearance) noexcept;

class EditorState {
 public:
  EditorState(plugin::EditorBridge& bridge, const EditorSettings& settings, SaveDialog save_dialog,
              ExportRunner export_runner = {});

  // Language and theme sync at the start of a frame.
  FrameSync begin_frame(const HostHints& hints, base::Language context_language);
  // Takes the frame's snapshot: raises the revision when the engine's change count
  // moved and works out whether the window must keep animating.
  const EngineSnapshot& take_snapshot();
  // Handles the frame's pushed commands in order; answers a language or theme the
  // window must apply.
  FrameSync handle(std::span<EditorCommand> commands);
  bool needs_repaint() const noexcept;
  void on_close();

  const EngineSnapshot& snapshot() const noexcept { return snapshot_; }
  std::uint64_t revision() const noexcept { return revision_; }
  bool animating() const noexcept { return animating_; }
  const std::vector<std::string>& selection() const noexcept { return selection_; }
  std::uint64_t hit_counter() const noexcept { return hit_counter_; }
  Dialog dialog() const noexcept { return dialog_; }
  const TempoDialogValues& tempo_dialog() const noexcept { return tempo_dialog_; }
  // The dialogs change their own values and close or replace themselves.
  TempoDialogValues& tempo_dialog() noexcept { return tempo_dialog_; }
  void set_dialog(Dialog dialog) noexcept { dialog_ = dialog; }
  PageLayout& page_layout() noexcept { return page_layout_; }
  bool follow_playhead() const noexcept { return follow_playhead_; }
  bool grid_shown() const noexcept { return grid_shown_; }
  base::Language language() const noexcept { return language_; }
  Accent accent() const noexcept { return accent_; }
  Appearance appearance() const noexcept { return appearance_; }
  std::uint8_t paper() const noexcept { return paper_; }
  std::uint32_t applied_theme() const noexcept { return applied_theme_; }
  const std::optional<std::string>& export_error() const noexcept { return export_error_; }
  bool can_undo() const noexcept { return history_.can_undo(); }
  // An export's dialog or write is still running on its thread.
  bool export_running() const noexcept { return export_running_; }
  bool can_redo() const noexcept { return history_.can_redo(); }
  // The score's zoom in per mille (1000 = 100 %); the menu's reset sets it back.
  std::uint32_t zoom_per_mille() const noexcept { return zoom_per_mille_; }
  void reset_zoom() noexcept { zoom_per_mille_ = 1000; }
  // The score canvas's gestures edit the selection and the zoom directly.
  void set_selection(std::vector<std::string> ids) { selection_ = std::move(ids); }
  void set_zoom_per_mille(std::uint32_t zoom) noexcept { zoom_per_mille_ = zoom; }
  // Copy left hits to paste.
  bool clipboard_has_hits() const noexcept { return !clipboard_.empty(); }

 private:
  void handle_one(EditorCommand& command, FrameSync& sync);
  // Runs `edit` on a copy of the score; a change is committed. False without a score
  // or when the edit changed nothing.
  template <class Edit>
  bool edit_score(Edit&& edit);
  // Sends the options as `change` leaves them.
  template <class Change>
  void change_options(Change&& change);
  void quantize();
  // Tempo clamped to 40..260 (not finite: 120) and the meter as given.
  void set_tempo_meter(const cmd::SetTempoMeter& c);
  void write_hit(const cmd::WriteHit& c);
  void move_hits(const cmd::MoveHits& c);
  void delete_hits(const cmd::DeleteHits& c);
  void duplicate_hits(const cmd::DuplicateHits& c);
  // Keeps the selected hits of the score (nothing selected: the clipboard stays).
  void copy_hits();
  // Copies of the clipboard's hits with new ids, their first at the playhead (moved back
  // so that the last lies within the score's length, never before 0), as one step; the
  // copies become the selection.
  void paste_hits();
  // Undo or redo; the restored score goes to the engine.
  void step_history(bool back);
  void select_all();
  void open_tempo_dialog();
  void dismiss_error();
  // Records the score as it was, sends the edited one and keeps it for the frame.
  void commit(onset::DrumScore before, onset::DrumScore after);
  void audition(onset::DrumPiece piece, onset::Articulation articulation, std::uint8_t velocity);
  void capture_edit(double value);
  void send_options(AnalysisOptions options);
  void export_score(bool pdf);
  // Takes in a finished export's result. [ui thread]
  void take_export_result();
  std::uint32_t rebuild_theme();

  plugin::EditorBridge& bridge_;
  SaveDialog save_dialog_;
  ExportRunner export_runner_;
  // What an export's thread hands back: nothing while it runs, then none (cancelled)
  // or the write's error text (empty when written).
  struct ExportSlot {
    std::mutex mutex;
    std::optional<std::optional<std::string>> result;  // under mutex
  };
  std::shared_ptr<ExportSlot> export_slot_ = std::make_shared<ExportSlot>();
  bool export_running_ = false;
  EngineSnapshot snapshot_;
  Appearance appearance_;
  Accent accent_;
  std::uint8_t paper_;
  base::Language language_;
  bool language_saved_;  // the settings file gave the language
  bool follow_playhead_ = true;
  bool grid_shown_ = false;
  std::uint32_t applied_theme_ = 0;
  std::optional<std::int64_t> last_language_hint_;
  std::optional<bool> last_dark_hint_;
  bool language_initialised_ = false;
  bool theme_initialised_ = false;
  std::vector<std::string> selection_;
  std::vector<onset::DrumScoreEvent> clipboard_;  // in score order, as they were copied
  std::uint64_t hit_counter_ = 0;
  ScoreHistory history_;
  Dialog dialog_ = Dialog::None;
  TempoDialogValues tempo_dialog_;
  PageLayout page_layout_;
  std::uint64_t revision_ = 0;
  std::optional<std::uint64_t> last_change_count_;
  bool animating_ = false;
  std::optional<std::string> export_error_;
  std::uint32_t zoom_per_mille_ = 1000;
};

}  // namespace zephyne::editor
