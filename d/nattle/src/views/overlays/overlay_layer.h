#pragma once
// The editor's overlay layer: above the main view, at most one modal surface a frame,
// the first that applies in a fixed order (failure, unsaved changes, preset dialog,
// loading, welcome, the Settings and Export sheets, the save choice). It changes
// nothing but the closing of its own dialogs in the UiFlags; every choice becomes an
// EditorAction that the frame carries out after the views.
// The failure text and the load job's title are shown as given: whoever sets them
// writes them in the frame's language.
//
// [ui thread]

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ostrel/components/mark_tile.h"
#include "ostrel/dialogs/startup.h"
#include "ostrel/i18n/catalog.h"
#include "ostrel/state/persisted_memory.h"
#include "views/editor_records.h"

namespace ui {
class Ui;
}

namespace nattle::views {

// What the layer reads of the frame besides the UiFlags.
struct OverlayModel {
  ostrel::Language language = ostrel::Language::English;
  std::string title;  // the editor title, "  •" appended while changes are unsaved
  std::optional<std::string_view> job_title;  // a load job that replaces loaded audio
  bool job_running = false;
  std::optional<float> job_fraction;  // 0..1 when the running job reports one
  double duration = 0.0;              // seconds of loaded audio; 0 without
  bool preview_running = false;       // a Dod Ederez preview is being auditioned
  bool preset_dialog_open = false;
  std::span<const std::string> recent_projects;  // newest first
  ostrel::MarkSpec logo = ostrel::Icon::Waveform;
};

struct EditorState;
// The layer's inputs as the editor state holds them. The Dod Ederez preview and the
// recent projects are kept beside it, so the caller fills those two in.
OverlayModel overlay_model(const EditorState& state, ostrel::Language language);

// Which surface the layer showed this frame (Sheets: Settings, Export or both).
enum class OverlaySurface : std::uint8_t {
  None = 0,
  Failure,
  UnsavedChanges,
  PresetDialog,  // the frame draws the preset dialog itself
  Loading,
  Welcome,
  Sheets,
  SaveChoice,
};

// Once per frame after the main view. Keyboard shortcuts stay off while it shows
// anything but None.
OverlaySurface draw_overlay_layer(ui::Ui& ui, const OverlayModel& model, UiFlags& flags,
                                  std::vector<EditorAction>& actions);

// The title without every trailing unsaved-changes mark "  •".
std::string_view undecorated_title(std::string_view title) noexcept;

// The actions of one decision of the welcome popup; true when it closes the popup.
bool take_welcome_decision(const ostrel::StartupDecision& decision,
                           std::span<const std::string> recent_projects,
                           std::vector<EditorAction>& actions);

// At the end of a frame that began with the welcome popup open and ends with it closed,
// stores true under "nat.welcome" in the editor's persisted store and writes the store;
// answers the write's result (success when nothing was to be recorded). [blocking I/O]
std::expected<void, base::AtomicWriteError> record_welcome_seen(ostrel::PersistedMemory& memory,
                                                                bool began_open, bool open_now);

}  // namespace nattle::views
