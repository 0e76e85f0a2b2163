/*
 * Runs clean_up_notes over small tables of detected notes and compares starts, durations and
 * pitches. Times go in as milliseconds and come out as seconds, and the numbers 28 and 60 after
 * the notes bound the accepted pitches, both ends included. The tables pin the path of a note:
 * range and length checks, clustering of close starts, choice of the most confident member, then
 * trimming to the next start.
 */
#include "grumbolt/service/transcribe/postprocess/note_cleanup.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace grumbolt {
namespace {

// The amplitude argument lands in confidence, the value by which members of a cluster compete.
DetectedNote detected(std::uint64_t start, std::uint64_t end, std::uint8_t pitch,
                      float amplitude = 0.5f, std::uint8_t velocity = 80) {
  DetectedNote n;
  n.start_ms = start;
  n.end_ms = end;
  n.pitch = pitch;
  n.confidence = amplitude;
  n.velocity = velocity;
  return n;
}

struct Kept {
  double start, duration;
  std::uint8_t pitch;
};

// ASSERT_EQ leaves this helper on a size mismatch, before the loop could index past the shorter
// list; the calling test still goes on to its next case.
void expect_notes(const std::vector<TranscribedNote>& got, const std::vector<Kept>& want,
                  const char* label) {
  ASSERT_EQ(got.size(), want.size()) << label;
  for (std::size_t i = 0; i < want.size(); ++i) {
    EXPECT_DOUBLE_EQ(got[i].start, want[i].start) << label << " note " << i;
    EXPECT_DOUBLE_EQ(got[i].duration, want[i].duration) << label << " note " << i;
    EXPECT_EQ(got[i].pitch, want[i].pitch) << label << " note " << i;
  }
}

TEST(CleanUpNotes, RangeClustersAndTrimming) {
  constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* label;
    std::vector<DetectedNote> in;
    std::vector<Kept> out;
  };
  // Clusters are measured from their first note: starts 0, 60 and 120 give two, as 120 lies over
  // 70 ms from 0 though 60 ms from its neighbour. In the 71 ms case both notes survive and the
  // first is cut to 1.071 - 1.0 = 0.071 s.
  const Case cases[] = {
      {"empty", {}, {}},
      {"range edges",
       {detected(0, 100, 27), detected(200, 300, 28), detected(400, 500, 60),
        detected(600, 700, 61)},
       {{0.2, 0.1, 28}, {0.4, 0.1, 60}}},
      {"end at or before start", {detected(100, 100, 40), detected(300, 200, 40)}, {}},
      {"70 ms is one cluster",
       {detected(1000, 1200, 40, 0.9f), detected(1070, 1300, 45, 0.5f)},
       {{1.0, 0.2, 40}}},
      {"71 ms is two",
       {detected(1000, 1200, 40, 0.9f), detected(1071, 1300, 45, 0.5f)},
       {{1.0, 0.071, 40}, {1.071, 0.229, 45}}},
      {"clusters measured from the anchor",
       {detected(0, 50, 40, 0.9f), detected(60, 110, 41, 0.5f), detected(120, 170, 42, 0.5f)},
       {{0.0, 0.05, 40}, {0.12, 0.05, 42}}},
      {"equal confidence keeps the lower pitch",
       {detected(0, 100, 40, 0.8f), detected(0, 100, 28, 0.8f)},
       {{0.0, 0.1, 28}}},
      {"higher confidence wins",
       {detected(0, 100, 28, 0.7f), detected(0, 100, 40, 0.9f)},
       {{0.0, 0.1, 40}}},
      {"a later, more confident member wins and keeps its own times",
       {detected(0, 100, 28, 0.4f), detected(50, 400, 40, 0.9f)},
       {{0.05, 0.35, 40}}},
      {"amplitude above 1 ties with 1, negative ties with 0",
       {detected(0, 100, 40, 1.7f), detected(0, 100, 35, 1.0f), detected(500, 600, 30, -2.0f),
        detected(500, 600, 29, 0.0f)},
       {{0.0, 0.1, 35}, {0.5, 0.1, 29}}},
      {"NaN confidence counts as equal",
       {detected(0, 100, 45, kNaN), detected(0, 100, 33, 0.6f)},
       {{0.0, 0.1, 33}}},
      {"overlap cut at the next start",
       {detected(0, 500, 40), detected(300, 600, 42)},
       {{0.0, 0.3, 40}, {0.3, 0.3, 42}}},
      {"seconds", {detected(1000, 1250, 40)}, {{1.0, 0.25, 40}}},
      {"input order does not matter",
       {detected(800, 900, 50), detected(0, 100, 30), detected(400, 450, 40)},
       {{0.0, 0.1, 30}, {0.4, 0.05, 40}, {0.8, 0.1, 50}}},
  };
  for (const Case& c : cases) expect_notes(clean_up_notes(c.in, 28, 60), c.out, c.label);
}

TEST(CleanUpNotes, VelocityIsKeptWithinMidiRange) {
  // The starts lie 200 ms apart, so both notes survive; velocity 200 is capped at 127 while 64
  // passes unchanged.
  const auto out =
      clean_up_notes({detected(0, 100, 40, 0.5f, 200), detected(200, 300, 41, 0.5f, 64)}, 28, 60);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].velocity, 127);
  EXPECT_EQ(out[1].velocity, 64);
}

}  // namespace
}  // namespace grumbolt
