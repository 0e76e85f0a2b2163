// The note inspector: the knob grid by width, the knobs' write-back, the selected
// note's faders and what they push, the group faders' means and the note count.

#include "views/workspace/inspector.h"

#include <gtest/gtest.h>

#include <variant>

#include "views/shell/editor_catalog.h"
#include "views/view_frame.h"
#include "views/workspace/knob_drag.h"
#include "views/workspace_fixture.h"

namespace ludmark::editor {
namespace {

// Checks the layout as plain arithmetic, with no frame drawn: the width picks the columns and gap,
// these give the cell width, and the cell gives the dial's diameter and the row height.
TEST(Inspector, KnobGridFollowsThePaneWidth) {
  struct Case {
    float width;
    std::uint32_t columns;
    float gap;
    float cell;
    float diameter;
  };
  // The gaps come off before the division: 276 in four columns is (276 - 12) / 4 = 66, and 540 in
  // eight is (540 - 28) / 8 = 64. One unit below 260 the grid drops to two columns of floor((259 -
  // 4) / 2) = 127. The diameters are 0.54 of the cell, as in 66 x 0.54 = 35.64, but the 127 cell
  // stops at 48.
  const Case cases[] = {
      {260.0f, 4, 2.0f, 63.0f, 34.02f},  // floor((260 - 6) / 4)
      {259.0f, 2, 4.0f, 127.0f, 48.0f}, {276.0f, 4, 4.0f, 66.0f, 35.64f},
      {540.0f, 8, 4.0f, 64.0f, 34.56f}, {100.0f, 2, 4.0f, 88.0f, 47.52f},  // raised to 180
  };
  for (const Case& c : cases) {
    const KnobGridLayout g = knob_grid_layout(c.width);
    EXPECT_EQ(g.columns, c.columns) << c.width;
    EXPECT_EQ(g.gap, c.gap) << c.width;
    EXPECT_EQ(g.cell_width, c.cell) << c.width;
    EXPECT_NEAR(g.diameter, c.diameter, 1e-4) << c.width;
    EXPECT_EQ(g.row_height, g.diameter + 36.0f) << c.width;
  }
}

TEST(Inspector, KnobValuesAreClampedWhenWrittenBackAndOtherFieldsKept) {
  CorrectionValues base{};
  // Every slot gets a value of its own, so a write to the wrong slot, or a mix-up of two kept
  // ones, shows up below.
  for (std::size_t i = 0; i < base.size(); ++i) base[i] = 100.0f + static_cast<float>(i);
  // center, retune, drift, flex, vibrato, humanize, leveling, formant (shown units)
  const std::array<float, 8> shown = {150.0f, 400.0f, -5.0f, 31.0f, 250.0f, 50.0f, 20.0f, 3.0f};
  // The knobs' order is not the order of the stored values: flex is the fourth knob but lands in
  // slot 7. Percentages are divided by 100 and then held in range, so a center of 150 gives 1.0
  // and a vibrato of 250 gives 2.0, while humanize 50 simply becomes 0.5.
  const CorrectionValues out = correction_from_knobs(base, shown);
  EXPECT_EQ(out[0], 1.0f);    // center
  EXPECT_EQ(out[5], 400.0f);  // retune as the knob gives it
  EXPECT_EQ(out[2], 0.0f);    // drift
  EXPECT_EQ(out[7], 30.0f);   // flex
  EXPECT_EQ(out[10], 2.0f);   // vibrato keep
  EXPECT_EQ(out[6], 0.5f);    // humanize
  EXPECT_EQ(out[17], 0.2f);   // leveling
  for (const std::size_t kept : {1, 3, 4, 8, 9, 11, 12, 13, 14, 15, 16})
    EXPECT_EQ(out[kept], base[kept]) << kept;
}

TEST(Inspector, KnobsLeaveNeutralAtTheirThresholds) {
  struct Case {
    TuningKnob knob;
    float shown;
    bool active;
  };
  // Each pair straddles one threshold. Vibrato rests near 100 rather than zero, so 101 still
  // counts as neutral and 98.5 does not. The formant values are negative to show that the distance
  // from zero counts, not the sign.
  const Case cases[] = {
      {TuningKnob::Center, 0.5f, false},    {TuningKnob::Center, 0.6f, true},
      {TuningKnob::Flex, 0.2f, false},      {TuningKnob::Flex, 0.3f, true},
      {TuningKnob::Vibrato, 101.0f, false}, {TuningKnob::Vibrato, 98.5f, true},
      {TuningKnob::Formant, -0.05f, false}, {TuningKnob::Formant, -0.1f, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(knob_is_active(c.knob, c.shown), c.active) << int(c.knob) << " " << c.shown;
}

TEST(Inspector, KnobDragIgnoresANonNumberPointerAndJumpsOnlyBesideTheGrip) {
  testing::ViewFrame f({200, 200});
  struct Case {
    std::optional<ui::Vec2> pointer;
    float expected;
  };
  const ui::Rect track{{0, 0}, {100, 100}};
  const ui::Rect grip{{30, 30}, {70, 70}};
  // The first three cases must leave the value at its starting 0.25; only the press outside the
  // grip may move it.
  const Case cases[] = {
      {std::nullopt, 0.25f},
      {ui::Vec2{std::nanf(""), 10.0f}, 0.25f},
      {ui::Vec2{50.0f, 50.0f}, 0.25f},  // on the grip
      {ui::Vec2{50.0f, 10.0f}, 0.9f},   // 90 points above the bottom
  };
  for (const Case& c : cases) {
    float value = 0.25f;
    f.frame([&](ui::Ui& ui) {
      // The response is filled in by hand, so a press can be tried with no pointer or with a NaN
      // coordinate, which real input would hardly deliver.
      ui::Response r;
      r.id = ui.make_id("knob");
      r.clicked_primary = true;
      r.interact_pointer_pos = c.pointer;
      (void)knob_drag(ui, KnobDragInput{track, grip, KnobOrientation::Vertical, false, false}, r,
                      value);
    });
    EXPECT_FLOAT_EQ(value, c.expected);
  }
}

TEST(Inspector, KnobDragsMoveAbsolutelyOrByTheirTravelFinerWithTheModifier) {
  struct Case {
    KnobOrientation orientation;
    bool relative;
    bool fine;
    ui::Vec2 from, to;
    float expected;
  };
  const ui::Rect track{{0, 0}, {100, 100}};
  // Travel is measured against the 100-unit track: 20 up adds 0.20 to the starting 0.25. Fine mode
  // takes a tenth of that, but only in relative drags, so the same travel gives 0.27. A relative
  // horizontal knob adds both axes, 10 right and 20 up, hence 0.25 + 30 x 0.1 / 100 = 0.28.
  const Case cases[] = {
      {KnobOrientation::Vertical, false, false, {50, 50}, {50, 30}, 0.45f},
      {KnobOrientation::Vertical, false, true, {50, 50}, {50, 30}, 0.45f},  // absolute: no fine
      {KnobOrientation::Vertical, true, false, {50, 50}, {50, 30}, 0.45f},
      {KnobOrientation::Vertical, true, true, {50, 50}, {50, 30}, 0.27f},
      {KnobOrientation::Horizontal, true, true, {50, 50}, {60, 30}, 0.28f},  // (10 + 20) x 0.1
      {KnobOrientation::Horizontal, false, false, {50, 50}, {90, 50}, 0.65f},
      {KnobOrientation::Vertical, false, false, {50, 50}, {50, -400}, 1.0f},  // clamped
  };
  for (const Case& c : cases) {
    // A new frame for each case, because every case uses the id "knob" and must not meet anything
    // a former drag kept under it.
    testing::ViewFrame f({200, 200});
    float value = 0.25f;
    // The drag starts at (50, 50), inside this grip, so absolute mode also moves from the old
    // value instead of jumping to the pointer.
    const KnobDragInput input{track, ui::Rect{{40, 40}, {60, 60}}, c.orientation, c.fine,
                              c.relative};
    // The first frame starts the drag with no travel; the second reports the whole move at once,
    // both as a position and as a delta.
    for (int step = 0; step < 2; ++step)
      f.frame([&](ui::Ui& ui) {
        ui::Response r;
        r.id = ui.make_id("knob");
        r.drag_started = step == 0;
        r.dragged = true;
        const ui::Vec2 at = step == 0 ? c.from : c.to;
        r.interact_pointer_pos = at;
        r.drag_delta = step == 0 ? ui::Vec2{} : ui::Vec2{c.to.x - c.from.x, c.to.y - c.from.y};
        (void)knob_drag(ui, input, r, value);
      });
    EXPECT_NEAR(value, c.expected, 1e-5) << int(c.orientation) << c.relative << c.fine;
  }
}

// Holds the inspector's inputs and outputs across frames, with a project in the snapshot and
// English labels. Tests change the snapshot, state or width first and then call frames(), which
// reads them anew each time. Commands gather until cleared.
struct Pane {
  explicit Pane(ui::Vec2 size = {360, 760}) : f(size) {}
  testing::ViewFrame f;
  EditorSnapshot s = testing::snapshot_with_project();
  EditorState state = EditorState::initial(Language::English);
  PendingCommands commands;
  float width = 340.0f;
  void frames(int n) {
    for (int i = 0; i < n; ++i)
      f.frame([&](ui::Ui& ui) {
        testing::in_pane(ui, width,
                         [&](ui::Ui& pane) { note_inspector(pane, s, state, commands); });
      });
  }
};

TEST(Inspector, ThePitchFaderShowsManualPlusBaseAndADragPushesTheManualPart) {
  Pane p;
  NoteDisplay n = testing::note(1);
  // 30 cents of base and no manual offset, which the fader shows as +0.30 semitones.
  n.base_offset_cents = 30.0f;
  testing::add_notes(p.s, {n});
  p.state.view.selection = {1};
  p.frames(3);
  EXPECT_EQ(testing::texts_reading(p.f, "+0.30 st"), 1u);
  // Not overridden: every fader shows the Global badge.
  EXPECT_EQ(testing::texts_reading(p.f, "Global"), 5u);
  EXPECT_TRUE(ostrel::testing::write_frame_png(p.f.pixels(), "ludmark-inspector-note.png"));

  const ui::AccessNode* fader = p.f.node("Pitch Offset");
  ASSERT_NE(fader, nullptr);
  // Copied out here, so the steps after the next frames do not read through the node pointer.
  const ui::Rect track = fader->bounds;
  // The grip's travel is 6 units short of the track at both ends; positions are fractions of what
  // lies between.
  const float start = track.min.x + 6.0f, length = track.width() - 12.0f;
  const float y = track.center().y;
  p.f.h.move_to({start + 0.5f * length, y});
  p.f.h.press();
  p.frames(1);
  // The fader spans 24 semitones with zero in the middle, so 13/24 of the way is -12 + 13 = +1
  // semitone, or 100 cents. The base part of 30 is taken off before the command is pushed, which
  // leaves 70.
  p.f.h.move_to({start + (13.0f / 24.0f) * length, y});
  p.frames(1);
  // Drops what the drag itself pushed, so the count below covers the release alone: the final
  // value first, then the end of the gesture.
  p.commands.clear();
  p.f.h.release();
  p.frames(1);
  ASSERT_EQ(p.commands.size(), 2u);
  const auto* set = p.commands[0].get<command::SetNotePitchOffset>();
  ASSERT_NE(set, nullptr);
  EXPECT_NEAR(set->value, 70.0f, 0.01f);
  EXPECT_TRUE(set->gesture);
  EXPECT_NE(p.commands[1].get<command::EndGesture>(), nullptr);
}

TEST(Inspector, ADraggedKnobWritesTheCorrectionWithTheGestureAndEndsIt) {
  Pane p;
  p.frames(3);
  // The knobs carry no accessible node of their own: find the dial under its title.
  std::optional<ui::Rect> cell;
  // Searches the shapes drawn in the last frame for the knob's title. Only the corner of the
  // resulting cell matters; its size of 10 by 10 is nominal.
  for (const auto& c : p.f.h.ctx().last_shapes())
    if (const auto* t = std::get_if<ui::TextShape>(&c.shape))
      if (t->galley->text == "Center") cell = ui::Rect::from_min_size(t->pos, {10, 10});
  ASSERT_TRUE(cell);
  // The dial lies below its title, so the press goes 30 units under the top of the text.
  const ui::Vec2 dial{cell->min.x + 5.0f, cell->min.y + 30.0f};
  p.f.h.move_to(dial);
  p.f.h.press();
  p.frames(1);
  p.f.h.move_to({dial.x, dial.y - 20.0f});
  p.frames(1);
  ASSERT_FALSE(p.commands.empty());
  const auto* moving = p.commands.back().get<command::SetCorrectionParams>();
  ASSERT_NE(moving, nullptr);
  EXPECT_TRUE(moving->gesture);
  // The slots are those of correction_from_knobs: 0 for center and 5 for retune. The command
  // carries the whole set, so an untouched knob must come through unchanged.
  EXPECT_GT(moving->values[0], 0.0f);  // center went up
  EXPECT_EQ(moving->values[5], 0.0f);  // retune untouched
  p.commands.clear();
  p.f.h.release();
  p.frames(1);
  ASSERT_EQ(p.commands.size(), 2u);
  EXPECT_TRUE(p.commands[0].get<command::SetCorrectionParams>()->gesture);
  EXPECT_NE(p.commands[1].get<command::EndGesture>(), nullptr);
}

TEST(Inspector, ShiftMakesAFaderDragFourTimesFiner) {
  for (const bool fine : {false, true}) {
    Pane p;
    testing::add_notes(p.s, {testing::note(1)});
    p.state.view.selection = {1};
    p.frames(3);
    const ui::Rect track = p.f.node("Pitch Offset")->bounds;
    const float start = track.min.x + 6.0f, length = track.width() - 12.0f;
    const ui::Vec2 middle{start + 0.5f * length, track.center().y};
    // Shift is held before the press, so the whole drag runs at the finer rate.
    if (fine) p.f.h.set_modifiers(ui::Modifiers::shift_only());
    p.f.h.move_to(middle);
    p.f.h.press();
    p.frames(1);
    p.f.h.move_to({middle.x + 40.0f, middle.y});
    p.frames(1);
    ASSERT_FALSE(p.commands.empty()) << fine;
    // For a travel length of 240, moving 40 units would be 40 / 240 x 24 = 4 semitones, or 400
    // cents, and with Shift one semitone, or 100 cents.
    const float semitones = 40.0f / length * 24.0f * (fine ? 0.25f : 1.0f);
    EXPECT_NEAR(p.commands.back().get<command::SetNotePitchOffset>()->value, semitones * 100.0f,
                0.5f)
        << fine;
  }
}

TEST(Inspector, ThePresetListAppliesABuiltinPreset) {
  Pane p({360, 760});
  // A custom preset whose name appears only in the opened list, so finding it after the click
  // proves the list is open.
  p.state.presets = {CustomPreset{"Lead Take", GlobalTuning{}}};
  p.frames(3);
  // The closed list shows the name of the current preset, and clicking that name opens it.
  p.f.click("Clean (No Tuning)");
  p.frames(3);
  EXPECT_NE(p.f.node("Lead Take"), nullptr);
  EXPECT_TRUE(ostrel::testing::write_frame_png(p.f.pixels(), "ludmark-preset-list.png"));
  p.f.click("Hard Tune");
  p.frames(1);
  ASSERT_EQ(p.commands.size(), 1u);
  // Presets are sent by number, counted from zero: "Hard Tune" is the fifth of the built-in ones,
  // as in the Tune menu.
  EXPECT_EQ(p.commands[0].get<command::ApplyBuiltinPreset>()->value, 4);
}

TEST(Inspector, TheResetGlyphOfAnOverriddenFaderAsksForTheResetInstead) {
  Pane p;
  NoteDisplay n = testing::note(3);
  // A gain of its own takes this fader off the global setting, which brings up the glyph clicked
  // below.
  n.gain_override = -4.0f;
  testing::add_notes(p.s, {n});
  p.state.view.selection = {3};
  p.frames(3);
  p.f.click("Follow global setting");
  p.frames(1);
  // Exactly one command: the click must not also push a gain value from the fader beneath the
  // glyph.
  ASSERT_EQ(p.commands.size(), 1u);
  const auto* reset = p.commands[0].get<command::ResetNoteParameter>();
  ASSERT_NE(reset, nullptr);
  EXPECT_EQ(reset->notes, (std::vector<NoteId>{3}));
  EXPECT_EQ(reset->parameter, 1);
}

TEST(Inspector, GroupFadersShowMeansAndTheHeaderCountsTheWholeSelection) {
  Pane p;
  NoteDisplay a = testing::note(1), b = testing::note(2);
  b.gain_override = 6.0f;
  testing::add_notes(p.s, {a, b});
  // The missing note counts in the header but not in the means. Note 1 has no override and enters
  // with the global 0 dB, so the gain mean is (0 + 6) / 2 = +3.0; dividing by all three selected
  // ids would give +2.0.
  p.state.view.selection = {1, 2, 99};  // 99 is not in the clip
  p.frames(3);
  EXPECT_EQ(testing::texts_reading(p.f, "3 notes selected"), 1u);
  EXPECT_EQ(testing::texts_reading(p.f, "+3.0 dB"), 1u);
  // The gain fader is overridden (one note has its own gain); the other three are not.
  EXPECT_EQ(testing::texts_reading(p.f, "Global"), 3u);
  EXPECT_TRUE(ostrel::testing::write_frame_png(p.f.pixels(), "ludmark-inspector-group.png"));

  p.f.click("+1st");
  p.frames(1);
  ASSERT_EQ(p.commands.size(), 1u);
  const auto* nudge = p.commands[0].get<command::NudgeNotes>();
  ASSERT_NE(nudge, nullptr);
  EXPECT_EQ(nudge->cents, 100.0f);
}

TEST(Inspector, ASelectedNoteMissingFromTheClipEndsTheSection) {
  Pane p;
  testing::add_notes(p.s, {testing::note(1)});
  p.state.view.selection = {42};
  p.frames(3);
  // The section's title is still drawn, but nothing that needs the note's values follows it.
  EXPECT_EQ(testing::texts_reading(p.f, "Selected Note"), 1u);
  EXPECT_EQ(testing::texts_reading(p.f, "Global"), 0u);
  EXPECT_EQ(p.f.node("+1st"), nullptr);
  // An empty selection is a case apart from a missing note: it shows the catalog's text for no
  // note.
  p.state.view.selection.clear();
  p.frames(2);
  EXPECT_EQ(testing::texts_reading(p.f, editor_text(Language::English, "note.none")), 1u);
}

TEST(Inspector, KnobGridHasEightKnobsInFourOrEightColumns) {
  for (const float width : {260.0f, 540.0f}) {
    // The window must be wider than the widest pane tried, 540 units.
    Pane p({560, 760});
    p.width = width;
    p.frames(3);
    // The first and last knobs stand for the grid: each title is drawn exactly once, in four
    // columns at 260 and in eight at 540.
    EXPECT_EQ(testing::texts_reading(p.f, "Center"), 1u);
    EXPECT_EQ(testing::texts_reading(p.f, "Formant"), 1u);
    EXPECT_TRUE(ostrel::testing::write_frame_png(
        p.f.pixels(), width < 300 ? "ludmark-inspector-260.png" : "ludmark-inspector-540.png"));
  }
}

}  // namespace
}  // namespace ludmark::editor
