#pragma once
// The stem player's small dialogs over the workspace: the error toast in the bottom
// right corner, the About dialog (product, formats, description and the keyboard
// shortcuts) and the standalone program's export dialog. They only report what the
// user decided as commands; the editor acts on them after the pass.
//
// [ui thread]

#include <optional>
#include <string_view>

#include "base/language.h"
#include "ostrel/dialogs/about.h"
#include "ostrel/dialogs/system_info.h"
#include "state/editor/painter.h"

namespace ui {
class Ui;
}
namespace ostrel {
struct Theme;
}

namespace tamblin::views {

using editor::CommandList;
using editor::ExportChoices;
using editor::WorkspaceModel;
using editor::WorkspaceState;

inline constexpr std::string_view kProductVersion = "0.2.4";

// The error text as one dismissible error toast 36 points above the bottom right
// corner, at most 328 points wide; each frame the kit reports its dismissal appends
// one DismissNotice.
void show_error_toast(ui::Ui& ui, std::string_view error, base::Language language,
                      CommandList& commands);

// The kit about dialog of the stem player: the plug-in build names "VST3 / AU", the
// standalone program "Standalone + VST3".
ostrel::AboutDialog stem_player_about(base::Language language, bool plugin);

// The facts the About view shows and copies: product, version and subtitle of `dialog`;
// build and platform come from the kit.
ostrel::SystemInfo stem_player_facts(const ostrel::AboutDialog& dialog);

// The dialog's content: the kit's about header (with its copy button) and facts card,
// the details and, when a language is given, a divider and the shortcuts sheet. True
// when the facts were copied in this pass.
bool show_about_content(ui::Ui& ui, const ostrel::AboutDialog& dialog, const ostrel::Theme& theme,
                        std::optional<base::Language> language, bool plugin);

// The About dialog while the workspace's about flag is set. In the frame it closes the
// flag is cleared at once and ShowAbout {false} appended.
void show_about_dialog(ui::Ui& ui, const WorkspaceModel& model, WorkspaceState& workspace,
                       CommandList& commands);

// What the export sends: the ticked stems that have a file (StemKind order; none when
// the song has no separated stems), the format and the trim flag, which holds only
// while the session has a loop.
editor::command::RequestExport export_request(const ExportChoices& choices,
                                              const WorkspaceModel& model);
// Whether "Export…" is enabled: no separated stems, or a ticked stem with a file.
bool export_allowed(const ExportChoices& choices, const WorkspaceModel& model);
// "Speed 1.25× · Pitch +2 st".
std::string export_summary(base::Language language, double speed, float pitch);

// The export dialog while its choices' open flag is set. Confirming closes it and
// appends one RequestExport; dismissing closes it and appends nothing.
void show_export_dialog(ui::Ui& ui, const WorkspaceModel& model, WorkspaceState& workspace,
                        CommandList& commands);

}  // namespace tamblin::views
