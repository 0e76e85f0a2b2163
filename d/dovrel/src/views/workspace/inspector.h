#pragma once
// The one-line inspector of the selected note above the score: pitch by name, staff,
// velocity, start and length in seconds, detection confidence, and the closing
// buttons. The row edits a working copy; while a value is dragged or typed the copy is
// kept as the editor state's pending edit and nothing is queued, afterwards a copy
// that differs from the stored note leaves as one `UpdateNote`.
//
// [ui thread] note_inspector_row, show_note_inspector_row; the rest is pure.

#include <cstdint>
#include <optional>
#include <string>

#include "ostrel/i18n/catalog.h"
#include "state/editor_state.h"
#include "state/workspace_action.h"
#include "ui/geometry.h"

namespace ui {
class Ui;
}

namespace ostrel {
struct Theme;
}

namespace dovrel {

inline constexpr float kInspectorRowHeight = 28;

// The values the row edits and the flags it raises (never clears).
struct InspectorFields {
  std::uint8_t pitch = 60;
  std::uint8_t velocity = 100;
  Hand hand = Hand::Right;
  std::optional<float> confidence;  // read only
  double start = 0;                 // seconds
  double length = 0;                // seconds
  bool editing = false;             // a value is being dragged or typed
  bool commit = false;              // a drag ended or a field was left this frame
};

// "C4", "C♯4", "E♭3": the value held to 0..255, its fraction dropped.
std::string pitch_name_text(double value);
// The confidence as a whole percentage for the language; negative gives 0.
std::string confidence_text(ostrel::Language language, float confidence);
// The row's fill: the background mixed towards the accent by 0.12 (dark) or 0.08 (light).
ui::Color32 inspector_fill(const ostrel::Theme& theme);

// The fields in a row of the full width and `height`, then the closing buttons for
// `note` (the stored note's id with the working pitch and velocity).
void note_inspector_row(ui::Ui& ui, float height, InspectorFields& fields, const Project& project,
                        const ostrel::Catalog& catalog, ostrel::Language language, const Note& note,
                        ActionList& actions);

// Nothing (and the pending edit cleared) without a focused note of the project;
// otherwise the framed row. True when a row was shown.
bool show_note_inspector_row(ui::Ui& ui, const WorkspaceFrameInput& frame, EditorState& state,
                             ActionList& actions);

// The working copy after the row: start and end ticks from the edited seconds (only
// when they changed), at least one tick long.
Note apply_inspector_fields(const Note& copy, const InspectorFields& before,
                            const InspectorFields& after, const Clock& clock);

}  // namespace dovrel
