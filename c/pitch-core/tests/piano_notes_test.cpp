// The piano note decoder on hand-made matrices: peak refinement, the per-key
// state machine across segments, and the flush.

#include "pitch/transcription/piano_notes.h"

#include <gtest/gtest.h>

#include <cmath>

namespace pitch {
namespace {

// Four matrices of `frames` rows; only the values a test sets are non-zero.
struct Segment {
  explicit Segment(std::size_t frames)
      : onsets(frames * 88),
        offsets(frames * 88),
        activity(frames * 88, 1.0f),
        velocity(frames * 88, 0.5f),
        n(frames) {}
  PianoActivations view() const { return {onsets, offsets, activity, velocity, n}; }
  void onset(std::size_t t, std::size_t k, float v = 0.9f) { onsets[t * 88 + k] = v; }
  void offset(std::size_t t, std::size_t k, float v = 0.9f) { offsets[t * 88 + k] = v; }
  void drop(std::size_t t, std::size_t k) { activity[t * 88 + k] = 0.05f; }
  std::vector<float> onsets, offsets, activity, velocity;
  std::size_t n;
};

TEST(RefinePeak, ThresholdNeighboursShouldersAndShift) {
  const auto column = [](std::vector<float> v) {
    std::vector<float> m(v.size() * 88);
    for (std::size_t t = 0; t < v.size(); ++t) m[t * 88 + 5] = v[t];
    return m;
  };
  struct Case {
    const char* what;
    std::vector<float> values;
    std::size_t at, radius;
    std::optional<std::int64_t> shift;
  } cases[] = {
      {"symmetric", {0.0f, 0.2f, 0.8f, 0.2f, 0.0f}, 2, 2, 0},
      {"leaning later", {0.0f, 0.2f, 0.8f, 0.5f, 0.0f}, 2, 2, 3},
      {"leaning earlier", {0.0f, 0.5f, 0.8f, 0.2f, 0.0f}, 2, 2, -3},
      {"equal to the threshold", {0.0f, 0.2f, 0.5f, 0.2f, 0.0f}, 2, 2, std::nullopt},
      {"flat top", {0.0f, 0.8f, 0.8f, 0.2f, 0.0f}, 2, 2, std::nullopt},
      {"rising shoulder", {0.9f, 0.2f, 0.8f, 0.2f, 0.0f}, 2, 2, std::nullopt},
      {"shoulder beyond the radius", {0.9f, 0.2f, 0.8f, 0.2f, 0.0f}, 2, 1, 0},
      {"frame 0 is no flat top", {0.8f, 0.8f, 0.0f}, 0, 2, 0},
      {"frame 0 uses itself on the left", {0.8f, 0.4f, 0.0f}, 0, 2, -5},
      {"a single frame", {0.8f}, 0, 4, 0},
  };
  for (const Case& c : cases) {
    const auto m = column(c.values);
    EXPECT_EQ(refine_peak(m, c.values.size(), c.at, 5, 0.5f, c.radius), c.shift) << c.what;
  }
}

TEST(PianoNoteDecoder, LengthsReplacementsAndDrops) {
  struct Case {
    const char* what;
    std::size_t onset_frame, second_onset, drop_frame;
    std::size_t count;
  } cases[] = {
      {"held 20 ms: dropped", 10, 0, 12, 0},
      {"held 30 ms: kept", 10, 0, 13, 1},
  };
  for (const Case& c : cases) {
    Segment s(40);
    s.onset(c.onset_frame, 39);
    s.drop(c.drop_frame, 39);
    PianoNoteDecoder d(0.5f);
    d.decode_frames(s.view(), 0, 0, 40);
    EXPECT_EQ(d.finish(400).size(), c.count) << c.what;
  }
}

TEST(PianoNoteDecoder, ExactlyTwentyFourMillisecondsIsDropped) {
  // An onset at 100 ms still sounding at the flush: 25 ms kept, 24 dropped.
  for (auto [duration, count] : {std::pair{125u, 1u}, std::pair{124u, 0u}}) {
    Segment s(20);
    s.onset(10, 39, 0.9f);
    PianoNoteDecoder d(0.5f);
    d.decode_frames(s.view(), 0, 0, 11);
    EXPECT_EQ(d.finish(duration).size(), count) << duration;
  }
}

TEST(PianoNoteDecoder, SecondOnsetsOffsetsAndSegments) {
  {  // a second onset within 24 ms (seen by the next, overlapping segment) replaces
     // the first silently
    Segment first(60), next(60);
    first.onset(10, 39);
    next.onset(12, 39);
    next.drop(40, 39);
    PianoNoteDecoder d(0.5f);
    d.decode_frames(first.view(), 0, 0, 12);
    d.decode_frames(next.view(), 0, 12, 60);
    const auto notes = d.finish(600);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].start_ms, 120u);
    EXPECT_EQ(notes[0].end_ms, 400u);
  }
  {  // a later onset ends the sounding note; onset and drop on one frame keep sounding
    Segment s(60);
    s.onset(10, 39);
    s.onset(20, 39);
    s.drop(20, 39);
    PianoNoteDecoder d(0.5f);
    d.decode_frames(s.view(), 0, 0, 60);
    const auto notes = d.finish(600);
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(notes[0].start_ms, 100u);
    EXPECT_EQ(notes[0].end_ms, 200u);
    EXPECT_EQ(notes[1].start_ms, 200u);
    EXPECT_EQ(notes[1].end_ms, 600u);
    EXPECT_EQ(notes[1].source, "piano-note");
    EXPECT_EQ(notes[1].pitch, 60);
    EXPECT_EQ(notes[1].velocity, 64);  // round(0.5 x 128)
    EXPECT_FLOAT_EQ(notes[1].confidence, 0.9f);
  }
  {  // an offset candidate 30 ms after the onset: a drop at 100 ms ends at 100, at 50 at 30
    for (auto [drop_frame, end] : {std::pair{10u, 100u}, std::pair{5u, 30u}}) {
      Segment s(60);
      s.onset(0, 39);
      s.offset(3, 39);
      s.drop(drop_frame, 39);
      PianoNoteDecoder d(0.5f);
      d.decode_frames(s.view(), 0, 0, 60);
      const auto notes = d.finish(600);
      ASSERT_EQ(notes.size(), 1u);
      EXPECT_EQ(notes[0].end_ms, end) << drop_frame;
    }
  }
  {  // a note starting in one segment ends in the next
    Segment first(20), second(20);
    first.onset(15, 39);
    second.drop(5, 39);
    PianoNoteDecoder d(0.5f);
    d.decode_frames(first.view(), 0, 0, 20);
    d.decode_frames(second.view(), 20, 0, 20);
    const auto notes = d.finish(1000);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].start_ms, 150u);
    EXPECT_EQ(notes[0].end_ms, 250u);
  }
  {  // the flush sorts by start then pitch
    Segment s(30);
    s.onset(10, 50);
    s.onset(10, 20);
    s.onset(5, 70);
    PianoNoteDecoder d(0.5f);
    d.decode_frames(s.view(), 0, 0, 30);
    d.decode_frames(s.view(), 0, 5, 5);  // an empty range does nothing
    const auto notes = d.finish(1000);
    ASSERT_EQ(notes.size(), 3u);
    EXPECT_EQ(notes[0].pitch, 91);
    EXPECT_EQ(notes[1].pitch, 41);
    EXPECT_EQ(notes[2].pitch, 71);
  }
}

}  // namespace
}  // namespace pitch
