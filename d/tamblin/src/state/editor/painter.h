#pragma once
// The editor painter: the per-frame heart of the plug-in editor. Each pass it takes
// a snapshot of the engine through EditorHost, prepares the texts and values the
// workspace shows (WorkspaceModel), lets the workspace view draw and collect the
// user's commands, and then carries every command out in issue order: as host
// parameter gestures, as requests to the plug-in side, or as changes of the editor's
// own state and preferences (saved to settings.json at once). A pass the toolkit
// discards applies nothing; its commands come again in the next pass.
//
// [ui thread] Every operation runs on the thread that owns the editor's context.

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/language.h"
#include "state/editor/app_command.h"
#include "state/editor/companion_slots.h"
#include "state/editor/editor_app.h"
#include "state/editor/editor_host.h"
#include "state/editor/parameter_edits.h"
#include "state/editor/preferences.h"
#include "tamblin/chord_display.h"
#include "tamblin/harmony_guide.h"
#include "ui/geometry.h"
#include "views/status_line.h"

namespace tamblin::editor {

inline constexpr float kDefaultTimelineFraction = 0.62f;
inline constexpr float kDefaultMasterFraction = 1.0f / 7.0f;
inline constexpr std::uint8_t kNoMixPreset = 8;

// The export dialog's choices, kept between its openings while the editor lives.
struct ExportChoices {
  std::array<bool, 6> stems{true, true, true, true, true, true};  // StemKind order
  bool mp3 = false;
  bool trim_to_loop = false;
  bool open = false;
  bool confirm = false;
};

// The workspace layout and dialog state the views share between frames.
struct WorkspaceState {
  float timeline_fraction = kDefaultTimelineFraction;
  float master_fraction = kDefaultMasterFraction;
  bool stacked_stems = true;
  float timeline_zoom = 1.0f;    // 1..24
  float timeline_scroll = 0.0f;  // 0..1 - 1/zoom
  bool settings_open = false;
  bool about_open = false;
  ExportChoices export_choices;
  HarmonyGuide chord_guide;  // the chord cells, rebuilt only when their inputs change
};

// What the painter hands the workspace view each pass.
struct WorkspaceModel {
  // One companion slot per stem; the plug-in hosts no companions, so they stay empty.
  std::array<CompanionSlot, 6> insert_slots = default_companion_slots();
  std::optional<float> progress;
  std::optional<float> busy_seconds;  // since the running job was first seen
  const EditorSnapshot* snapshot = nullptr;
  std::string phase_label;
  std::string status_text;
  std::string host_label;
  std::vector<std::string> recent_files;  // the plug-in keeps none
  std::array<float, kMeterWords> meters{};
  bool tempo_estimating = true;  // the song's tempo analysis still runs
  // The master insert: loaded (bit 0), bypassed, slot selected; all 0 in the plug-in.
  std::array<std::uint8_t, 3> master_insert{};
  std::optional<std::string> job_text;
  std::optional<std::string> notice_text;
  std::uint32_t appearance = 0;  // the packed appearance word in force
  std::uint32_t sample_rate = kPluginStartRate;
  bool hosted = true;                     // plug-in: standalone-only entries are hidden
  bool companions = false;                // companion plug-ins available (never in the plug-in)
  bool host_language_locked = false;      // the host's language is in force
  bool separation_model_missing = false;  // separating cannot start: no model file
  bool unsaved = false;                   // unsaved edits (the standalone program's; the plug-in's
                                          // session is saved with the host's project)
  // The standalone window: its top bar above the title row (which then leaves the
  // product name and the window buttons to the bar), and whether it is maximised.
  bool top_bar = false;
  bool maximized = false;
  // The Help menu's "Software Update" row of the standalone program's updater; true
  // when clicked. None in the plug-in.
  std::function<bool(ui::Ui&)> update_row;
  ChordDisplay chord_display = ChordDisplay::Absolute;
  bool follow_playhead = true;
  std::uint8_t mix_preset = kNoMixPreset;
  base::Language language;
};

class EditorState;

// Draws the whole window for one pass and answers the commands of the pass in the
// order they were issued.
using WorkspaceView =
    std::function<CommandList(ui::Ui& ui, const WorkspaceModel& model, EditorState& editor)>;
using MonotonicClock = std::function<std::chrono::steady_clock::time_point()>;

class EditorState final : public EditorApp {
 public:
  // Loads the preferences from the settings file and takes the workspace layout
  // from their stored plug-in layout. Without a view the full workspace draws;
  // without a clock the steady clock is read.
  explicit EditorState(std::shared_ptr<EditorHost> host, WorkspaceView view = {},
                       MonotonicClock clock = {});

  // apply_preferences: the host language, then the host appearance.
  void sync_context(ui::Context& ctx) override;
  // paint
  void update(ui::Ui& ui) override;
  void end_open_gesture() override;
  // wants_repaint
  bool needs_repaint() override;

  WorkspaceState& workspace() noexcept { return workspace_; }
  const WorkspaceState& workspace() const noexcept { return workspace_; }
  EditorPreferences& preferences() noexcept { return preferences_; }
  const EditorPreferences& preferences() const noexcept { return preferences_; }
  const std::optional<EditorSnapshot>& last_snapshot() const noexcept { return last_snapshot_; }
  const ParameterGesture& open_gesture() const noexcept { return open_gesture_; }
  std::uint8_t mix_preset() const noexcept { return mix_preset_; }
  std::uint64_t last_revision() const noexcept { return last_revision_; }
  EditorHost& host() noexcept { return *host_; }

 private:
  WorkspaceModel build_model(const EditorSnapshot& snapshot);
  void persist_layout(ui::Context& ctx);
  void apply_edits(const EditMessages& edits);
  void set_single(std::uint16_t id, float value);
  void carry_out(ui::Context& ctx, const AppCommand& command, const EditorSnapshot& snapshot);
  void request_repaint(ui::Context& ctx);

  std::shared_ptr<EditorHost> host_;
  WorkspaceView view_;
  MonotonicClock clock_;
  WorkspaceState workspace_;
  std::optional<EditorSnapshot> last_snapshot_;
  views::StatusLineCache status_display_;
  std::optional<std::chrono::steady_clock::time_point> busy_since_;
  std::uint64_t last_revision_ = 0;
  EditorPreferences preferences_;
  ParameterGesture open_gesture_;
  std::uint8_t mix_preset_ = kNoMixPreset;
  bool repaint_requested_ = false;
};

// One editor frame: title row and menus, status bar, the display strip, the timeline
// pane over the console, the drop overlay, the toast, the dialogs and the shortcuts.
// Answers the frame's commands in the order they were issued.
CommandList show_workspace(ui::Ui& ui, const WorkspaceModel& model, EditorState& editor);

// The window's title bar: the kit's title-bar frame around the title row.
bool title_bar(ui::Context& ctx, ui::Color32 surface, ui::Color32 border,
               const std::function<bool(ui::Ui&)>& content);

// The workspace layout as it is stored: per-mille values (620 and 143 when a
// fraction is not strictly inside 0..1, limited to 1..999) and the stacked flag; the
// default layout (620, 143, stacked) counts as not stored.
PluginLayout pack_layout(const WorkspaceState& workspace) noexcept;

// The same layout as one 64-bit word: bits 0-15 the timeline per-mille, 16-31 the
// master per-mille, bits 32-39 the stacked flag, where 2 stands for "nothing stored"
// (0x0000_0002_0000_0000 is the default layout).
inline constexpr std::uint64_t kDefaultLayoutWord = std::uint64_t{kNoStoredLayout} << 32;
std::uint64_t layout_word(const PluginLayout& layout) noexcept;
PluginLayout layout_of_word(std::uint64_t word) noexcept;
inline std::uint64_t packed_layout(const WorkspaceState& workspace) noexcept {
  return layout_word(pack_layout(workspace));
}

// Takes the stored layout into the workspace: per-mille values outside 1..999 read
// as the default fractions; nothing stored gives the default layout.
void apply_layout(WorkspaceState& workspace, const PluginLayout& layout) noexcept;
// A fresh workspace state with the layout of the word.
WorkspaceState workspace_of_layout(std::uint64_t word) noexcept;
// The default layout: 0.62, 1/7, stacked stems.
void reset_layout(WorkspaceState& workspace) noexcept;

}  // namespace tamblin::editor
