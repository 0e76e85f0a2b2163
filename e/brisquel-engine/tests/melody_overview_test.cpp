/*
 * Checks how a score is summed up as a pitch-class profile, a key, a range and a count of bent
 * notes, and how a tonic is spelled and a note looked up by time. Two small helpers build the
 * scores in memory, so the expected values follow from the few notes written in each test.
 */
#include "brisquel/domain/melody_overview.h"

#include <gtest/gtest.h>

#include <vector>

namespace brisquel {
namespace {

MidiNote note(std::uint8_t pitch, double start, double end, std::uint8_t velocity = 100,
              std::vector<PitchPoint> bend = {}) {
  MidiNote n;
  n.bend = std::move(bend);
  n.startS = start;
  n.endS = end;
  n.midiPitch = pitch;
  n.velocity = velocity;
  return n;
}

SingleTrackScore score_of(std::vector<MidiNote> notes) {
  SingleTrackScore s;
  s.notes = std::move(notes);
  return s;
}

TEST(MelodyOverview, EmptyScore) {
  const MelodyOverview o = melody_overview({});
  EXPECT_EQ(o.profile, (std::array<float, 12>{}));
  EXPECT_FALSE(o.key || o.lowest || o.highest);
  EXPECT_EQ(o.bent_notes, 0u);
}

TEST(MelodyOverview, KeyNeedsThreeNotesOfThreeClasses) {
  const MelodyOverview triad = melody_overview(
      score_of({note(60, 0, 1), note(64, 1, 2), note(67, 2, 3, 100, {{2.5, 0.5f}})}));
  ASSERT_TRUE(triad.key.has_value());
  EXPECT_EQ(triad.key->tonic, 0);
  EXPECT_FALSE(triad.key->minor);
  EXPECT_GE(triad.key->confidence, 0.15f);
  EXPECT_EQ(triad.lowest, 60);
  EXPECT_EQ(triad.highest, 67);
  EXPECT_EQ(triad.bent_notes, 1u);
  EXPECT_EQ(triad.profile[0], 1.0f);

  EXPECT_FALSE(melody_overview(score_of({note(60, 0, 1), note(67, 1, 2)})).key);
  // Three notes, but 60 and 72 are both pitch class 0, which leaves only two classes.
  EXPECT_FALSE(melody_overview(score_of({note(60, 0, 1), note(67, 1, 2), note(72, 2, 3)})).key);
}

TEST(MelodyOverview, ShortAndSilentNotesWeighAsTheFloor) {
  // The first two notes differ in length (5 and 20 ms) and velocity (0 and 1) yet must weigh the
  // same; the third, as short as the second, outweighs them by velocity alone.
  const MelodyOverview o = melody_overview(
      score_of({note(60, 0, 0.005, 0), note(62, 1, 1.02, 1), note(64, 2, 2.02, 127)}));
  EXPECT_EQ(o.profile[0], o.profile[2]);
  EXPECT_LT(o.profile[0], o.profile[4]);
}

TEST(MelodyOverview, TonicNamesAndNoteAt) {
  struct Case {
    std::uint8_t tonic;
    bool minor;
    const char* name;
  };
  for (const Case& c : {Case{1, false, "Db"}, Case{1, true, "C#"}, Case{6, false, "F#"},
                        Case{6, true, "F#"}, Case{10, true, "Bb"}, Case{8, true, "G#"}})
    EXPECT_EQ(tonic_name({0.5f, c.tonic, c.minor}), c.name);

  const SingleTrackScore s = score_of({note(60, 0, 2), note(64, 1, 3)});
  // Both notes sound at 1.5 s and the later one is returned; at 3.0 s none is, as a note's end is
  // exclusive.
  EXPECT_EQ(note_at(s, 1.5)->midiPitch, 64);
  EXPECT_EQ(note_at(s, 0.5)->midiPitch, 60);
  EXPECT_EQ(note_at(s, 3.0), nullptr);
}

}  // namespace
}  // namespace brisquel
