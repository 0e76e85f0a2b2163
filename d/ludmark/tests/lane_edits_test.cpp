// Lane values and the single-note setters, nudges, clears, deletes and resets.

#include <gtest/gtest.h>

#include "state/retime/note_edits.h"

namespace ludmark::editor {
namespace {

using ostrel::pitch::NoteValue;
using ostrel::pitch::PropertyKind;

// Checks the builders that turn a lane value or a command into a list of ProjectEdits. They are
// given a clip and its displayed notes and return edits; nothing is applied to an engine, so every
// call sees the same starting clip. An empty list means that there is nothing to change. Note 1
// starts with overrides and note 2 with none, which separates changing or removing a stored value
// from creating one.
NoteDisplay note(NoteId id, float base_gain = 0.0f) {
  NoteDisplay n;
  n.id = id;
  n.start_frame = id * 1000;
  n.end_frame = id * 1000 + 800;
  n.base_gain = base_gain;
  return n;
}

Clip clip_with_override() {
  Clip clip;
  clip.id = ClipId::generate();
  clip.note_formants = {NoteFormant{pitch::NoteId{1}, fx::FormantSettings{3.0f, 0.0f, 0.0f}}};
  pitch::NoteEdit edit;
  edit.id = pitch::NoteId{1};
  edit.manual_cents = 40.0f;
  edit.gain_db = 2.0f;
  edit.parameters.drift = 0.5f;
  clip.note_edits = {edit};
  return clip;
}

// std::get throws when the edit holds another operation, so a wrong kind of edit fails the test.
// The reference points into the argument; for a temporary list it is valid only until the end of
// the full expression.
const pitch::NoteEdit& upserted(const ProjectEdit& edit) {
  return std::get<ProjectEdit::UpsertNoteEdit>(edit.operation).edit;
}

TEST(LaneEdits, ValuesAreQuantizedClampedAndRelative) {
  Project project;
  project.formant.shift_semitones = 2.0f;
  const Clip clip = clip_with_override();
  const std::vector<NoteDisplay> notes = {note(1, -3.0f), note(2)};

  // Formant at the project's own net shift removes the override instead of storing 0.
  const NoteValue at_net[] = {{1, 2.01f}};
  // 2.01 is rounded to 2.0, and less the project's shift of 2 nothing is left to store, so note
  // 1's override of 3 is removed.
  auto edits = set_lane_value(project, clip, notes, PropertyKind::Formant, at_net);
  ASSERT_EQ(edits.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<ProjectEdit::RemoveNoteFormant>(edits[0].operation));
  // 4.04 is rounded to 4.0, and the note stores only the difference from the project: 4.0 - 2.0 =
  // 2.0.
  const NoteValue other[] = {{2, 4.04f}};
  edits = set_lane_value(project, clip, notes, PropertyKind::Formant, other);
  ASSERT_EQ(edits.size(), 1u);
  EXPECT_NEAR(std::get<ProjectEdit::UpsertNoteFormant>(edits[0].operation).settings.shift_semitones,
              2.0f, 1e-5);

  struct Case {
    PropertyKind lane;
    float value;
    float stored;
  };
  // Lane gains are totals, and the stored gain is the rest above the note's base. NAN asks for the
  // lane's default. Vibrato 2.5 is held at 2, drift is rounded to hundredths and fine tuning to
  // whole cents.
  const Case cases[] = {
      {PropertyKind::Gain, -3.0f, 0.0f},  // equal to the base gain: no own gain
      {PropertyKind::Gain, 6.04f, 9.0f},  // 6.0 over a base of -3
      {PropertyKind::Gain, NAN, 3.0f},    // the default 0 dB, over a base of -3
      {PropertyKind::Vibrato, 2.5f, 2.0f},  {PropertyKind::Vibrato, NAN, 1.0f},
      {PropertyKind::Drift, 0.333f, 0.33f}, {PropertyKind::Fine, 12.4f, 12.0f},
  };
  for (const Case& c : cases) {
    const NoteValue value[] = {{1, c.value}};
    edits = set_lane_value(project, clip, notes, c.lane, value);
    ASSERT_EQ(edits.size(), 1u);
    const pitch::NoteEdit& edit = upserted(edits[0]);
    // Gain is a plain field while the other three are optionals; dereferencing them relies on the
    // setter having filled in the one for its lane.
    const float stored = c.lane == PropertyKind::Gain      ? edit.gain_db
                         : c.lane == PropertyKind::Vibrato ? *edit.parameters.vibrato_preserve
                         : c.lane == PropertyKind::Drift   ? *edit.parameters.drift
                                                           : *edit.parameters.fine_cents;
    EXPECT_NEAR(stored, c.stored, 1e-5) << int(c.lane) << " " << c.value;
    EXPECT_EQ(edit.manual_cents, 40.0f);  // the rest of the edit is kept
  }
  // A value for an id that is not among the notes is dropped without an edit.
  const NoteValue missing[] = {{9, 1.0f}};
  EXPECT_TRUE(set_lane_value(project, clip, notes, PropertyKind::Gain, missing).empty());
}

TEST(LaneEdits, SettersNudgesClearsAndDeletes) {
  const Clip clip = clip_with_override();
  const std::vector<NoteDisplay> notes = {note(1), note(2)};
  // The limits show here: gain 30 is cut to 12, drift -1 is raised to 0 and vibrato 5 is cut to 2.
  // Note 2 has no edit yet, so its setters create one.
  EXPECT_EQ(upserted(set_note_gain(clip, notes, 1, 30.0f).at(0)).gain_db, 12.0f);
  EXPECT_EQ(*upserted(set_note_drift(clip, notes, 2, -1.0f).at(0)).parameters.drift, 0.0f);
  EXPECT_EQ(*upserted(set_note_vibrato(clip, notes, 2, 5.0f).at(0)).parameters.vibrato_preserve,
            2.0f);
  EXPECT_TRUE(set_note_formant(clip, notes, 2, 0.01f).empty());  // no override to remove
  EXPECT_TRUE(std::holds_alternative<ProjectEdit::RemoveNoteFormant>(
      set_note_formant(clip, notes, 1, 0.01f).at(0).operation));
  EXPECT_TRUE(set_note_gain(clip, notes, 7, 1.0f).empty());

  const NoteId both[] = {1, 2};
  // A nudge of 0.04 rounds to zero and NAN is no usable amount, so neither leaves an edit that
  // changes nothing.
  EXPECT_TRUE(nudge_manual_cents(clip, notes, both, 0.04f).empty());
  EXPECT_TRUE(nudge_manual_cents(clip, notes, both, NAN).empty());
  const auto nudged = nudge_manual_cents(clip, notes, both, -5000.0f);
  ASSERT_EQ(nudged.size(), 2u);
  // Note 1 starts at 40 cents: 40 - 5000 = -4960, which is held at the lower limit of -3600.
  EXPECT_EQ(upserted(nudged[0]).manual_cents, -3600.0f);

  struct Case {
    std::uint8_t group;
    std::size_t edits;
  };
  // Only note 1 has anything to clear, so a group yields one edit at most even with both notes
  // given; group 3 finds nothing.
  for (const Case c : {Case{0, 1}, Case{1, 1}, Case{2, 1}, Case{3, 0}, Case{4, 1}}) {
    EXPECT_EQ(clear_note_parameter(clip, both, c.group).size(), c.edits) << int(c.group);
  }
  // Id 5 matches no note and adds no edit of its own.
  EXPECT_EQ(delete_notes_changes(clip, notes, std::vector<NoteId>{2, 5}).size(), 1u);
  EXPECT_EQ(reset_notes(clip, both).size(), 2u);  // note 1's edit and formant override
}

}  // namespace
}  // namespace ludmark::editor
