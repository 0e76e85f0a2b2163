// Note edit builders: length limits and linked retimes, splits, drawn curves, paste,
// snapping, the project scale and the harmony recipes.

#include "state/retime/note_edits.h"

#include <gtest/gtest.h>

#include "state/edit_commit.h"

namespace ludmark::editor {
namespace {

using ostrel::pitch::CanvasEvent;
// Checks the builders for note edits, from retiming and splitting to harmony voices, by looking at
// the ProjectEdits they return. Canvas input comes in seconds while edits are stored in frames, so
// the note helper fills in both from this one rate to keep them in step. Most tests pass a clip
// and notes directly; the scale and harmony tests need a whole project, in which the clip is found
// by its id. Where two edits are returned, their order is part of the result.
constexpr std::uint32_t kRate = 48000;

NoteDisplay note(NoteId id, std::uint64_t start, std::uint64_t end, float pitch = 60.0f) {
  NoteDisplay n;
  n.id = id;
  n.start_frame = start;
  n.end_frame = end;
  n.start = static_cast<double>(start) / kRate;
  n.end = static_cast<double>(end) / kRate;
  n.pitch = pitch;
  return n;
}

Clip clip_with_voices(std::vector<std::uint64_t> ids) {
  Clip clip;
  clip.id = ClipId::generate();
  for (const auto id : ids) {
    pitch::VoiceSpec v;
    v.id = id;
    clip.voices.push_back(v);
  }
  return clip;
}

// Throws through std::get if the edit is not a retime, which fails the test that asked.
const ProjectEdit::RetimeNote& span(const ProjectEdit& edit) {
  return std::get<ProjectEdit::RetimeNote>(edit.operation);
}

TEST(Retime, LengthLimits) {
  struct Case {
    std::uint64_t frames, min, max;
  };
  // A note may shrink to a quarter, rounded up (65 / 4 gives 17), but not below 16 frames, and may
  // grow to four times its length. For 0 frames the upper limit is taken from 16, giving 64.
  for (const Case c :
       {Case{40, 16, 160}, Case{400, 100, 1600}, Case{0, 16, 64}, Case{65, 17, 260}}) {
    const LengthLimits limits = note_length_limits(c.frames);
    EXPECT_EQ(limits.min, c.min) << c.frames;
    EXPECT_EQ(limits.max, c.max) << c.frames;
  }
}

TEST(Retime, EdgeDragsStopAtNeighboursAndLimits) {
  const Clip clip = clip_with_voices({});
  const std::vector<NoteDisplay> notes = {note(1, 0, 4800), note(2, 9600, 14400),
                                          note(3, 19200, 24000)};
  struct Case {
    double new_start, new_end;
    std::uint64_t start, end;
  };
  // In frames, 0.05 s is 2400 and is held at 4800, and 0.6 s is 28800 and is held at 19200. A
  // start at 0.299 s, frame 14352, would leave 48 frames; the minimum is 4800 / 4 = 1200, so the
  // start becomes 14400 - 1200 = 13200.
  const Case cases[] = {
      {0.05, 14400.0 / kRate, 4800, 14400},    // left edge past the previous end stops there
      {0.2, 0.6, 9600, 19200},                 // right edge stops at the next start
      {0.299, 14400.0 / kRate, 13200, 14400},  // squeezed to a quarter of 4800 frames
  };
  for (const Case& c : cases) {
    CanvasEvent::Retime request;
    request.note = 2;
    request.new_start = c.new_start;
    request.new_end = c.new_end;
    const auto edits = retime_note(clip, notes, 0.0, kRate, request);
    ASSERT_EQ(edits.size(), 1u) << c.new_start;
    EXPECT_EQ(span(edits[0]).render_start, c.start) << c.new_start;
    EXPECT_EQ(span(edits[0]).render_end, c.end) << c.new_start;
  }
}

TEST(Retime, LinkedBoundaryOrdersTheNeighbourFirstInTheDirectionOfTheMove) {
  const Clip clip = clip_with_voices({});
  // The notes touch, so the end of one is the start of the next and a linked drag has to move
  // both.
  const std::vector<NoteDisplay> notes = {note(1, 0, 4800), note(2, 4800, 9600),
                                          note(3, 9600, 14400)};
  CanvasEvent::Retime left;
  left.note = 2;
  left.has_left = true;
  left.left = 1;
  left.new_start = 4000.0 / kRate;  // the shared boundary moved left
  left.new_end = 9600.0 / kRate;
  auto edits = retime_note(clip, notes, 0.0, kRate, left);
  // Note 1 first gives up frames 4000 to 4800, then note 2 grows into them. In the other order the
  // two would overlap between the edits.
  ASSERT_EQ(edits.size(), 2u);
  EXPECT_EQ(span(edits[0]).note.value, 1u);
  EXPECT_EQ(span(edits[0]).render_end, 4000u);
  EXPECT_EQ(span(edits[1]).note.value, 2u);

  CanvasEvent::Retime right;
  right.note = 2;
  right.has_right = true;
  right.right = 3;
  right.new_start = 4800.0 / kRate;
  right.new_end = 10000.0 / kRate;  // the shared boundary moved right
  edits = retime_note(clip, notes, 0.0, kRate, right);
  // The same rule on the right: note 3 draws its start back to 10000 before note 2 grows up to it.
  ASSERT_EQ(edits.size(), 2u);
  EXPECT_EQ(span(edits[0]).note.value, 3u);
  EXPECT_EQ(span(edits[0]).render_start, 10000u);
  EXPECT_EQ(span(edits[1]).note.value, 2u);
  // With ripple on the right link is off: the note alone moves.
  right.ripple = true;
  EXPECT_EQ(retime_note(clip, notes, 0.0, kRate, right).size(), 1u);
}

TEST(NoteEdits, SplitsFallInsideTheMiddleSeventyPercent) {
  const NoteDisplay n = note(1, 1000, 2000);
  struct Case {
    double fraction;
    std::uint64_t frame;
  };
  for (const Case c : {Case{0.05, 1150}, Case{0.95, 1850}, Case{0.5, 1500}, Case{-3.0, 1150}}) {
    // The split point is kept between 15% and 85% of the note. For frames 1000 to 2000 that is
    // 1150 to 1850, even for a time far before the note.
    EXPECT_EQ(split_frame(n, n.start + c.fraction * (n.end - n.start)), c.frame) << c.fraction;
  }
  // A note of one frame has no frame inside where it could be cut, so no split is returned.
  EXPECT_FALSE(split_frame(note(1, 1000, 1001), n.start));
}

TEST(NoteEdits, DrawnCurvePoints) {
  const NoteDisplay n = note(1, 1000, 2000, 60.0f);
  const double seconds = (n.end - n.start);
  // The points are out of order on purpose, and two share the note's start time.
  const ostrel::pitch::PathPoint points[] = {
      {n.end, 60.5f}, {n.start, 61.0f}, {n.start, 59.0f}, {n.start + seconds * 0.5, 90.0f}};
  const auto curve = drawn_curve(n, points);
  // Four points give three: sorted by time, and with only the first of those that share a
  // position.
  ASSERT_EQ(curve.size(), 3u);
  EXPECT_EQ(curve[0].position, 1000u);
  EXPECT_EQ(curve[0].offset_cents, 100.0f);  // equal times keep their order: 61 first
  EXPECT_EQ(curve[1].position, 1500u);
  // 90 is 30 semitones above the note's pitch of 60, or 3000 cents, and is held at 2400.
  EXPECT_EQ(curve[1].offset_cents, 2400.0f);
  EXPECT_EQ(curve[2].position, 1999u);  // the note's end maps to end - 1
}

TEST(NoteEdits, PasteCyclesTheClipboard) {
  const Clip clip = clip_with_voices({});
  std::vector<NoteDisplay> selected;
  for (NoteId id = 1; id <= 7; ++id) selected.push_back(note(id, id * 1000, id * 1000 + 500));
  // The entries are told apart by manual_cents values of 0, 1 and 2.
  std::vector<CopiedNoteSettings> clipboard(3);
  for (std::size_t i = 0; i < 3; ++i) clipboard[i].manual_cents = static_cast<float>(i);
  clipboard[0].curve = {{1.0f, 20.0f}};
  const auto edits = paste_note_settings(clip, selected, clipboard);
  ASSERT_EQ(edits.size(), 7u);
  // Note k takes entry k % 3, so the seventh note starts over with entry 0.
  const float expected[] = {0, 1, 2, 0, 1, 2, 0};
  for (std::size_t k = 0; k < 7; ++k) {
    const auto& edit = std::get<ProjectEdit::UpsertNoteEdit>(edits[k].operation).edit;
    EXPECT_EQ(edit.manual_cents, expected[k]) << k;
    EXPECT_EQ(edit.id.value, selected[k].id);
  }
  // A point at x = 1 lands on the last frame of the note, like one at 0.999.
  EXPECT_EQ(std::get<ProjectEdit::UpsertNoteEdit>(edits[0].operation).edit.curve.at(0).position,
            1499u);
  EXPECT_TRUE(paste_note_settings(clip, selected, {}).empty());
}

TEST(NoteEdits, SnapInCMajorAndUnlocked) {
  Project project;
  const Clip clip = clip_with_voices({});
  const std::vector<NoteDisplay> notes = {note(1, 0, 100, 61.4f), note(2, 100, 200, 60.0f)};
  const NoteId ids[] = {1, 2};
  project.tuning.rules =
      harmony::TargetRules::for_scale(harmony::Scale{0, harmony::ScaleKind::Major, 0});
  auto edits = snap_notes(project, clip, notes, ids);
  ASSERT_EQ(edits.size(), 1u);  // 60 is in the scale already
  // In C major the nearest degree to 61.4 is 62, which is 0.6 semitones or 60 cents up; 60 is 1.4
  // away.
  EXPECT_NEAR(std::get<ProjectEdit::UpsertNoteEdit>(edits[0].operation).edit.manual_cents, 60.0f,
              1e-3);
  // Without rules every semitone is a target, so 61.4 now goes down to 61, which is -40 cents.
  // Note 2 is already on a semitone and again gets no edit.
  project.tuning.rules.reset();
  edits = snap_notes(project, clip, notes, ids);
  ASSERT_EQ(edits.size(), 1u);
  EXPECT_NEAR(std::get<ProjectEdit::UpsertNoteEdit>(edits[0].operation).edit.manual_cents, -40.0f,
              1e-3);
}

TEST(NoteEdits, ProjectScaleAndDetectedKey) {
  Project project;
  Track track;
  Clip clip = clip_with_voices({});
  track.clips.push_back(clip);
  project.tracks.push_back(track);
  auto edits = set_project_scale(project, clip.id, 0, 0, 0);
  ASSERT_EQ(edits.size(), 1u);
  // A reference into edits, so it may be used only until edits is assigned again below; the same
  // holds for minor.
  const auto& off = *std::get<ProjectEdit::SetTuning>(edits[0].operation).tuning.rules;
  EXPECT_EQ(off.scale.kind, harmony::ScaleKind::Chromatic);
  // Just over half a semitone is enough to reach the nearest chromatic step, which is never more
  // than 0.5 away.
  EXPECT_EQ(off.max_shift_semitones, 0.55);

  edits = apply_detected_key(project, clip.id, 9, 1, std::nullopt);
  const auto& minor = *std::get<ProjectEdit::SetTuning>(edits.at(0).operation).tuning.rules;
  EXPECT_EQ(static_cast<int>(minor.scale.kind), 2);
  EXPECT_EQ(minor.scale.tonic, 9);
  EXPECT_EQ(minor.max_shift_semitones, 3.0);
  // Mode 3 yields no scale by itself; with the extra pair in the next call, the pair's first value
  // becomes the tonic in place of 9.
  EXPECT_TRUE(apply_detected_key(project, clip.id, 9, 3, std::nullopt).empty());
  edits = apply_detected_key(project, clip.id, 9, 3, std::pair<std::uint8_t, std::uint8_t>{2, 0});
  EXPECT_EQ(std::get<ProjectEdit::SetTuning>(edits.at(0).operation).tuning.rules->scale.tonic, 2);
}

TEST(NoteEdits, ChoirRecipeIdsAndSeeds) {
  Project project;
  Track track;
  track.clips.push_back(clip_with_voices({2, 4}));
  project.tracks.push_back(track);
  // The id is generated inside the helper, so it is read back from the project.
  const ClipId clip = project.tracks[0].clips[0].id;
  const auto edits = add_harmony_recipe(project, clip, 3);
  ASSERT_EQ(edits.size(), 1u);
  const auto& voices = std::get<ProjectEdit::SetVoices>(edits[0].operation).voices;
  // SetVoices carries the full list, so the two existing voices come first and the three new ones
  // follow.
  ASSERT_EQ(voices.size(), 5u);
  // New ids continue after the highest one, 4, and the free id 3 is not filled in. The seeds equal
  // 17 * (id + 1), for example 17 * 6 = 102, so each voice has its own.
  const std::uint64_t ids[] = {5, 6, 7};
  const std::uint64_t seeds[] = {102, 119, 136};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(voices[2 + i].id, ids[i]);
    EXPECT_EQ(voices[2 + i].settings.seed, seeds[i]);
    // 17 ms at 48000 Hz, which is 816 frames, the same for all three.
    EXPECT_EQ(voices[2 + i].settings.offset_frames, 48000 * 17 / 1000);
  }
  EXPECT_TRUE(std::holds_alternative<pitch::VoiceMode::DoubleTrack>(voices[4].mode.rule));
  // A clip id that is not in the project gives no edits.
  EXPECT_TRUE(add_harmony_recipe(project, ClipId::generate(), 3).empty());
}

}  // namespace
}  // namespace ludmark::editor
