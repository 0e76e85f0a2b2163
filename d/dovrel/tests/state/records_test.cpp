// The editor's records: fixed action tags and the first values of a new editor state.

#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "state/editor_state.h"
#include "state/workspace_action.h"

namespace dovrel {
namespace {

using Tag = WorkspaceAction::Tag;

// The list is written by hand and nothing ties it to the enum, so a new tag is checked only once
// it is added here.
TEST(WorkspaceActionTags, NumbersAreUniqueAndSkipTheUnusedOnes) {
  const Tag tags[] = {Tag::AddNote,
                      Tag::UpdateNote,
                      Tag::DeleteNote,
                      Tag::EditSelection,
                      Tag::ShiftNoteSteps,
                      Tag::Quantize,
                      Tag::SetGrid,
                      Tag::SetSplit,
                      Tag::SetTempoMeter,
                      Tag::DetectChords,
                      Tag::SetChord,
                      Tag::OpenFileDialog,
                      Tag::OpenDocument,
                      Tag::SaveProject,
                      Tag::Export,
                      Tag::CancelJob,
                      Tag::SelectNote,
                      Tag::ToggleNoteSelection,
                      Tag::SetSelection,
                      Tag::Undo,
                      Tag::Redo,
                      Tag::Play,
                      Tag::Seek,
                      Tag::AuditionNote,
                      Tag::Pause,
                      Tag::Stop,
                      Tag::JumpTo,
                      Tag::ToggleLoop,
                      Tag::SetLoopStart,
                      Tag::SetLoopEnd,
                      Tag::SetLoop,
                      Tag::ClearLoop,
                      Tag::ToggleMetronome,
                      Tag::ApplyListenPreset,
                      Tag::SetPreviewPatch,
                      Tag::SetChannelGain,
                      Tag::SetMasterGain,
                      Tag::ToggleMute,
                      Tag::ToggleSolo,
                      Tag::CloseError,
                      Tag::StartCapture,
                      Tag::StopCapture,
                      Tag::TranscribeFullTrack,
                      Tag::TogglePianoRoll,
                      Tag::DismissJobError};
  // insert() reports false in second when the number is already there, which is how two tags with
  // one value are found.
  std::set<int> seen;
  for (const Tag tag : tags) {
    const int n = static_cast<int>(tag);
    EXPECT_TRUE(seen.insert(n).second) << "tag " << n << " is used twice";
    // 22 is the gap between SetSelection at 21 and Undo at 23. It has to stay free, so a new tag
    // must not fill it.
    EXPECT_NE(n, 22);
    // DismissJobError holds the highest number, 51. A tag added after it needs this bound raised.
    EXPECT_LE(n, 51);
  }
  // Recorded lists name these by number.
  const struct {
    Tag tag;
    int number;
  } fixed[] = {{Tag::AddNote, 0},
               {Tag::DetectChords, 9},
               {Tag::Export, 17},
               {Tag::SetSelection, 21},
               {Tag::Undo, 23},
               {Tag::Stop, 29},
               {Tag::TranscribeFullTrack, 48},
               {Tag::DismissJobError, 51}};
  // Inserting a tag in the middle of the enum could shift those after it and still leave every
  // number unique. These fixed pairs catch that, since a recorded 23 would then no longer mean
  // Undo.
  for (const auto& f : fixed) EXPECT_EQ(static_cast<int>(f.tag), f.number);
}

// Builds the record directly, without a bridge or a frame, so these are the member defaults and
// not values that an update has set.
TEST(EditorStateRecord, StartsWithFollowAndChordsOnAndSizesUnset) {
  const EditorState state;
  EXPECT_TRUE(state.score_follow);
  EXPECT_TRUE(state.chords_shown);
  EXPECT_FALSE(state.keyboard_strip_shown);
  EXPECT_EQ(state.score_zoom, 1000);
  // NaN marks a size that has not been set. It compares unequal even to itself, so the check has
  // to be isnan and not an equality.
  EXPECT_TRUE(std::isnan(state.wave_height));
  EXPECT_TRUE(std::isnan(state.score_fraction));
  EXPECT_TRUE(std::isnan(state.mixer_width));
  EXPECT_FALSE(state.any_dialog_open());
  // The plug-in's fixed mix plays the score and the click only.
  const WorkspaceFrameInput frame;
  // A frame input nobody has filled in already stands for the workspace page, with the click and
  // the loop off.
  EXPECT_TRUE(frame.workspace_page());
  EXPECT_EQ(frame.mix.gains[4], 0.7f);
  EXPECT_EQ(frame.mix.master, 1.0f);
  EXPECT_FALSE(frame.mix.click_on);
  EXPECT_FALSE(frame.loop.active);
}

}  // namespace
}  // namespace dovrel
