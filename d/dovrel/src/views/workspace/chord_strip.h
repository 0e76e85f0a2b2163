#pragma once
// The 28 px row between the note inspector and the score: the chord sounding at the
// playhead (on the workspace page a button that asks for the chord editor), the
// project's key, on a wide workspace page the staff split badge that asks for the
// split editor, and the score options at the far right, led by the preview sound's
// chooser when the toolbar is too narrow for it. The strip never edits the
// project: it writes the two requests and the view flags into the editor state.
//
// [ui thread] show_chord_strip; the rest is pure.

#include <cstdint>
#include <optional>
#include <string>

#include "ostrel/i18n/catalog.h"
#include "state/editor_state.h"

namespace ui {
class Ui;
}

namespace dovrel {

inline constexpr float kChordStripHeight = 28;
// Narrower score views show no split badge.
inline constexpr float kNarrowScoreWidth = 1040;

// The chord editor's target for a click at `playhead_tick`: the tick held before the
// project's end (0 for an empty project) and the sounding chord's text, or empty.
ChordEdit chord_edit_target(const Project& project, std::uint64_t playhead_tick);

// "{pitch} major" or "{pitch} minor" with the tonic spelled for the key; none
// without a key.
std::optional<std::string> key_label(const Project& project, const ostrel::Catalog& catalog);

struct ChordStripInputs {
  const WorkspaceFrameInput* frame = nullptr;
  std::uint64_t playhead_tick = 0;
  bool narrow = false;
  bool keyboard_fits = false;
  // Where the preview sound's chooser pushes a choice; it is drawn only with a list,
  // and only when the toolbar did not draw it this frame.
  ActionList* actions = nullptr;
};

// Draws the row into `row` (a left-to-right layout of the strip's height).
void show_chord_strip(ui::Ui& row, const ChordStripInputs& in, EditorState& state);

}  // namespace dovrel
