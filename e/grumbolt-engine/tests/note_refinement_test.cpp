/*
 * Tests two passes that correct decoded notes with 10 ms pitch frames. rescue_ghost_notes adds
 * notes where a steady run of confident frames has no decoded note to explain it and the
 * activation grids agree; vote_note_pitches lets the frames inside a note replace its pitch. Both
 * mark what they made or changed through the source field, which is how the tests tell such notes
 * from plain decoded ones.
 */
#include "grumbolt/service/transcribe/crepe/note_refinement.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace grumbolt {
namespace {

// The source "basic-pitch" marks a note as untouched; rescue and vote put their own constants
// there.
DetectedNote decoded(std::uint64_t start, std::uint64_t end, std::uint8_t pitch,
                     float amplitude = 0.5f) {
  DetectedNote n;
  n.source = "basic-pitch";
  n.start_ms = start;
  n.end_ms = end;
  n.pitch = pitch;
  n.confidence = amplitude;
  n.velocity = 70;
  return n;
}

// 2 s of Basic Pitch frames, every onset and note activation `value`.
pitch::BasicPitchOutput flat_grid(float value) {
  return {std::vector<float>(173 * 88, value), std::vector<float>(173 * 88, value)};
}

// 10 ms frames from 0 to 600 ms; each run (first frame, last frame, pitch) is
// confident and voiced, every other frame silent.
struct Run {
  // Both ends are inclusive: {20, 25} is six frames, 200 to 260 ms.
  std::size_t first, last;
  float pitch;
};
std::vector<CrepeFrame> frames_with(std::initializer_list<Run> runs) {
  std::vector<CrepeFrame> frames;
  // The silent frames are laid down first and the runs overwrite them, so a run's last frame must
  // stay below 60.
  for (std::uint64_t i = 0; i < 60; ++i) frames.push_back({i * 10, 0.0f, 0.0f, 0.0f, false});
  for (const Run& r : runs)
    for (std::size_t i = r.first; i <= r.last; ++i) frames[i] = {i * 10, r.pitch, 0.9f, 0.1f, true};
  return frames;
}

struct Rescued {
  std::uint64_t start, end;
  std::uint8_t pitch;
};

// Filters by source, because the output of the rescue also holds the decoded notes it was given.
std::vector<Rescued> rescued_of(const std::vector<DetectedNote>& notes) {
  std::vector<Rescued> out;
  for (const DetectedNote& n : notes)
    if (n.source == kGhostRescueSource) out.push_back({n.start_ms, n.end_ms, n.pitch});
  return out;
}

TEST(RescueGhostNotes, SteadyRunsBecomeNotesWhereNothingCoversThem) {
  struct Case {
    const char* label;
    std::vector<CrepeFrame> frames;
    std::vector<DetectedNote> notes;
    std::vector<Rescued> rescued;
  };
  // A segment ends 10 ms after its last frame starts. In the glide, ten frames at 40 and ten at 41
  // make one note of pitch 41. A decoded start at 120 is 80 ms before 200 and suppresses the run;
  // at 119 the gap is 81, and that note, ending at 130, does not cover the run either. Inside a
  // longer note, distances of 1 and 12 semitones are dropped while 3 survives.
  const Case cases[] = {
      {"five frames are 50 ms: too short", frames_with({{20, 24, 40}}), {}, {}},
      {"six frames are 60 ms", frames_with({{20, 25, 40}}), {}, {{200, 260, 40}}},
      {"two unusable frames keep the run",
       frames_with({{20, 25, 40}, {28, 33, 40}}),
       {},
       {{200, 340, 40}}},
      {"three end it",
       frames_with({{20, 25, 40}, {29, 34, 40}}),
       {},
       {{200, 260, 40}, {290, 350, 40}}},
      {"a glide by one semitone stays one segment",
       frames_with({{20, 29, 40}, {30, 39, 41}}),
       {},
       {{200, 400, 41}}},
      {"a jump by two starts another",
       frames_with({{20, 29, 40}, {30, 39, 42}}),
       {},
       {{200, 300, 40}, {300, 400, 42}}},
      {"80 ms after a decoded start is dropped",
       frames_with({{20, 25, 40}}),
       {decoded(120, 130, 30)},
       {}},
      {"81 ms is tested", frames_with({{20, 25, 40}}), {decoded(119, 130, 30)}, {{200, 260, 40}}},
      {"an octave inside a note is dropped",
       frames_with({{20, 25, 40}}),
       {decoded(100, 500, 52)},
       {}},
      {"a semitone inside a note is dropped",
       frames_with({{20, 25, 40}}),
       {decoded(100, 500, 41)},
       {}},
      {"a third inside a note survives",
       frames_with({{20, 25, 40}}),
       {decoded(100, 500, 43)},
       {{200, 260, 40}}},
  };
  for (const Case& c : cases) {
    // A flat 0.5 passes both activation gates, so the frames and the decoded notes alone decide
    // these cases.
    const auto out = rescue_ghost_notes(c.notes, flat_grid(0.5f), c.frames, 28, 60);
    const auto got = rescued_of(out);
    ASSERT_EQ(got.size(), c.rescued.size()) << c.label;
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].start, c.rescued[i].start) << c.label;
      EXPECT_EQ(got[i].end, c.rescued[i].end) << c.label;
      EXPECT_EQ(got[i].pitch, c.rescued[i].pitch) << c.label;
    }
  }
}

TEST(RescueGhostNotes, ActivationsMustShowOnsetAndEnergy) {
  struct Case {
    float onset, note;
    bool rescued;
  };
  // The gates are inclusive and both must hold: 0.22 for the onset and 0.25 for the note pass
  // together, while 0.21 or 0.24 fails even beside a 0.9.
  for (const Case& c :
       {Case{0.22f, 0.25f, true}, Case{0.21f, 0.9f, false}, Case{0.9f, 0.24f, false}}) {
    // Note activations come first in this aggregate and onsets second, the reverse of the order in
    // Case.
    pitch::BasicPitchOutput g{std::vector<float>(173 * 88, c.note),
                              std::vector<float>(173 * 88, c.onset)};
    const auto out = rescue_ghost_notes({}, g, frames_with({{20, 25, 40}}), 28, 60);
    ASSERT_EQ(out.size(), c.rescued ? 1u : 0u) << c.onset << " / " << c.note;
    if (c.rescued) {
      // amplitude sqrt(0.9 x 0.25) = 0.474, velocity round(60.2) = 60.
      EXPECT_NEAR(out[0].confidence, std::sqrt(0.9f * c.note), 1e-5f);
      // The velocity is the amplitude scaled by 127: 0.474 x 127 = 60.2.
      EXPECT_EQ(out[0].velocity, 60);
    }
  }
}

TEST(RescueGhostNotes, WithoutFramesTheNotesAreSortedByStartThenPitch) {
  // With no frames there is nothing to rescue, yet the notes are still put in order; the two at
  // 100 ms tie on start, so 33 precedes 45.
  const auto out =
      rescue_ghost_notes({decoded(500, 600, 40), decoded(100, 200, 45), decoded(100, 200, 33)},
                         flat_grid(0.5f), {}, 28, 60);
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[0].pitch, 33);
  EXPECT_EQ(out[1].pitch, 45);
  EXPECT_EQ(out[2].start_ms, 500u);
}

TEST(VotePitches, FramesInsideTheNoteDecideItsPitch) {
  const auto frame = [](std::uint64_t t, float pitch, float c, bool voiced = true) {
    return CrepeFrame{t, pitch, c, voiced ? 0.1f : 0.0f, voiced};
  };
  struct Case {
    const char* label;
    std::vector<CrepeFrame> frames;
    std::uint8_t pitch;
    bool voted;
  };
  // A vote takes at least two voiced frames of enough confidence: 0.5 counts, 0.3 does not.
  // Pitches are rounded first, so 44.6 and 45.4 both vote for 45. The note's bounds are inclusive,
  // which lets 100 and 200 vote and shuts out 99 and 201.
  const Case cases[] = {
      {"one qualifying frame", {frame(100, 45, 0.9f), frame(150, 45, 0.3f)}, 40, false},
      {"two frames", {frame(100, 44.6f, 0.8f), frame(150, 45.4f, 0.8f)}, 45, true},
      {"equal weights: the higher pitch",
       {frame(100, 43, 0.8f), frame(110, 43, 0.8f), frame(120, 47, 0.8f), frame(130, 47, 0.8f)},
       47,
       true},
      {"unvoiced and outside frames do not count",
       {frame(100, 50, 0.9f, false), frame(150, 50, 0.9f, false), frame(99, 50, 0.9f),
        frame(201, 50, 0.9f), frame(100, 41, 0.5f), frame(200, 41, 0.5f)},
       41,
       true},
  };
  for (const Case& c : cases) {
    const auto out = vote_note_pitches({decoded(100, 200, 40, 0.64f)}, c.frames);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].pitch, c.pitch) << c.label;
    // Without a vote both the pitch 40 and the source must remain; the times stay the same either
    // way.
    EXPECT_EQ(out[0].source, c.voted ? kPitchVoteSource : "basic-pitch") << c.label;
    EXPECT_EQ(out[0].start_ms, 100u);
    EXPECT_EQ(out[0].end_ms, 200u);
  }
  // amplitude sqrt(0.64 x mean confidence 0.8) = 0.7155, velocity 91.
  const auto voted = vote_note_pitches({decoded(100, 200, 40, 0.64f)}, cases[1].frames);
  // cases[1] is the two-frame row, whose confidences of 0.8 give the mean used here.
  EXPECT_NEAR(voted[0].confidence, std::sqrt(0.64f * 0.8f), 1e-6f);
  EXPECT_EQ(voted[0].velocity, 91);
  EXPECT_EQ(vote_note_pitches({decoded(100, 200, 40)}, {})[0].pitch, 40);
}

}  // namespace
}  // namespace grumbolt
