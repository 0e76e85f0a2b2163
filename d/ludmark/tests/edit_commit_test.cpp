// The scale, glue and pitch-offset edit builders, and committing a batch.

#include "state/edit_commit.h"

#include <gtest/gtest.h>

namespace ludmark::editor {
namespace {

using harmony::Scale;
using harmony::ScaleKind;

// Builds one track with one clip that holds two voices and one note edit. Tests read the voices by
// position, so the diatonic one must stay at index 0 and the fixed one at index 1. The diatonic
// voice is C major whatever scale is passed.
Project project_with_clip(const ClipId& clip, std::optional<Scale> scale) {
  Project project;
  Track track;
  track.id = TrackId::generate();
  Clip c;
  c.id = clip;
  pitch::VoiceSpec diatonic;
  diatonic.id = 1;
  diatonic.mode.rule = pitch::VoiceMode::Diatonic{Scale{0, ScaleKind::Major, 0}, 2};
  pitch::VoiceSpec fixed;
  fixed.id = 2;
  fixed.mode.rule = pitch::VoiceMode::Fixed{7};
  c.voices = {diatonic, fixed};
  pitch::NoteEdit edit;
  edit.id = pitch::NoteId{3};
  edit.gain_db = -4.0f;
  edit.manual_cents = 100.0f;
  c.note_edits = {edit};
  track.clips.push_back(c);
  project.tracks.push_back(track);
  if (scale) project.tuning.rules = harmony::TargetRules::for_scale(*scale);
  return project;
}

// Turns the mask into ascending semitone distances above the tonic: bit i stands for interval i,
// so 0x0AA5 gives 0, 2, 5, 7, 9, 11.
std::vector<std::int64_t> intervals_of(const Scale& scale) {
  std::vector<std::int64_t> out;
  for (int i = 0; i < 12; ++i) {
    if (scale.interval_mask() & (1u << i)) out.push_back(i);
  }
  return out;
}

// Reads the first edit of the batch, so the tuning change has to come before the voice change.
// Another operation in first place throws and fails the test.
Scale scale_after(const std::vector<ProjectEdit>& edits) {
  return std::get<ProjectEdit::SetTuning>(edits.at(0).operation).tuning.rules->scale;
}

TEST(ScaleEdits, TogglingPitchClasses) {
  const ClipId clip = ClipId::generate();
  struct Case {
    std::optional<Scale> start;
    std::uint8_t toggle;
    std::vector<std::int64_t> intervals;
  };
  // Toggles are absolute pitch classes, while the expected intervals count from the tonic. In the
  // last row 21 mod 12 is 9, which is 0 above tonic 9, so interval 0 goes. In the third row 0x0010
  // holds just bit 4; removing it would leave nothing, so the result is the tonic alone.
  const Case cases[] = {
      {Scale{0, ScaleKind::Major, 0}, 4, {0, 2, 5, 7, 9, 11}},           // E out of C major
      {Scale{0, ScaleKind::Custom, 0x0AA5}, 4, {0, 2, 4, 5, 7, 9, 11}},  // and back in
      {Scale{0, ScaleKind::Custom, 0x0010}, 4, {0}},           // the last class: the tonic
      {std::nullopt, 2, {0, 1, 3, 4, 5, 6, 7, 8, 9, 10, 11}},  // no scale: all twelve
      {Scale{9, ScaleKind::NaturalMinor, 0},
       21,
       {2, 3, 5, 7, 8, 10}},  // A minor loses A (21 mod 12)
  };
  for (const Case& c : cases) {
    const Project project = project_with_clip(clip, c.start);
    const auto edits = toggle_scale_pitch_class(project, clip, c.toggle);
    ASSERT_TRUE(edits.has_value());
    const Scale scale = scale_after(*edits);
    EXPECT_EQ(scale.kind, ScaleKind::Custom);
    // The tonic stays even when its own class is switched off, as in the A minor row, so the other
    // intervals keep their meaning.
    EXPECT_EQ(scale.tonic, c.start ? c.start->tonic : 0);
    EXPECT_EQ(intervals_of(scale), c.intervals) << int(c.toggle);
    // The diatonic voice follows the new scale; the fixed voice stays.
    ASSERT_EQ(edits->size(), 2u);
    // The voice starts on a Major scale and each row ends on a Custom one, so a voice edit is due
    // every time.
    const auto& voices = std::get<ProjectEdit::SetVoices>(edits->at(1).operation).voices;
    EXPECT_EQ(std::get<pitch::VoiceMode::Diatonic>(voices[0].mode.rule).scale, scale);
    EXPECT_TRUE(std::holds_alternative<pitch::VoiceMode::Fixed>(voices[1].mode.rule));
  }
}

TEST(ScaleEdits, RetargetOnlyWhenADiatonicVoiceDiffers) {
  const ClipId clip = ClipId::generate();
  const Project project = project_with_clip(clip, std::nullopt);
  EXPECT_FALSE(retarget_diatonic_voices(project, clip, Scale{0, ScaleKind::Major, 0}));
  // Masks count only for custom scales.
  EXPECT_FALSE(retarget_diatonic_voices(project, clip, Scale{0, ScaleKind::Major, 0x0123}));
  EXPECT_TRUE(retarget_diatonic_voices(project, clip, Scale{2, ScaleKind::Major, 0}));
  EXPECT_FALSE(
      retarget_diatonic_voices(project, ClipId::generate(), Scale{2, ScaleKind::Major, 0}));
}

// A run is a stretch of neighbouring selected notes in note-list order, whatever order the
// selection has: 6, 2, 5, 1 becomes the runs 1-2 and 5-6. Later notes merge into the run's first,
// so 1, 2, 3 gives 1+2 and then 1+3. A run of one gives no edit.
TEST(GlueEdits, RunsOfSelectedNotesMergeIntoTheirFirst) {
  const ClipId clip = ClipId::generate();
  const NoteId notes[] = {1, 2, 3, 4, 5, 6};
  struct Case {
    std::vector<NoteId> selection;
    std::vector<std::pair<NoteId, NoteId>> merges;
  };
  const Case cases[] = {
      {{1, 2, 3, 5}, {{1, 2}, {1, 3}}},
      {{5}, {}},
      {{6, 2, 5, 1}, {{1, 2}, {5, 6}}},
      {{}, {}},
  };
  for (const Case& c : cases) {
    const auto edits = glue_selected_runs(clip, notes, c.selection);
    ASSERT_EQ(edits.size(), c.merges.size());
    for (std::size_t i = 0; i < edits.size(); ++i) {
      const auto& op = std::get<ProjectEdit::EditNotes>(edits[i].operation);
      const auto& merge = std::get<NoteOperation::MergeNotes>(op.operation.kind);
      EXPECT_EQ(merge.first.value, c.merges[i].first);
      EXPECT_EQ(merge.second.value, c.merges[i].second);
      EXPECT_EQ(op.clip, clip);
    }
  }
}

TEST(PitchOffsetEdits, ClampedAndKeepingTheRestOfTheEdit) {
  const ClipId clip = ClipId::generate();
  const Project project = project_with_clip(clip, std::nullopt);
  const NoteId notes[] = {3, 4};
  struct Case {
    NoteId note;
    float cents;
    float stored;
    float gain;
  };
  // Offsets are held to 3600 cents either way, and NaN is stored as 0. Note 3 has an edit whose
  // gain of -4 must survive; note 4 has none, so a new one with gain 0 is made.
  for (const Case c : {Case{3, 5000.0f, 3600.0f, -4.0f}, Case{3, -4000.0f, -3600.0f, -4.0f},
                       Case{4, 25.0f, 25.0f, 0.0f}, Case{4, NAN, 0.0f, 0.0f}}) {
    const auto edits = set_note_pitch_offset(project, clip, notes, c.note, c.cents);
    ASSERT_EQ(edits.size(), 1u);
    const auto& upsert = std::get<ProjectEdit::UpsertNoteEdit>(edits[0].operation);
    EXPECT_EQ(upsert.edit.id.value, c.note);
    EXPECT_EQ(upsert.edit.manual_cents, c.stored);
    EXPECT_EQ(upsert.edit.gain_db, c.gain);
  }
  // An id outside the note list and an unknown clip both give an empty batch.
  EXPECT_TRUE(set_note_pitch_offset(project, clip, notes, 9, 10.0f).empty());
  EXPECT_TRUE(set_note_pitch_offset(project, ClipId::generate(), notes, 3, 10.0f).empty());
}

TEST(CommitChanges, EmptyBatchesNeverReachTheEngineAndStaleRevisionsAreRefused) {
  auto engine = PitchEngine::new_project("Vocal Session", 48000);
  ASSERT_TRUE(engine.has_value());
  const Revision start = engine->revision();
  EXPECT_EQ(commit_changes(*engine, start, {}, UndoGroup{}).kind, EditResult::Kind::Unchanged);
  EXPECT_EQ(engine->revision(), start);

  std::vector<ProjectEdit> rename;
  rename.push_back(ProjectEdit{ProjectEdit::SetProjectName{"Lead take"}});
  EXPECT_EQ(commit_changes(*engine, start, rename, UndoGroup{}).kind, EditResult::Kind::Changed);
  EXPECT_GT(engine->revision(), start);
  // The same batch with the same start revision, which is now behind the project because the
  // rename moved it on.
  const EditResult stale = commit_changes(*engine, start, rename, UndoGroup{});
  EXPECT_EQ(stale.kind, EditResult::Kind::Error);
  EXPECT_NE(stale.error.find("expected revision"), std::string::npos) << stale.error;
}

TEST(CommitChanges, AnOpenGroupIsOneUndoStep) {
  auto engine = PitchEngine::new_project("Vocal Session", 48000);
  ASSERT_TRUE(engine.has_value());
  UndoGroup group{true, {}};
  // Byte 15 of the identity is the lowest byte of the gesture's low half, hence the 7 read back
  // below.
  group.identity[15] = 7;
  EXPECT_EQ(origin_of(UndoGroup{}), EditOrigin{});
  EXPECT_EQ(origin_of(group).gesture->low, 7u);
  // Each commit raises the revision, so it is read again for every frame, and each name differs so
  // that no step is Unchanged.
  for (int frame = 0; frame < 10; ++frame) {
    std::vector<ProjectEdit> rename;
    rename.push_back(ProjectEdit{ProjectEdit::SetProjectName{"Take " + std::to_string(frame)}});
    ASSERT_EQ(commit_changes(*engine, engine->revision(), rename, group).kind,
              EditResult::Kind::Changed);
  }
  // The first undo goes from Take 9 straight back to the opening name; the second finds nothing
  // left.
  ASSERT_TRUE(engine->undo().has_value());
  EXPECT_EQ(engine->snapshot().project->name, "Vocal Session");
  EXPECT_FALSE(engine->undo().has_value());
}

}  // namespace
}  // namespace ludmark::editor
