// One frame of the standalone window without a window: passes, discards and the
// unsaved-changes prompt's answers.

#include <gtest/gtest.h>

#include "main/run_window.h"
#include "model/app_model_fakes.h"
#include "support/fixed_font.h"
#include "ui/ui.h"

namespace tamblin::app {
namespace {

// The caller supplies the clock, so the frames do not depend on how fast the test runs.
ui::RawInput frame_input(double time, std::vector<ui::Event> events = {}) {
  ui::RawInput in;
  in.time = time;
  in.screen_rect = ui::Rect{{0.0f, 0.0f}, {1080.0f, 680.0f}};
  in.events = std::move(events);
  return in;
}

// Draws nothing and issues no commands, which leaves the prompt as the thing under test.
const editor::WorkspaceView kNoView = [](ui::Ui&, const editor::WorkspaceModel&,
                                         editor::EditorState&) { return editor::CommandList{}; };

// The view asks for a discard in pass 0, so draw_frame runs it a second time. Of the two volumes,
// 0.1 from the thrown-away pass must vanish and 0.3 from the pass that stands must be applied.
TEST(WindowFrame, ADiscardedPassAppliesNoneOfItsActions) {
  ui::Context ctx;
  ctx.set_text_layouter(ui::test::make_fixed_font());
  testing::ModelRig rig;
  const auto views = standalone_views_state();
  editor::WorkspaceModel workspace;
  int passes = 0;
  const editor::WorkspaceView view = [&](ui::Ui& ui, const editor::WorkspaceModel&,
                                         editor::EditorState&) {
    ++passes;
    // Only pass 0 asks for the discard. The second pass can then stand, which makes the expected
    // count exactly two.
    if (ui.ctx().current_pass_index() == 0) {
      ui.ctx().request_discard("measure");
      return editor::CommandList{editor::command::SetMaster{0.1f}};
    }
    return editor::CommandList{editor::command::SetMaster{0.3f}};
  };
  FrameAnswer drawn = draw_frame(ctx, frame_input(0.0), *rig, workspace, *views, view);
  EXPECT_EQ(passes, 2);
  // One command, not two: a leftover 0.1 would be hard to notice from the final volume alone,
  // since 0.3 applied after it would hide it.
  ASSERT_EQ(drawn.commands.size(), 1u);
  rig->apply_commands(drawn.commands);
  EXPECT_FLOAT_EQ(rig->session().masterVolume, 0.3f);
  EXPECT_EQ(drawn.answer, PromptAnswer::None);
}

// The counterpart of the test above: a command that answers input must survive the discard, or the
// key press would be lost with the pass that saw it.
TEST(WindowFrame, WhatADiscardedPassMadeOfTheFramesInputIsKept) {
  ui::Context ctx;
  ctx.set_text_layouter(ui::test::make_fixed_font());
  testing::ModelRig rig;
  const auto views = standalone_views_state();
  editor::WorkspaceModel workspace;
  // The key's command comes in the pass that sees the key, which the layout then throws
  // away; the pass drawn again sees no key and adds only its own.
  const editor::WorkspaceView view = [&](ui::Ui& ui, const editor::WorkspaceModel&,
                                         editor::EditorState&) {
    editor::CommandList commands;
    // Relies on the key being visible in one pass only. If both passes saw it, two toggles would
    // be issued and the loop would end up as it began.
    if (ui.ctx().input().key_pressed(ui::Key::l)) commands.push_back(editor::command::ToggleLoop{});
    if (ui.ctx().current_pass_index() == 0)
      ui.ctx().request_discard("measure");
    else
      commands.push_back(editor::command::SetMaster{0.3f});
    return commands;
  };
  FrameAnswer drawn = draw_frame(ctx, frame_input(0.0, {ui::Event::key_event(ui::Key::l, true)}),
                                 *rig, workspace, *views, view);
  EXPECT_EQ(drawn.output.passes, 2u);
  // A repeated toggle would make this three; a lost one would leave just the volume.
  ASSERT_EQ(drawn.commands.size(), 2u);
  EXPECT_TRUE(std::holds_alternative<editor::command::ToggleLoop>(drawn.commands[0]));
  EXPECT_TRUE(std::holds_alternative<editor::command::SetMaster>(drawn.commands[1]));
}

// The same keys are sent twice for each case, first with nothing waiting and then with a quit
// request pending, so the difference in the answer comes from the prompt alone.
TEST(WindowFrame, ThePromptAnswersOnlyWhileAnActionWaits) {
  struct Case {
    ui::Key key;
    ui::Modifiers mods;
    PromptAnswer expected;
  };
  const Case cases[] = {{ui::Key::escape, ui::Modifiers::none(), PromptAnswer::Cancel},
                        {ui::Key::s, ui::Modifiers::command_only(), PromptAnswer::Save}};
  for (const Case& c : cases) {
    ui::Context ctx;
    ctx.set_text_layouter(ui::test::make_fixed_font());
    testing::ModelRig rig;
    rig.load_audio("/music/song.wav");
    const auto views = standalone_views_state();
    editor::WorkspaceModel workspace;
    // Nothing waits: no prompt, whatever is pressed.
    std::vector<ui::Event> keys = {ui::Event::key_event(c.key, true, c.mods),
                                   ui::Event::key_event(c.key, false, c.mods)};
    EXPECT_EQ(draw_frame(ctx, frame_input(0.0, keys), *rig, workspace, *views, kNoView).answer,
              PromptAnswer::None);

    // Leaves an unsaved edit, so the quit request on the next line has something to ask about and
    // is held back.
    rig->set_master_volume(0.5f);
    rig->request_discarding_action({DiscardingKind::Quit, {}});
    ASSERT_TRUE(rig->prompt_waiting());
    PromptAnswer answer = PromptAnswer::None;
    // Sends the keys again in each frame, at most 29 times and up to 2.9 s of frame time, so the
    // test does not depend on which frame the prompt starts to take input. The loop ends at the
    // first answer, so a wrong one fails, and a prompt that stays silent fails as None.
    for (int frame = 1; frame < 30 && answer == PromptAnswer::None; ++frame)
      answer = draw_frame(ctx, frame_input(frame * 0.1, keys), *rig, workspace, *views, kNoView)
                   .answer;
    EXPECT_EQ(answer, c.expected);
  }
}

}  // namespace
}  // namespace tamblin::app
