#pragma once
// The settings sheet: appearance, accent colour, interface language, the track render
// engine and, when the engine offers the choice, the pitch detector. Appearance,
// accent and language are written into the view state at once (the rest of the frame
// already uses them) and posted; engine and detector are only posted.
//
// [ui thread]

#include <cstdint>
#include <span>
#include <string_view>

#include "state/editor_command.h"
#include "state/editor_snapshot.h"
#include "state/view_state.h"

namespace ui {
class Ui;
}

namespace ludmark::editor {

struct ChoiceOption {
  std::uint8_t value = 0;
  std::string_view label;  // already in the editor's language
};

// A row of option buttons: the current value's button selected; a click on any button
// (the current one included) answers its value.
std::optional<std::uint8_t> choice_row(ui::Ui& ui, std::span<const ChoiceOption> options,
                                       std::optional<std::uint8_t> current);

// Draws the sheet while the settings-open flag is set; clears it when the sheet closes.
// `render_engine` is the current track's engine (0 Natural, 1 Classic; any other value
// selects no button), which the snapshot does not carry yet.
void settings_modal(ui::Ui& ui, WorkspaceViewState& view, const EditorSnapshot& snapshot,
                    std::uint8_t render_engine, PendingCommands& commands);

}  // namespace ludmark::editor
