/*
 * Drives a ProgramEditor through commands and checks the program, the undo history and the gesture
 * state that result. Most commands go through run, which returns the view after the command, while
 * expected refusals call the editor directly to look at the error. An edit outside a gesture is
 * one history step, edits between BeginGesture and EndGesture merge into one, and a command that
 * leaves the program as it was adds none.
 */
#include "nattle/api/program_editor.h"

#include <gtest/gtest.h>

#include <limits>

namespace nattle {
namespace {

namespace id = fx::mixbus;
using Cmd = ProgramCommand;
using Kind = ProgramCommand::Kind;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// A refusal is recorded as a test failure, but the current view is still returned so that the test
// can carry on.
EditorView run(ProgramEditor& editor, const Cmd& command) {
  auto view = editor.apply(command);
  EXPECT_TRUE(view) << view.error();
  return view ? *view : view_state_from_engine(editor);
}

TEST(ProgramEditor, HistoryKeepsTheNewest128Changes) {
  ProgramEditor editor(initial_program());
  // Widths 1 to 129 all differ from the value before them, so each command records a step: one
  // more than the history holds.
  for (int i = 1; i <= 129; ++i) run(editor, Cmd::set_parameter(id::kWidth, float(i)));
  // The loop counts undos that leave something to undo. The last successful undo reports false and
  // ends it uncounted, so 127 are counted and one is added.
  unsigned undone = 0;
  while (run(editor, Cmd::of(Kind::Undo)).can_undo) ++undone;
  ++undone;
  EXPECT_EQ(undone, 128u);
  // The oldest change (width 1) was dropped: undo stops at width 1, not 100.
  EXPECT_EQ(editor.program().scenes[0].patch.param(id::kWidth), 1.0f);
  // Undo with an empty history is accepted, changes nothing and keeps the redo steps.
  const EditorView after = run(editor, Cmd::of(Kind::Undo));
  EXPECT_EQ(after.program.scenes[0].patch.param(id::kWidth), 1.0f);
  EXPECT_TRUE(after.can_redo);
  const EditorView redone = run(editor, Cmd::of(Kind::Redo));
  EXPECT_EQ(redone.program.scenes[0].patch.param(id::kWidth), 2.0f);
}

TEST(ProgramEditor, AGestureIsOneStepAndAnUnchangedOneNone) {
  ProgramEditor editor(initial_program());
  run(editor, Cmd::of(Kind::BeginGesture));
  for (int i = 0; i < 50; ++i) run(editor, Cmd::set_parameter(id::kBass, -8 + 0.3f * float(i)));
  // While the gesture is open its edits are not yet a history step, so nothing can be undone
  // although bass and morph have both moved.
  EXPECT_FALSE(run(editor, Cmd::set_morph(0.2f)).can_undo);
  run(editor, Cmd::of(Kind::EndGesture));
  const Program edited = editor.program();
  // One undo takes back the 50 bass edits and the morph together.
  EXPECT_TRUE(run(editor, Cmd::of(Kind::Undo)).program == initial_program());
  EXPECT_FALSE(view_state_from_engine(editor).can_undo);
  EXPECT_TRUE(run(editor, Cmd::of(Kind::Redo)).program == edited);

  // Bass goes to 4 and back to 0, its starting value. The gesture is judged by its start and end,
  // so it leaves no step.
  ProgramEditor still(initial_program());
  run(still, Cmd::of(Kind::BeginGesture));
  run(still, Cmd::set_parameter(id::kBass, 4));
  run(still, Cmd::set_parameter(id::kBass, 0));
  EXPECT_FALSE(run(still, Cmd::of(Kind::EndGesture)).can_undo);
}

TEST(ProgramEditor, CompareInsideAGestureClosesItFirst) {
  ProgramEditor editor(initial_program());
  run(editor, Cmd::of(Kind::BeginGesture));
  run(editor, Cmd::set_parameter(id::kAir, 3));
  const EditorView compared = run(editor, Cmd::compare(Version::B));
  EXPECT_FALSE(editor.gesture_open());
  EXPECT_EQ(compared.program.selected, Version::B);
  EXPECT_EQ(compared.program.morph, 1.0f);
  // The interrupted gesture and the compare are separate steps. The first undo returns to version
  // A with air still at 3, the second takes back the air edit.
  run(editor, Cmd::of(Kind::Undo));
  EXPECT_EQ(editor.program().selected, Version::A);
  EXPECT_EQ(editor.program().scenes[0].patch.param(id::kAir), 3.0f);
  EXPECT_FALSE(run(editor, Cmd::of(Kind::Undo)).can_undo);
  EXPECT_EQ(editor.program(), initial_program());
}

TEST(ProgramEditor, CopyToOtherSlotBakesTheBlendFirst) {
  Program start = initial_program();
  start.morph = 0.3f;
  ProgramEditor editor(start);
  // Taken before the command, because the copy resets morph to 0 and the blend could not be read
  // from it afterwards.
  const Patch heard = editor.heard_patch();
  const EditorView v = run(editor, Cmd::of(Kind::CopyToOtherSlot));
  EXPECT_EQ(v.program.scenes[0].patch, heard);
  // A blend at 0.3 is no longer the factory sound it started from, so the scene loses its preset
  // number.
  EXPECT_FALSE(v.program.scenes[0].preset);
  EXPECT_EQ(v.program.scenes[1], v.program.scenes[0]);
  EXPECT_EQ(v.program.morph, 0.0f);
  EXPECT_TRUE(v.can_undo);
}

TEST(ProgramEditor, FactorySoundsKeepTheListeningLevelAndBypass) {
  ProgramEditor editor(initial_program());
  run(editor, Cmd::set_parameter(id::kInput, 3));
  run(editor, Cmd::set_parameter(id::kBypass, 1));
  const Program before = editor.program();
  // 72 is the first index past the last factory sound.
  const auto refused = editor.apply(Cmd::load_factory_sound(72));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), EngineError::invalid_argument("preset"));
  EXPECT_EQ(editor.program(), before);
  // Input and bypass keep the values set above, while width comes from factory sound 5.
  const EditorView v = run(editor, Cmd::load_factory_sound(5));
  EXPECT_EQ(v.program.scenes[0].preset, 5);
  EXPECT_EQ(v.program.scenes[0].patch.param(id::kInput), 3.0f);
  EXPECT_EQ(v.program.scenes[0].patch.param(id::kBypass), 1.0f);
  EXPECT_EQ(v.program.scenes[0].patch.param(id::kWidth),
            id::factory_patches()[5].param(id::kWidth));
}

TEST(ProgramEditor, RefusedCommandsChangeNothing) {
  // 1ull << 40 has its low 32 bits all zero, so cutting it to 32 bits before the range check would
  // load sound 0 instead of refusing.
  struct Case {
    Cmd command;
    const char* detail;
  } cases[] = {
      {Cmd::set_parameter(id::kWidth, kNaN), "value"},
      {Cmd::set_parameter(39, 10), "value"},
      {Cmd::set_morph(std::numeric_limits<float>::infinity()), "position"},
      {Cmd::load_factory_sound(1ull << 40), "preset"},
      {Cmd::reset_section(6), "value"},
  };
  for (const Case& c : cases) {
    ProgramEditor editor(initial_program());
    // Sets up an earlier step and an open gesture with an edit in it, so a refusal that rolled
    // back either one would show in the program.
    run(editor, Cmd::set_parameter(id::kDrive, 9));
    run(editor, Cmd::of(Kind::BeginGesture));
    run(editor, Cmd::set_parameter(id::kDrive, 10));
    const Program before = editor.program();
    // Refused parameter and morph commands leave the gesture open. The other kinds close it even
    // though they are refused.
    const bool gesture = c.command.kind == Kind::SetParameter || c.command.kind == Kind::SetMorph;
    const auto r = editor.apply(c.command);
    ASSERT_FALSE(r) << c.detail;
    EXPECT_EQ(r.error(), EngineError::invalid_argument(c.detail));
    EXPECT_EQ(editor.program(), before);
    EXPECT_EQ(editor.gesture_open(), gesture) << c.detail;
  }
  ProgramEditor editor(initial_program());
  Program bad = initial_program();
  bad.morph = 2;
  EXPECT_EQ(editor.replace_program(bad).error(), EngineError::invalid_argument("program"));
  EXPECT_EQ(editor.load_program(bad).error(), EngineError::invalid_argument("program"));
  Patch unclean = Patch::default_patch();
  // Stored directly in the array, so that the value 0 reaches apply_patch as it is.
  unclean.values[id::kRatio] = 0;
  EXPECT_EQ(editor.apply_patch(unclean).error(), EngineError::invalid_argument("curve"));
  EXPECT_FALSE(view_state_from_engine(editor).can_undo);
}

TEST(ProgramEditor, CommandsThatChangeNothingRecordNothing) {
  // Each command is a no-op on the initial program: version A is already selected, a morph of -1
  // is clamped to 0, amount is already 100, and there is nothing to undo or redo.
  for (const Cmd& c : {Cmd::of(Kind::KeepBlend), Cmd::compare(Version::A), Cmd::set_morph(-1),
                       Cmd::reset_section(2), Cmd::of(Kind::ResetSound), Cmd::of(Kind::Undo),
                       Cmd::of(Kind::Redo), Cmd::set_parameter(id::kAmount, 100)}) {
    ProgramEditor editor(initial_program());
    const EditorView v = run(editor, c);
    EXPECT_FALSE(v.can_undo) << int(c.kind);
    EXPECT_EQ(v.program, initial_program()) << int(c.kind);
  }
}

TEST(ProgramEditor, ResetsAndLoadsRestoreTheirParts) {
  ProgramEditor editor(initial_program());
  run(editor, Cmd::set_parameter(id::kThreshold, -30));
  run(editor, Cmd::set_parameter(id::kBass, 5));
  // Section 2 covers the threshold but not the bass, which keeps its 5.
  const EditorView section = run(editor, Cmd::reset_section(2));
  EXPECT_EQ(section.program.scenes[0].patch.param(id::kThreshold), -18.0f);
  EXPECT_EQ(section.program.scenes[0].patch.param(id::kCompressionMix), 0.0f);
  EXPECT_EQ(section.program.scenes[0].patch.param(id::kBass), 5.0f);
  EXPECT_EQ(run(editor, Cmd::of(Kind::ResetSound)).program, initial_program());

  Program restored = initial_program();
  restored.morph = 0.25f;
  // Loading replaces the history as well: the edits above can be neither undone nor redone.
  ASSERT_TRUE(editor.load_program(restored));
  const EditorView loaded = view_state_from_engine(editor);
  EXPECT_FALSE(loaded.can_undo);
  EXPECT_FALSE(loaded.can_redo);
  EXPECT_EQ(loaded.program, restored);
  EXPECT_EQ(loaded.heard, restored.heard_patch());

  // Starts from a factory patch but changes the gain. Applying it as a bare patch gives no preset
  // number, sets morph from 0.25 back to 0 and, unlike loading, can be undone.
  Patch preset = id::factory_patches()[44];
  preset.set_param(id::kGain, 2);
  const EditorView applied = *editor.apply_patch(preset);
  EXPECT_EQ(applied.program.morph, 0.0f);
  EXPECT_FALSE(applied.program.scenes[0].preset);
  EXPECT_EQ(applied.program.scenes[0].patch.param(id::kGain), 2.0f);
  EXPECT_TRUE(applied.can_undo);

  // derive returns an editor of its own with the scene applied. Its history is empty although the
  // editor it came from has a step to undo.
  const auto preview = editor.derive(*Scene::from_factory(12));
  ASSERT_TRUE(preview);
  EXPECT_EQ(preview->program().scenes[0].preset, 12);
  EXPECT_FALSE(view_state_from_engine(*preview).can_undo);
}

}  // namespace
}  // namespace nattle
