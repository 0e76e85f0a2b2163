// The pitch step buttons of the note inspector.

#include "views/workspace/pitch_steps.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "ostrel/components/button.h"
#include "ui/ui.h"

namespace ludmark::editor {

namespace {

// Order matters: the three downward steps come first, so a layout of three per row puts every
// lowering button on the top row and every raising one below. Both row lengths, 6 and 3, divide
// the six entries evenly.
constexpr PitchStep kSteps[6] = {
    {"-1st", -100.0f},  {"-10\u00A2", -10.0f}, {"-1\u00A2", -1.0f},
    {"+1\u00A2", 1.0f}, {"+10\u00A2", 10.0f},  {"+1st", 100.0f},
};

}  // namespace

std::span<const PitchStep, 6> pitch_steps() {
  return std::span<const PitchStep, 6>(kSteps);
}

PitchStepLayout pitch_step_layout(float available_width) {
  // A non-finite width reads as the least one.
  const float w = std::isfinite(available_width) ? std::max(available_width, 200.0f) : 200.0f;
  PitchStepLayout out;
  // At 252 points one row gives floor((252 - 5 * 3) / 6) = 39 points a button; at 251 two rows
  // give (251 - 2 * 4) / 3 = 81.
  if (w >= 252.0f) {
    out = {6, 3.0f, 34.0f};
  } else {
    out = {3, 4.0f, 48.0f};
  }
  const float per_row = static_cast<float>(out.per_row);
  out.button_width =
      std::max(std::floor((w - (per_row - 1.0f) * out.spacing) / per_row), out.button_width);
  return out;
}

EditorCommand pitch_step_command(const PitchTarget& target, const PitchStep& step) {
  if (const auto* single = std::get_if<SingleNoteTarget>(&target)) {
    // Builds an absolute offset from the one stored in the target, so the target must hold the
    // note's current value: 3550 plus a +100 step posts 3600, not 3650.
    const float offset = std::clamp(single->offset_cents + step.cents, -3600.0f, 3600.0f);
    return EditorCommand{command::SetNotePitchOffset{single->note, offset, false}};
  }
  const auto& group = std::get<GroupTarget>(target);
  // The ids are copied because the target only views them, while the command is queued and
  // outlives this call. The group gets the relative step, with no clamp here.
  return EditorCommand{
      command::NudgeNotes{std::vector<NoteId>(group.notes.begin(), group.notes.end()), step.cents}};
}

void pitch_step_buttons(ui::Ui& ui, const PitchTarget& target, PendingCommands& commands) {
  const PitchStepLayout layout = pitch_step_layout(ui.available_size().x);
  for (std::size_t first = 0; first < std::size(kSteps); first += layout.per_row) {
    ui.horizontal([&](ui::Ui& row) {
      // Must be the spacing the button width was computed with, or the row no longer fits the
      // available width.
      row.style_mut().spacing.item_spacing.x = layout.spacing;
      // The kit's default text button: the ghost variant at the medium size.
      for (std::size_t i = first; i < first + layout.per_row && i < std::size(kSteps); ++i) {
        const bool pressed = ostrel::Button::ghost(std::string(kSteps[i].label))
                                 .size(ostrel::ButtonSize::Medium)
                                 .min_width(layout.button_width)
                                 .show(row)
                                 .clicked();
        if (pressed) commands.push_back(pitch_step_command(target, kSteps[i]));
      }
    });
  }
}

}  // namespace ludmark::editor
