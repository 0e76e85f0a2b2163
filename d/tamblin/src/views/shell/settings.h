#pragma once
// "Studio Settings": the stem player's preferences dialog. Three sections of settings
// rows (appearance and language; chord notation, follow playhead and two facts about
// the audio analysis and engine; the About button), each change appended at once as
// one command; the editor applies it after the pass and saves that one field to
// settings.json. The dialog holds nothing between frames: every value it shows is read
// back from the workspace model.
//
// [ui thread]

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "base/language.h"
#include "state/editor/painter.h"

namespace ui {
class Ui;
}
namespace ostrel {
struct Theme;
}

namespace tamblin::views {

using editor::CommandList;
using editor::WorkspaceModel;
using editor::WorkspaceState;

inline constexpr float kSettingsDialogWidth = 636.0f;
inline constexpr float kSettingsControlWidth = 256.0f;

// The audio engine row's description: in the plug-in the hosted text with every "VST3"
// replaced by the host's label (the text as it stands for an empty label), else the
// standalone text.
std::string audio_engine_description(base::Language language, bool hosted,
                                     std::string_view host_label);

// One section's card: `surface` (in the dark mixed 28 % towards `background`), a 1-point
// `border` outline at 80 % (dark) or 92 % (light), 10-point corners and 14 × 11 margins;
// under a square-cornered style no fill, outline or rounding and 8 × 6 margins. The
// rows inside are 8 points apart.
void settings_section_card(ui::Ui& ui, const std::function<void(ui::Ui&)>& rows);

// The dialog while the workspace's settings flag is set. Closing it (header button,
// footer button, Escape or a click outside) clears the flag at once and appends
// ShowSettings {false}; the About button also sets the about flag and appends
// ShowSettings {false} then ShowAbout {true}.
void show_settings_dialog(ui::Ui& ui, const WorkspaceModel& model, WorkspaceState& workspace,
                          CommandList& commands);

}  // namespace tamblin::views
