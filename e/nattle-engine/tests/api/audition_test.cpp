/*
 * Tests auditions, in which candidate sounds are tried out beside a live editor without touching
 * it. Each test starts from live_editor and opens either a factory preview with one candidate or a
 * mix assist preview with three. Together they cover which commands a candidate takes, what is
 * heard and shown while the user's own version plays, and how apply_to brings a candidate into the
 * live program.
 */
#include "nattle/api/audition.h"

#include <gtest/gtest.h>

#include "mix_frames.h"
#include "nattle/api/mix_assist.h"

namespace nattle {
namespace {

namespace id = fx::mixbus;
using Cmd = ProgramCommand;
using Kind = ProgramCommand::Kind;

MixReport typical_report() {
  return build_mix_report(48000, test::frame_with_groups(test::kTypicalGroupsDb), -16.0f, -3.0f,
                          -7.0f);
}

// A live editor with a history of its own and Input at 2 dB.
ProgramEditor live_editor() {
  // The two edits give the live editor something to undo, so a can_undo of false in a preview's
  // view cannot simply come from an empty live history.
  ProgramEditor live(initial_program());
  EXPECT_TRUE(live.apply(Cmd::set_parameter(id::kWidth, 130.0f)));
  EXPECT_TRUE(live.apply(Cmd::set_parameter(id::kInput, 2.0f)));
  return live;
}

// Returns a copy, so each test owns an audition it can change.
Audition started(const std::expected<Audition, EngineError>& audition) {
  EXPECT_TRUE(audition) << audition.error();
  return *audition;
}

TEST(MixAudition, FactoryPreviewTakesOnlyTheFactoryIndices) {
  const ProgramEditor live = live_editor();
  // 72 is the first index refused and 71, used below, is accepted, which pins the boundary from
  // both sides.
  const auto refused = Audition::for_factory_sound(live, 72);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), EngineError::invalid_argument("preset"));

  const Audition a = started(Audition::for_factory_sound(live, 71));
  ASSERT_EQ(a.candidate_count(), 1u);
  // A factory preview has no selection at all, whereas a mix assist preview starts on candidate 0.
  EXPECT_FALSE(a.selected());
  const Program& p = a.candidate(0).program();
  EXPECT_EQ(p.selected_scene().preset, std::uint8_t{71});
  // The live Input is carried and the candidate starts without history.
  EXPECT_EQ(a.blended_patch().param(id::kInput), 2.0f);
  EXPECT_FALSE(a.has_edits());
  EXPECT_FALSE(a.view(live).can_undo);
}

TEST(MixAudition, MixAssistPreviewHoldsTheThreeTailoredSounds) {
  const ProgramEditor live = live_editor();
  const MixReport report = typical_report();
  const Audition a = started(Audition::for_mix_assist(live, report));
  ASSERT_EQ(a.candidate_count(), 3u);
  EXPECT_EQ(a.selected(), std::uint8_t{0});
  const MixAssistKind kinds[] = {MixAssistKind::Balanced, MixAssistKind::Warm,
                                 MixAssistKind::Punchy};
  for (std::size_t i = 0; i < 3; ++i) {
    const Scene& scene = a.candidate(i).program().selected_scene();
    EXPECT_FALSE(scene.preset) << i;
    // The 2.0 is the Input of the live editor, which the tailored sounds are expected to take
    // over.
    EXPECT_EQ(scene.patch, tailor_sound(report, kinds[i], 2.0f)) << i;
  }
}

TEST(MixAudition, RefusesCommandsThatBelongToTheLiveEditor) {
  ProgramEditor live = live_editor();
  Audition a = started(Audition::for_factory_sound(live, 5));
  // Every refusal below is compared with this copy, so a command that fails but still changes
  // something is caught.
  const Program before = a.candidate(0).program();
  const Cmd refused[] = {Cmd::compare(Version::B),  Cmd::of(Kind::CopyToOtherSlot),
                         Cmd::set_morph(0.5f),      Cmd::of(Kind::KeepBlend),
                         Cmd::of(Kind::ResetSound), Cmd::load_factory_sound(3)};
  for (const Cmd& c : refused) {
    const auto r = a.apply_command(c);
    ASSERT_FALSE(r) << static_cast<int>(c.kind);
    EXPECT_EQ(r.error(), EngineError::invalid_argument("audition"));
    EXPECT_EQ(a.candidate(0).program(), before);
  }

  const Program live_before = live.program();
  ASSERT_TRUE(a.apply_command(Cmd::set_parameter(id::kWidth, 40.0f)));
  EXPECT_EQ(a.blended_patch().param(id::kWidth), 40.0f);
  // The edit has to land in the candidate alone.
  EXPECT_EQ(live.program(), live_before);
  EXPECT_TRUE(a.has_edits());
  EXPECT_TRUE(a.view(live).can_undo);
  ASSERT_TRUE(a.apply_command(Cmd::of(Kind::Undo)));
  // A single undo brings back the starting program, so the refused commands left no steps in the
  // history.
  EXPECT_EQ(a.candidate(0).program(), before);

  // A patch goes through the candidate's history; an unclean one is refused.
  Patch unclean = Patch::default_patch();
  // Writes the value directly into the array, so the patch reaches apply_patch with the width
  // still at 900.
  unclean.values[id::kWidth] = 900.0f;
  const auto curve = a.apply_patch(unclean);
  ASSERT_FALSE(curve);
  EXPECT_EQ(curve.error(), EngineError::invalid_argument("curve"));
  EXPECT_EQ(a.candidate(0).program(), before);
}

TEST(MixAudition, HearingTheOwnVersionFreezesTheCandidate) {
  const ProgramEditor live = live_editor();
  Audition a = started(Audition::for_mix_assist(live, typical_report()));
  // The gesture is left open on purpose, so that hear_own has one to close.
  ASSERT_TRUE(a.apply_command(Cmd::of(Kind::BeginGesture)));
  ASSERT_TRUE(a.apply_command(Cmd::set_parameter(id::kBass, 3.0f)));
  a.hear_own(true);
  EXPECT_FALSE(a.candidate(0).gesture_open());  // closed and recorded
  EXPECT_TRUE(a.candidate(0).view().can_undo);

  // Taken after hear_own, so it includes the bass edit that the closed gesture recorded.
  const Program frozen = a.candidate(0).program();
  const auto r = a.apply_command(Cmd::set_parameter(id::kBass, -3.0f));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), EngineError::invalid_argument("audition"));
  EXPECT_FALSE(a.apply_patch(Patch::default_patch()));
  EXPECT_EQ(a.candidate(0).program(), frozen);

  // While the own version plays, the view shows the live program but offers no undo, even though
  // the live editor has edits to undo.
  const EditorView v = a.view(live);
  EXPECT_EQ(v.program, live.program());
  EXPECT_EQ(v.heard, live.heard_patch());
  EXPECT_FALSE(v.can_undo);
  EXPECT_FALSE(v.can_redo);
  // No candidate patch is audible in this state; the own version is heard instead.
  EXPECT_FALSE(a.audible_patch());

  // Selecting another candidate returns to the candidates.
  a.select(2);
  EXPECT_FALSE(a.hearing_own());
  EXPECT_EQ(a.selected(), std::uint8_t{2});
  EXPECT_EQ(a.audible_patch(), a.candidate(2).heard_patch());
  // Three candidates make 2 the last index, so 3 must leave the selection as it was.
  a.select(3);  // no such candidate
  EXPECT_EQ(a.selected(), std::uint8_t{2});
}

TEST(MixAudition, SelectInAFactoryPreviewDoesNothing) {
  const ProgramEditor live = live_editor();
  Audition a = started(Audition::for_factory_sound(live, 9));
  // Switched on first to show that the ignored select does not return to the candidate either, as
  // it would in a mix assist preview.
  a.hear_own(true);
  a.select(1);
  EXPECT_FALSE(a.selected());
  EXPECT_TRUE(a.hearing_own());
}

TEST(MixAudition, ApplyInstallsTheCandidateAsOneUndoStep) {
  struct Case {
    const char* name;
    bool factory;
    float input_change;  // dB added to Input in the candidate, 0 for none
    std::optional<std::uint8_t> preset;
    float live_input;
  };
  // The expected Input is the live 2 dB plus the change made in the candidate, so +3 dB gives 5. A
  // factory sound keeps its preset number even after that edit, while an assistant sound has none.
  const Case cases[] = {
      {"factory sound 12, Input untouched", true, 0.0f, 12, 2.0f},
      {"factory sound 12, Input +3 dB", true, 3.0f, 12, 5.0f},
      {"assistant sound, Input untouched", false, 0.0f, std::nullopt, 2.0f},
      {"assistant sound, Input +3 dB", false, 3.0f, std::nullopt, 5.0f},
  };
  for (const Case& c : cases) {
    ProgramEditor live = live_editor();
    const Program before = live.program();
    Audition a = started(c.factory ? Audition::for_factory_sound(live, 12)
                                   : Audition::for_mix_assist(live, typical_report()));
    // Moves off the default candidate, so the test would notice if apply_to always took the first
    // one.
    if (!c.factory) a.select(1);
    if (c.input_change != 0.0f) {
      ASSERT_TRUE(a.apply_command(Cmd::set_parameter(id::kInput, 2.0f + c.input_change)));
    }
    const Patch candidate = a.blended_patch();
    const auto applied = a.apply_to(live);
    ASSERT_TRUE(applied) << c.name;
    const Program& p = live.program();
    EXPECT_EQ(p.selected_scene().preset, c.preset) << c.name;
    // Input is expected in every scene, not just in the selected one that receives the sound.
    for (const Scene& s : p.scenes) EXPECT_EQ(s.patch.param(id::kInput), c.live_input) << c.name;
    EXPECT_EQ(p.selected_scene().patch.param(id::kRatio), candidate.param(id::kRatio)) << c.name;
    EXPECT_EQ(p.morph, 0.0f) << c.name;

    // One undo must take back the scene, the Inputs and the morph together. The comparison
    // includes the two earlier live edits, which have to survive.
    ASSERT_TRUE(live.apply(Cmd::of(Kind::Undo))) << c.name;
    EXPECT_EQ(live.program(), before) << c.name;
  }
}

}  // namespace
}  // namespace nattle
