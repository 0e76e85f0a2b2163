/*
 * Checks when two neighbouring notes of one pitch are joined and when they are kept as a real
 * second attack. A table of notes, one onset value and a loudness curve go through
 * merge_repeated_notes; a short gap joins the notes unless an onset peak and an energy dip both
 * speak for a new attack. The other tests call the two helpers for that evidence, onset_peak_near
 * and energy_dip_confirms_attack, on the same synthetic data.
 */
#include "grumbolt/service/transcribe/postprocess/repeated_notes.h"

#include <gtest/gtest.h>

#include <vector>

namespace grumbolt {
namespace {

// The times are unsigned, so end must not lie before start or the duration wraps.
TranscribedNote ms_note(std::uint64_t start, std::uint64_t end, std::uint8_t pitch = 40) {
  return {static_cast<double>(start) / 1000.0, static_cast<double>(end - start) / 1000.0, pitch,
          90};
}

// Basic Pitch frames up to 2 s; frame 124 lies at 1440 ms.
pitch::BasicPitchOutput onsets_at_1440(float value) {
  pitch::BasicPitchOutput g{std::vector<float>(173 * 88, 0.0f), std::vector<float>(173 * 88, 0.0f)};
  // Each frame is a row of 88 pitches whose column 0 is pitch 21, so this is pitch 33 at index 124
  // x 88 + 12 = 10924.
  g.onsets[124 * 88 + (33 - 21)] = value;
  return g;
}

// CREPE RMS 0.30 up to 1370 ms, `dip` from 1370 to 1450 ms, 0.35 after.
std::vector<CrepeFrame> dip_frames(float dip) {
  std::vector<CrepeFrame> frames;
  for (std::uint64_t t = 1000; t <= 1900; t += 10) {
    // The dip covers the eight frames from 1370 to 1440 ms; the frame at 1450 ms, where the second
    // note starts, is already loud again.
    const float rms = t < 1370 ? 0.30f : (t < 1450 ? dip : 0.35f);
    frames.push_back({t, 40.0f, 0.9f, rms, true});
  }
  return frames;
}

TEST(MergeRepeatedNotes, SamePitchWithinNinetyMillisecondsJoins) {
  struct Span {
    std::uint64_t start, end;
  };
  struct Case {
    const char* label;
    std::vector<TranscribedNote> notes;
    float onset;
    std::vector<CrepeFrame> frames;
    std::vector<Span> out;
  };
  // In the fragments case the third note is 260 ms from the end of the first but only 60 ms from
  // 500 ms, the end reached after the first join, so the gap has to be measured from the
  // lengthened note.
  const Case cases[] = {
      {"no onset",
       {ms_note(1000, 1400), ms_note(1450, 1800)},
       0.0f,
       dip_frames(0.10f),
       {{1000, 1800}}},
      {"91 ms gap",
       {ms_note(1000, 1400), ms_note(1491, 1800)},
       0.0f,
       {},
       {{1000, 1400}, {1491, 1800}}},
      {"onset and dip: a re-attack",
       {ms_note(1000, 1400), ms_note(1450, 1800)},
       0.6f,
       dip_frames(0.10f),
       {{1000, 1400}, {1450, 1800}}},
      {"dip 0.28 is above 0.9 x 0.30",
       {ms_note(1000, 1400), ms_note(1450, 1800)},
       0.6f,
       dip_frames(0.28f),
       {{1000, 1800}}},
      {"onset 0.51 is too weak",
       {ms_note(1000, 1400), ms_note(1450, 1800)},
       0.51f,
       dip_frames(0.10f),
       {{1000, 1800}}},
      {"no frames always merge",
       {ms_note(1000, 1400), ms_note(1450, 1800)},
       0.9f,
       {},
       {{1000, 1800}}},
      {"fragments join the lengthened note",
       {ms_note(100, 300), ms_note(350, 500), ms_note(560, 900)},
       0.0f,
       {},
       {{100, 900}}},
      {"overlap never shortens", {ms_note(100, 900), ms_note(200, 400)}, 0.0f, {}, {{100, 900}}},
      {"other pitches stay apart",
       {ms_note(100, 300), ms_note(310, 500, 41)},
       0.0f,
       {},
       {{100, 300}, {310, 500}}},
  };
  for (const Case& c : cases) {
    // The notes are at pitch 40 and the onset at 33; it counts because the search covers the whole
    // range 28 to 60.
    const auto out = merge_repeated_notes(c.notes, onsets_at_1440(c.onset), c.frames, 28, 60);
    ASSERT_EQ(out.size(), c.out.size()) << c.label;
    for (std::size_t i = 0; i < out.size(); ++i) {
      EXPECT_NEAR(out[i].start, c.out[i].start / 1000.0, 1e-9) << c.label;
      EXPECT_NEAR(out[i].start + out[i].duration, c.out[i].end / 1000.0, 1e-9) << c.label;
    }
  }
}

TEST(MergeRepeatedNotes, OnsetPeakLooksAtTheWholeRangeWithin40Milliseconds) {
  const auto g = onsets_at_1440(0.7f);
  struct Case {
    std::uint64_t time;
    std::uint8_t lowest, highest;
    float peak;
  };
  // Both ends of the time window are inclusive: 1400 and 1480 still see the peak, 1481 does not. A
  // range starting at 34 misses pitch 33, and a reversed range gives 0.
  for (const Case& c :
       {Case{1440, 28, 60, 0.7f}, Case{1480, 28, 60, 0.7f}, Case{1481, 28, 60, 0.0f},
        Case{1400, 28, 60, 0.7f}, Case{1440, 34, 60, 0.0f}, Case{1440, 40, 28, 0.0f}})
    EXPECT_EQ(onset_peak_near(g, c.time, c.lowest, c.highest), c.peak) << c.time;
}

TEST(MergeRepeatedNotes, EnergyDipNeedsAllThreeWindows) {
  EXPECT_TRUE(energy_dip_confirms_attack(dip_frames(0.10f), 1450));
  EXPECT_FALSE(energy_dip_confirms_attack(dip_frames(0.28f), 1450));
  EXPECT_FALSE(energy_dip_confirms_attack({}, 1450));
  // Nothing before: the before peak is 0.
  EXPECT_FALSE(energy_dip_confirms_attack(dip_frames(0.10f), 1100));
  // Near the start of the take the windows are cut at 0 rather than wrapping.
  const std::vector<CrepeFrame> early{
      {0, 40, 0.9f, 0.3f, true}, {50, 40, 0.9f, 0.05f, true}, {60, 40, 0.9f, 0.3f, true}};
  EXPECT_FALSE(energy_dip_confirms_attack(early, 60));
}

}  // namespace
}  // namespace grumbolt
