#pragma once
// The six buttons that move the edited notes' pitch by fixed steps (a semitone, ten
// cents or one cent, down or up), in one row or two by the available width.
//
// [ui thread] pitch_step_buttons; the rest is pure.

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <variant>

#include "state/editor_command.h"

namespace ui {
class Ui;
}

namespace ludmark::editor {

struct PitchStep {
  std::string_view label;  // never translated
  float cents = 0.0f;
};
// "-1st", "-10¢", "-1¢", "+1¢", "+10¢", "+1st".
std::span<const PitchStep, 6> pitch_steps();

// The buttons' layout for an available width (raised to 200 points).
struct PitchStepLayout {
  std::uint32_t per_row = 6;  // 6 (one row) or 3 (two rows)
  float spacing = 3.0f;       // points between buttons of a row
  float button_width = 34.0f;
};
PitchStepLayout pitch_step_layout(float available_width);

// What a press moves: one note (its id and current manual offset, cents) or a group.
struct SingleNoteTarget {
  NoteId note = 0;
  float offset_cents = 0.0f;
};
struct GroupTarget {
  std::span<const NoteId> notes;
};
using PitchTarget = std::variant<SingleNoteTarget, GroupTarget>;

// The command a press of `step` appends: a single note's new offset (clamped to
// -3600..3600 cents, no gesture), or the group's nudge by the step itself.
EditorCommand pitch_step_command(const PitchTarget& target, const PitchStep& step);

// Draws the six buttons at the cursor and appends one command per pressed button.
void pitch_step_buttons(ui::Ui& ui, const PitchTarget& target, PendingCommands& commands);

}  // namespace ludmark::editor
