#pragma once
// The harmony panel below the note inspector: four one-click harmony recipes, and the
// current clip's harmony voices, each with its mode, a remove button and solo and mute
// switches. Every change is an EditorCommand; only the show-harmonies flag is written
// straight into the view state.
//
// [ui thread] harmony_panel; the rest are pure.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "base/language.h"
#include "ostrel/primitives/icon.h"
#include "pitch/voices/voice_spec.h"
#include "state/editor_command.h"
#include "state/editor_snapshot.h"
#include "state/view_state.h"

namespace ui {
class Ui;
}

namespace ludmark::editor {

struct HarmonyRecipe {
  std::string_view key;
  ostrel::Icon icon;
};
// Recipes 0..3 in display order (two per row).
std::span<const HarmonyRecipe> harmony_recipes();

// Each recipe button's width in a pane `available` points wide: half of what is left
// after the 6-point gap, at least 88.
float recipe_button_width(float available);

// "Fixed +3 st", "Diatonic +2", "Chord", "MIDI Guide", "Contrary", "Double Track".
std::string voice_mode_label(base::Language language, const pitch::VoiceMode& mode);
// "Voice 3 · Fixed -5 st" for the voice at list position `position` (from 0).
std::string voice_header(base::Language language, std::size_t position,
                         const pitch::VoiceMode& mode);

// The current clip's harmony voices (empty without a project or clip).
std::span<const pitch::VoiceSpec> current_voices(const EditorSnapshot& snapshot);

void harmony_panel(ui::Ui& ui, const EditorSnapshot& snapshot, WorkspaceViewState& view,
                   PendingCommands& commands);

}  // namespace ludmark::editor
