/*
 * Feeds transcribed notes, timed in seconds, to build_editor_notes and checks the millisecond
 * spans, ids, velocities and string positions that come back. The result is ordered by start and,
 * for equal starts, by string, so an id and not an index leads from an output note to its input.
 */
#include "grumbolt/service/transcribe/postprocess/editor_notes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "grumbolt/domain/note/note_edits.h"

namespace grumbolt {
namespace {

TranscribedNote line_note(double start, double duration, std::uint8_t pitch,
                          std::uint8_t velocity = 90) {
  return {start, duration, pitch, velocity};
}

TEST(EditorNotes, LengthsIdsAndFixedFields) {
  // Ids count from 2 in input order, so the four inputs become note-2 to note-5 whatever their
  // place in the sorted output.
  const std::vector<TranscribedNote> in{line_note(0.0, 0.010, 33, 0),
                                        line_note(1.0, 0.026, 38, 200), line_note(2.0, 0.5, 43),
                                        line_note(-1.0, -0.3, 40)};
  const auto out = build_editor_notes(in, Tuning::Standard4);
  ASSERT_EQ(out.size(), 4u);
  // The negative start sorts first.
  EXPECT_EQ(out[0].startMs, 0u);
  // The start of -1.0 s is raised to 0 and the length of -0.3 s to the 25 ms minimum; the 10 ms
  // note below gets the same minimum, while 26 ms stays 26.
  EXPECT_EQ(out[0].endMs, 25u);
  EXPECT_EQ(out[0].id, "note-5");
  const auto by_id = [&](const char* id) {
    return *std::ranges::find(out, std::string(id), &EditorNote::id);
  };
  EXPECT_EQ(by_id("note-2").endMs - by_id("note-2").startMs, 25u);
  EXPECT_EQ(by_id("note-2").velocity, 1);
  EXPECT_EQ(by_id("note-3").startMs, 1000u);
  EXPECT_EQ(by_id("note-3").endMs, 1026u);
  EXPECT_EQ(by_id("note-3").velocity, 127);
  EXPECT_EQ(by_id("note-4").startMs, 2000u);
  EXPECT_EQ(by_id("note-4").pitch, 43);
  for (const EditorNote& n : out) {
    EXPECT_EQ(n.sourceStem, "bass");
    EXPECT_FALSE(n.bendCents.has_value());
    EXPECT_EQ(n.confidence, 0.9f);
    EXPECT_EQ(n.technique, NoteTechnique::Normal);
    EXPECT_EQ(n.pitch, Tuning(Tuning::Standard4).fret_pitch(n.string, n.fret)) << n.id;
  }
  EXPECT_TRUE(build_editor_notes({}, Tuning::Standard4).empty());
}

TEST(EditorNotes, PitchFollowsThePositionTheTuningReaches) {
  struct Case {
    Tuning tuning;
    std::size_t string;
    std::uint8_t fret;
    std::int32_t pitch;
  };
  // Pitch 26 is the open lowest string in drop D and fret 3 on the fifth string (23 + 3).
  // Standard4 reaches no lower than 28, so the note moves to that open string and its pitch
  // follows.
  for (const Case& c : {Case{Tuning::DropD4, 3, 0, 26}, Case{Tuning::Standard4, 3, 0, 28},
                        Case{Tuning::Standard5, 4, 3, 26}}) {
    const auto out = build_editor_notes(std::vector{line_note(0.5, 0.2, 26)}, c.tuning);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].string, c.string) << int(c.tuning.byte());
    EXPECT_EQ(out[0].fret, c.fret) << int(c.tuning.byte());
    EXPECT_EQ(out[0].pitch, c.pitch) << int(c.tuning.byte());
  }
}

// Notes that start together are fingered on different strings (the first one
// is busy) and come out ordered by string.
TEST(EditorNotes, SimultaneousNotesAreInNoteOrder) {
  const auto out = build_editor_notes(std::vector{line_note(1.0, 0.5, 38), line_note(1.0, 0.5, 38)},
                                      Tuning::Standard4);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].startMs, out[1].startMs);
  EXPECT_NE(out[0].string, out[1].string);
  EXPECT_TRUE(std::ranges::is_sorted(out, note_order));
}

}  // namespace
}  // namespace grumbolt
