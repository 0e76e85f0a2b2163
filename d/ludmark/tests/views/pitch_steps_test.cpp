// The pitch step buttons: their layout by width, the commands a press appends and the
// buttons as drawn.

#include "views/workspace/pitch_steps.h"

#include <gtest/gtest.h>

#include "views/view_frame.h"
#include "views/workspace_fixture.h"

namespace ludmark::editor {
namespace {

TEST(PitchSteps, LayoutFollowsTheAvailableWidth) {
  struct Case {
    float width;
    std::uint32_t per_row;
    float spacing;
    float button;
  };
  // The layout changes at 252 points. Six buttons have five gaps of 3, which take 15 points, and
  // three buttons have two gaps of 4, which take 8. A width of 120 is raised to 200, so floor(192
  // / 3) = 64. At 600, floor(585 / 6) = 97.
  const Case cases[] = {
      {251.0f, 3, 4.0f, 81.0f},  // floor((251 - 8) / 3)
      {252.0f, 6, 3.0f, 39.0f},  // floor((252 - 15) / 6)
      {120.0f, 3, 4.0f, 64.0f},  // treated as 200
      {600.0f, 6, 3.0f, 97.0f},
  };
  for (const Case& c : cases) {
    const PitchStepLayout l = pitch_step_layout(c.width);
    EXPECT_EQ(l.per_row, c.per_row) << c.width;
    EXPECT_EQ(l.spacing, c.spacing) << c.width;
    EXPECT_EQ(l.button_width, c.button) << c.width;
  }
}

// A single note is sent its new absolute offset, so the sum has to be clamped here: a semitone up
// from 3550 would pass 3600, and from 3600 it stays there. A group is sent the step itself.
TEST(PitchSteps, ASingleNoteGetsAClampedOffsetAndAGroupTheStepItself) {
  const auto steps = pitch_steps();
  const PitchStep& up = steps[5];
  // The steps are picked by index, so the label is checked first. A reordered table then fails
  // here and not in the clamping below.
  ASSERT_EQ(up.label, "+1st");
  for (const float offset : {3550.0f, 3600.0f}) {
    const EditorCommand c = pitch_step_command(SingleNoteTarget{7, offset}, up);
    const auto* set = c.get<command::SetNotePitchOffset>();
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->note, 7u);
    EXPECT_EQ(set->value, 3600.0f);
    EXPECT_FALSE(set->gesture);
  }
  const NoteId ids[] = {3, 4};
  const EditorCommand c = pitch_step_command(GroupTarget{ids}, steps[1]);
  const auto* nudge = c.get<command::NudgeNotes>();
  ASSERT_NE(nudge, nullptr);
  // The step goes out unchanged, with the ids in the order given. No offset of the notes takes
  // part, since GroupTarget is built from ids alone.
  EXPECT_EQ(nudge->cents, -10.0f);
  EXPECT_EQ(nudge->notes, (std::vector<NoteId>{3, 4}));
}

TEST(PitchSteps, ButtonsSitInOneOrTwoRowsAndAPressAppendsOneCommand) {
  for (const float width : {300.0f, 230.0f}) {
    testing::ViewFrame f({340, 120});
    PendingCommands commands;
    // Each frame appends to the same list, so the count of one below also shows that the three
    // frames before the click posted nothing.
    const auto build = [&](ui::Ui& ui) {
      testing::in_pane(ui, width, [&](ui::Ui& pane) {
        pitch_step_buttons(pane, SingleNoteTarget{1, -20.0f}, commands);
      });
    };
    for (int i = 0; i < 3; ++i) f.frame(build);
    const ui::AccessNode* first = f.node("-1st");
    const ui::AccessNode* last = f.node("+1st");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(last, nullptr);
    const bool one_row = width >= 252.0f;
    // These two buttons are the ends of the six. Their upper edges agree only if all six share a
    // row, as at 300 points; at 230 the last one falls into the second row.
    EXPECT_EQ(first->bounds.min.y == last->bounds.min.y, one_row) << width;
    EXPECT_TRUE(ostrel::testing::write_frame_png(
        f.pixels(), one_row ? "ludmark-pitch-steps-row.png" : "ludmark-pitch-steps-two-rows.png"));
    f.click("+10\u00A2");
    f.frame(build);
    ASSERT_EQ(commands.size(), 1u);
    // The command carries the sum and not the step: -20 + 10 = -10.
    EXPECT_EQ(commands[0].get<command::SetNotePitchOffset>()->value, -10.0f);
  }
}

}  // namespace
}  // namespace ludmark::editor
