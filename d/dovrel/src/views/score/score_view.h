#pragma once
// The score pane: the selected note's inspector row, the chord and key strip, the
// grand staff in a two-way scroll area, and the 88-key monitor when there is room and
// the user wants it. What the user does on the staff comes back as a `ScoreHit` and
// leaves the view as at most one action.
//
// [ui thread] show_score_view, show_score_area; the rest is pure.

#include <cstdint>
#include <optional>
#include <vector>

#include "dovrel/domain/notation.h"
#include "engrave/staff/placement_model.h"
#include "ostrel/notation/staff/viewport.h"
#include "state/editor_state.h"
#include "state/workspace_action.h"

namespace ui {
class Ui;
}

namespace dovrel {

// What the staff answered this frame, in score event and measure terms.
struct ScoreHit {
  enum class Kind : std::uint8_t { ElementClicked, ElementShifted, MeasureHit };
  Kind kind = Kind::ElementClicked;
  std::uint64_t index = 0;  // the score event, or the measure
  std::int8_t steps = 0;    // ElementShifted
  bool flag = false;        // MeasureHit: a double or secondary hit
  bool operator==(const ScoreHit&) const = default;
};

// A staff action other than none as a hit: a plain head click selects, a double click
// on a head or a seek hits the measure, a pitch drag shifts.
std::optional<ScoreHit> score_hit_of(const ostrel::notation::StaffAction& action);

// The hit's action: the event's note selected (none clears the selection), the event's
// note shifted, or a seek to the measure's start; nothing for a shift without a note or
// a measure off the list.
std::optional<WorkspaceAction> score_hit_action(const Project& project, const ScoreLayout& score,
                                                const ScoreHit& hit);

// One caption per chord starting inside the measures, by (measure, offset), stable.
std::vector<engrave::StaffCaption> chord_labels(const Project& project,
                                                const std::vector<score::ScoreMeasureSpan>& spans);

// The keyboard fits when the height left after the inspector row, less the chord
// strip and one control row, is at least 250 px.
bool keyboard_fits(float height_after_inspector, float control_row_height);

// The staff widget's input for this frame (zoom, cursor, the selected note's event,
// captions and whether the cursor is kept in view).
ostrel::notation::StaffView score_staff_view(const WorkspaceFrameInput& frame,
                                             const EditorState& state,
                                             std::vector<engrave::StaffCaption> captions);

// The paper frame with the staff in the "dvk-score" scroll area; pinch and wheel zoom
// over it change the state's score zoom first.
std::optional<ScoreHit> show_score_area(ui::Ui& ui, const WorkspaceFrameInput& frame,
                                        EditorState& state,
                                        std::vector<engrave::StaffCaption> captions);

void show_score_view(ui::Ui& ui, const WorkspaceFrameInput& frame, EditorState& state,
                     ActionList& actions);

}  // namespace dovrel
