// Notes from hand-made note and onset grids.

#include "pitch/transcription/basic_pitch_decode.h"

#include <gtest/gtest.h>

namespace pitch {
namespace {

// Checks how note and onset activations become timed notes. Each test paints a small grid with
// Grids, whose cells sit at frame x 88 + (pitch - 21), so frame 1 at pitch 60 is index 127. It
// then decodes the grid through decode(), which turns an error into a test failure. onsets_only()
// leaves just the notes that begin at painted onset peaks; tests of the energy search or inferred
// onsets start from the default parameters instead. Painting has no bounds check, so frames and
// pitches must fit the grid.
struct Grids {
  explicit Grids(std::size_t frames)
      : out{std::vector<float>(frames * 88), std::vector<float>(frames * 88)} {}
  void note(std::size_t from, std::size_t to, std::uint8_t pitch, float v = 0.8f) {
    for (std::size_t f = from; f < to; ++f) out.notes[f * 88 + (pitch - 21)] = v;
  }
  void onset(std::size_t frame, std::uint8_t pitch, float v = 0.9f) {
    out.onsets[frame * 88 + (pitch - 21)] = v;
  }
  BasicPitchOutput out;
};

BasicPitchDecodeParams onsets_only() {
  BasicPitchDecodeParams p;
  p.infer_onsets = false;
  p.energy_search = false;
  return p;
}

// A failed decode is recorded here and comes back as an empty list, so a test that expects no
// notes still fails on an error.
std::vector<TranscribedNote> decode(const Grids& g, const BasicPitchDecodeParams& p = {}) {
  auto notes = decode_basic_pitch_notes(g.out, p);
  EXPECT_TRUE(notes) << notes.error();
  return notes.value_or(std::vector<TranscribedNote>{});
}

TEST(BasicPitchFrameTime, CorrectsForTheWindowOverlap) {
  // The correction steps at frame 172: it lies 2 ms after frame 171, where frame 1 lies 12 ms
  // after frame 0.
  const std::pair<std::uint64_t, std::uint64_t> cases[] = {
      {0, 0}, {1, 12}, {171, 1985}, {172, 1987}, {344, 3973}};
  for (auto [frame, ms] : cases) EXPECT_EQ(basic_pitch_frame_ms(frame), ms) << frame;
}

TEST(BasicPitchDecode, OnsetNotesEndAfterElevenLowFrames) {
  Grids g(200);
  g.note(100, 121, 60);  // high through frame 120
  g.onset(100, 60);
  const auto notes = decode(g, onsets_only());
  ASSERT_EQ(notes.size(), 1u);
  const TranscribedNote& n = notes[0];
  EXPECT_EQ(n.source, "basic-pitch");
  EXPECT_EQ(n.pitch, 60);
  EXPECT_EQ(n.start_ms, basic_pitch_frame_ms(100));
  // The end is the first low frame, 121; the low frames that confirmed the end are not counted in
  // the note.
  EXPECT_EQ(n.end_ms, basic_pitch_frame_ms(121));
  EXPECT_FLOAT_EQ(n.confidence, 0.8f);
  EXPECT_EQ(n.velocity, 102);  // round(0.8 x 127)
  EXPECT_EQ(n.extra, 0.0f);
}

TEST(BasicPitchDecode, OnsetNoteLengthsAndEdges) {
  struct Case {
    const char* what;
    std::size_t frames, onset, note_end;
    std::size_t count;
  } cases[] = {
      {"6 frames dropped", 100, 20, 26, 0},
      {"7 frames kept", 100, 20, 27, 1},
      {"peak on the last frame never found", 40, 39, 40, 0},
      {"peak one before the last: a one-frame note, dropped", 40, 38, 40, 0},
  };
  for (const Case& c : cases) {
    Grids g(c.frames);
    g.note(c.onset, c.note_end, 60);
    g.onset(c.onset, 60);
    EXPECT_EQ(decode(g, onsets_only()).size(), c.count) << c.what;
  }
  Grids g(40);
  g.note(38, 40, 60);
  g.onset(38, 60);
  g.onset(39, 60, 1.0f);  // rising into the last frame: no peak at 38 either
  EXPECT_TRUE(decode(g, onsets_only()).empty());
}

TEST(BasicPitchDecode, LaterAndHigherOnsetsClaimFirst) {
  Grids later(100);
  later.note(10, 40, 60);
  later.onset(10, 60);
  // The onset at 14 is taken first and claims frames 14 to 39. The one at 10 is left with four
  // frames, fewer than the seven a note needs.
  later.onset(14, 60);
  const auto one = decode(later, onsets_only());
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0].start_ms, basic_pitch_frame_ms(14));

  Grids same_frame(100);
  same_frame.note(10, 40, 60, 0.6f);
  same_frame.note(10, 40, 61, 0.9f);
  same_frame.onset(10, 60);
  same_frame.onset(10, 61);
  const auto higher = decode(same_frame, onsets_only());
  // The onsets are equally strong, so pitch settles the order; the note at 61 also uses up its
  // neighbour a semitone below.
  ASSERT_EQ(higher.size(), 1u);
  EXPECT_EQ(higher[0].pitch, 61);
}

TEST(BasicPitchDecode, EnergySearchBuildsNotesWithoutOnsets) {
  Grids g(200);
  g.note(50, 81, 69);
  const auto notes = decode(g);
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0].pitch, 69);
  EXPECT_EQ(notes[0].start_ms, basic_pitch_frame_ms(50));
  // Painted frames run to 80, and the energy search ends the note at 80 itself, where an onset
  // note would end one frame later.
  EXPECT_EQ(notes[0].end_ms, basic_pitch_frame_ms(80));

  Grids single(50);
  single.note(20, 21, 69, 0.9f);  // one frame, no onsets anywhere
  EXPECT_TRUE(decode(single).empty());

  // Held between the frame and onset thresholds with no onset at all: the search
  // runs down to the frame threshold, so the note is found; below it nothing is.
  for (const auto& [level, found] : {std::pair{0.4f, true}, {0.29f, false}}) {
    Grids held(200);
    held.note(40, 90, 57, level);
    BasicPitchDecodeParams p;
    p.infer_onsets = false;
    const auto notes = decode(held, p);
    ASSERT_EQ(notes.size(), found ? 1u : 0u) << level;
    if (found) {
      EXPECT_EQ(notes[0].pitch, 57);
      EXPECT_EQ(notes[0].start_ms, basic_pitch_frame_ms(40));
      EXPECT_NEAR(notes[0].confidence, level, 1e-5f);
    }
  }
}

TEST(BasicPitchDecode, InferredOnsetsComeFromRisingNotes) {
  Grids g(100);
  g.note(30, 60, 64);
  g.onset(80, 40, 0.6f);  // an onset elsewhere sets the scale, but is too short to become a note
  BasicPitchDecodeParams p;
  p.energy_search = false;
  const auto notes = decode(g, p);
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0].pitch, 64);
  EXPECT_EQ(notes[0].start_ms, basic_pitch_frame_ms(30));
  p.infer_onsets = false;
  // Without inference the only onset is the one at frame 80, which has no note activation under
  // it.
  EXPECT_TRUE(decode(g, p).empty());
}

TEST(BasicPitchDecode, EmptyRangesSmallGridsAndOrder) {
  Grids g(100);
  g.note(10, 30, 60);
  g.onset(10, 60);
  g.note(10, 30, 40);
  g.onset(10, 40);
  g.note(5, 30, 80);
  g.onset(5, 80);
  BasicPitchDecodeParams p = onsets_only();
  const auto notes = decode(g, p);
  ASSERT_EQ(notes.size(), 3u);
  // Sorted by start and then by pitch: 80 starts at frame 5, while 40 and 60 share frame 10.
  EXPECT_EQ(notes[0].pitch, 80);
  EXPECT_EQ(notes[1].pitch, 40);
  EXPECT_EQ(notes[2].pitch, 60);
  for (const auto& n : notes) EXPECT_GE(n.end_ms, n.start_ms + 30);

  // Reversed bounds select nothing. They are not swapped, or 59 to 60 would find the note at 60.
  p.min_pitch = 60;
  p.max_pitch = 59;
  EXPECT_TRUE(decode(g, p).empty());
  p.min_pitch = 30;
  p.max_pitch = 25;
  EXPECT_TRUE(decode(g, p).empty());
  p.min_pitch = 50;
  p.max_pitch = 70;
  ASSERT_EQ(decode(g, p).size(), 1u);
  Grids tiny(0);
  EXPECT_TRUE(decode(tiny).empty());
}

TEST(BasicPitchDecode, ShortNotesLastThirtyMilliseconds) {
  Grids g(50);
  g.note(10, 30, 60);
  g.onset(10, 60);
  BasicPitchDecodeParams p = onsets_only();
  p.min_onset_frames = 0;
  p.frame_threshold = 2.0f;  // every frame is low: the note is one frame long
  const auto notes = decode(g, p);
  ASSERT_EQ(notes.size(), 1u);
  // One frame is about 12 ms, so the end is pushed out to the 30 ms minimum.
  EXPECT_EQ(notes[0].end_ms, notes[0].start_ms + 30);
}

TEST(BasicPitchDecode, ACancelledTokenStopsIt) {
  Grids g(100);
  pcm::CancelToken cancel;
  cancel.cancel();
  auto r = decode_basic_pitch_notes(g.out, {}, &cancel);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), ModelStageError::cancelled());
}

}  // namespace
}  // namespace pitch
