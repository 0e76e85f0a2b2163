// Forwarding decisions: gesture groups, export names and requests, copied note
// settings and their clipboard text, re-segmenting.

#include "state/forwarding.h"

#include <gtest/gtest.h>

#include "state/edit_commit.h"

namespace ludmark::editor {
namespace {

// Checks the decisions behind forwarding by calling the functions directly, without a road or a
// dialog. The first test feeds the group from begin_or_continue_group into commit_changes, to show
// that the frames of one drag share an identity and undo together. The others build plain inputs
// and compare the returned names, requests and copied settings. The note helper sets only an id
// and frame range, which is what copying and re-segmenting work from here.
TEST(Forwarding, TenFramesOfAFaderDragAreOneUndoStep) {
  auto engine = PitchEngine::new_project("Vocal Session", 48000);
  ASSERT_TRUE(engine.has_value());
  UndoGroup group;
  std::optional<UndoGroup> first;
  for (int frame = 0; frame < 10; ++frame) {
    const UndoGroup tag = begin_or_continue_group(group, true);
    EXPECT_TRUE(tag.open);
    if (first) {
      EXPECT_EQ(tag.identity, first->identity) << frame;
    }
    first = tag;
    std::vector<ProjectEdit> rename;
    rename.push_back(ProjectEdit{ProjectEdit::SetProjectName{"Drag " + std::to_string(frame)}});
    ASSERT_EQ(commit_changes(*engine, engine->revision(), rename, tag).kind,
              EditResult::Kind::Changed);
  }
  // The first plain edit after the drag carries the group and closes it.
  EXPECT_TRUE(begin_or_continue_group(group, false).open);
  EXPECT_FALSE(group.open);
  EXPECT_FALSE(begin_or_continue_group(group, false).open);
  // A new drag gets a new identity.
  EXPECT_NE(begin_or_continue_group(group, true).identity, first->identity);

  ASSERT_TRUE(engine->undo().has_value());
  EXPECT_EQ(engine->snapshot().project->name, "Vocal Session");
}

// Spaces, slashes and backslashes in a title each turn into a dash, so a title cannot add folders
// to the suggested name.
TEST(Forwarding, SuggestedNamesAndExportRequests) {
  struct Case {
    std::string_view title, extension, name;
  };
  const Case cases[] = {
      {"Lead take 3", "wav", "Lead-take-3.wav"},
      {"Verse/Chorus\\B", "flac", "Verse-Chorus-B.flac"},
      {"Take", "mid", "Take.mid"},
  };
  for (const Case& c : cases) EXPECT_EQ(suggested_export_name(c.title, c.extension), c.name);

  WorkspaceViewState view = WorkspaceViewState::initial(base::Language::English);
  EditorRequest audio = export_audio_request("/tmp/out", view);
  EXPECT_EQ(audio.code, RequestCode::ExportAudio);
  EXPECT_EQ(audio.path, "/tmp/out.wav");
  // The rate and the encoding come from the initial view state, which the test has not changed
  // yet.
  EXPECT_EQ(audio.sample_rate, 44100u);
  EXPECT_EQ(audio.encoding, 1);
  view.export_encoding = ExportEncoding::Flac24;
  EXPECT_EQ(export_audio_request("/tmp/out", view).path, "/tmp/out.flac");
  // The view is still set to FLAC, but a path that already has an extension keeps it.
  EXPECT_EQ(export_audio_request("/tmp/mix.aiff", view).path, "/tmp/mix.aiff");
  EXPECT_EQ(export_midi_request("/tmp/notes").path, "/tmp/notes.mid");
}

NoteDisplay note(NoteId id, std::uint64_t start, std::uint64_t end) {
  NoteDisplay n;
  n.id = id;
  n.start_frame = start;
  n.end_frame = end;
  return n;
}

TEST(Forwarding, CopyingTwoNotesPutsTheirCountOnTheClipboard) {
  Clip clip;
  pitch::NoteEdit edit;
  edit.id = pitch::NoteId{2};
  edit.manual_cents = 35.0f;
  // Curve positions are absolute frames here. The first lies before the note, which starts at
  // 1000, and the last is exactly on its end.
  edit.curve = {{900, 10.0f}, {1500, 20.0f}, {2000, 30.0f}};
  clip.note_edits = {edit};
  clip.note_formants = {NoteFormant{pitch::NoteId{3}, fx::FormantSettings{2.5f, 0.0f, 0.0f}}};
  const std::vector<NoteDisplay> notes = {note(1, 0, 1000), note(2, 1000, 2000),
                                          note(3, 2000, 3000)};
  // Listed in reverse to show that the copies follow the order of the notes.
  const NoteId selection[] = {3, 2};
  const auto copied = copy_note_settings(clip, notes, selection);
  ASSERT_TRUE(copied.has_value());
  ASSERT_EQ(copied->size(), 2u);
  EXPECT_EQ(note_settings_clipboard_text(copied->size()), "ludmark:notes:2");
  EXPECT_EQ((*copied)[0].manual_cents, 35.0f);  // note order, not selection order
  ASSERT_EQ((*copied)[0].curve.size(), 3u);
  // Positions become fractions of the note: (900 - 1000) / 1000 is -0.1 and is raised to 0, 1500
  // gives 0.5, and 2000 would give 1 but is held at 0.999, just inside the note.
  EXPECT_EQ((*copied)[0].curve[0].position, 0.0f);
  EXPECT_EQ((*copied)[0].curve[1].position, 0.5f);
  EXPECT_EQ((*copied)[0].curve[2].position, 0.999f);
  // Note 3 has a formant override and no note edit, and is copied all the same.
  EXPECT_EQ((*copied)[1].formant, 2.5f);
  // An empty selection returns no value at all instead of an empty list, so a caller can tell that
  // there is nothing to put on the clipboard.
  EXPECT_FALSE(copy_note_settings(clip, notes, std::span<const NoteId>{}).has_value());
}

TEST(Forwarding, ResegmentTheSelectedRangeOrTheWholeTake) {
  const std::vector<NoteDisplay> notes = {note(1, 0, 1000), note(2, 1000, 2000),
                                          note(3, 2500, 3000)};
  const NoteId ids[] = {3, 1};
  // The range goes from the start of note 1 to the end of note 3, across note 2 and the gap from
  // 2000 to 2500.
  const EditorRequest range = resegment_request(notes, ids, 0);
  EXPECT_EQ(range.code, RequestCode::ResplitNotes);
  EXPECT_EQ(range.start, 0u);
  EXPECT_EQ(range.end, 3000u);
  // No note has id 9, so no range can be formed and the request falls back to detecting the whole
  // take again.
  const NoteId missing[] = {9};
  const EditorRequest whole = resegment_request(notes, missing, 1);
  EXPECT_EQ(whole.code, RequestCode::RedetectPitch);
  EXPECT_TRUE(whole.flag);
}

}  // namespace
}  // namespace ludmark::editor
