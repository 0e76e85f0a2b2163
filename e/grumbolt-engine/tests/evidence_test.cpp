/*
 * Checks the evidence measured for detected notes and the velocities made from it. One part looks
 * up peaks in a grid of note and onset activations near a time and pitch; the other measures each
 * note's attack in dB and spreads those levels over a velocity range. assign_loudness_velocities
 * is tested on a whole take, from samples to velocities.
 */
#include "grumbolt/service/transcribe/postprocess/evidence.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "grumbolt/service/transcribe/postprocess/velocities.h"

namespace grumbolt {
namespace {

// Velocity 99 marks a note as unwritten, so the tests can tell an untouched note from one that was
// given 50.
DetectedNote span(std::uint64_t start, std::uint64_t end) {
  DetectedNote n;
  n.start_ms = start;
  n.end_ms = end;
  n.velocity = 99;
  return n;
}

// 50 frames; frame 10 (116 ms) holds note 0.6 and onset 0.8 at pitch 40, frame 5
// (58 ms) holds note 0.3 at pitch 21.
pitch::BasicPitchOutput sparse_grid() {
  // Each frame is a row of 88 pitches starting at pitch 21, so pitch 40 in frame 10 is at 10 * 88
  // + 19 = 899.
  pitch::BasicPitchOutput g{std::vector<float>(50 * 88, 0.0f), std::vector<float>(50 * 88, 0.0f)};
  g.notes[10 * 88 + (40 - 21)] = 0.6f;
  g.onsets[10 * 88 + (40 - 21)] = 0.8f;
  g.notes[5 * 88 + 0] = 0.3f;
  return g;
}

TEST(Evidence, ActivationPeakNear) {
  const auto g = sparse_grid();
  struct Case {
    std::uint64_t time_ms;
    std::uint8_t lowest, highest;
    bool onsets;
    float peak;
  };
  // The time window is 80 ms to either side, ends included: 196 and 36 still reach the frame at
  // 116 ms, 197 does not. Pitches outside 21..108 are left out of the range, and a reversed range
  // such as 41..40 gives 0.
  const Case cases[] = {
      {116, 40, 40, false, 0.6f},     {116, 40, 40, true, 0.8f},  {196, 30, 50, false, 0.6f},
      {36, 40, 40, true, 0.8f},       {197, 40, 40, false, 0.0f}, {116, 41, 60, false, 0.0f},
      {116, 41, 40, false, 0.0f},     {0, 0, 127, false, 0.3f},   {116, 109, 127, true, 0.0f},
      {100000, 21, 108, false, 0.0f},
  };
  for (const Case& c : cases)
    EXPECT_EQ(activation_peak_near(g, c.time_ms, c.lowest, c.highest, c.onsets), c.peak)
        << c.time_ms << " ms, " << int(c.lowest) << ".." << int(c.highest);
}

TEST(Evidence, NoteActivationPeakBetween) {
  const auto g = sparse_grid();
  struct Case {
    std::uint64_t from, to;
    std::uint8_t pitch;
    float peak;
  };
  // The pitch may be off by a semitone, so 20 and 22 both find the 0.3 at 21, and 41 finds the 0.6
  // at 40. Both ends of the time range count: 58..58 hits the frame, 59..200 and 0..57 miss it,
  // and a reversed range gives 0.
  const Case cases[] = {
      {58, 58, 21, 0.3f},  {58, 58, 22, 0.3f},   {58, 58, 20, 0.3f}, {59, 200, 21, 0.0f},
      {0, 57, 21, 0.0f},   {0, 1000, 41, 0.6f},  {0, 1000, 0, 0.0f}, {0, 1000, 127, 0.0f},
      {0, 1000, 43, 0.0f}, {200, 100, 40, 0.0f},
  };
  for (const Case& c : cases)
    EXPECT_EQ(note_activation_peak_between(g, c.from, c.to, c.pitch), c.peak)
        << c.from << ".." << c.to << " pitch " << int(c.pitch);
}

// At 1000 Hz one frame is one millisecond: 0.5 for the first 160 ms, then 0.05.
TEST(Evidence, AttackLevelMeasuresTheFirst160Milliseconds) {
  std::vector<float> mono(4000, 0.05f);
  // Only the first 160 ms are loud, so a level averaged over the whole 2 s note would come out
  // well below the expected -6 dB.
  std::fill(mono.begin(), mono.begin() + 160, 0.5f);
  mono[1000] = std::numeric_limits<float>::quiet_NaN();
  const std::vector<DetectedNote> notes{span(0, 2000),    span(0, 50),      span(1000, 1001),
                                        span(2000, 2400), span(4000, 4100), span(9000, 9500)};
  const auto levels = note_attack_level_db(mono, 1, 1000, notes);
  ASSERT_EQ(levels.size(), notes.size());
  EXPECT_NEAR(levels[0], 20 * std::log10(0.5), 1e-4);   // 2 s note: 160 ms measured
  EXPECT_NEAR(levels[1], 20 * std::log10(0.5), 1e-4);   // 50 ms note: its own length
  EXPECT_EQ(levels[2], -100.0f);                        // a NaN sample counts as 0
  EXPECT_NEAR(levels[3], 20 * std::log10(0.05), 1e-4);  // 0.05 throughout
  EXPECT_EQ(levels[4], -100.0f);                        // starts at the end
  EXPECT_EQ(levels[5], -100.0f);                        // beyond the audio

  const std::vector<float> silence(4000, 0.0f);
  // Digital silence gives the floor of -100 dB, not the minus infinity of a plain logarithm.
  EXPECT_EQ(note_attack_level_db(silence, 2, 1000, notes)[0], -100.0f);
  // Interleaved stereo: squares of both channels over frames x channels.
  const std::vector<float> stereo{0.6f, 0.8f, 0.6f, 0.8f};
  // Two frames of two channels: (0.36 + 0.64 + 0.36 + 0.64) / 4 = 0.5, whose root is about -3 dB.
  EXPECT_NEAR(note_attack_level_db(stereo, 2, 1000, std::vector{span(0, 2)})[0],
              20 * std::log10(std::sqrt(0.5)), 1e-4);
}

TEST(Velocities, LevelsSpreadOverTheTakesRange) {
  struct Case {
    const char* label;
    std::vector<float> levels;
    std::vector<int> velocities;
  };
  // Nineteen equal levels set both percentiles, so the single quiet note lies below the floor and
  // is held at 34, the lowest velocity.
  std::vector<float> one_low(20, -10.0f);
  one_low[0] = -30.0f;
  std::vector<int> one_low_velocities(20, 50);
  one_low_velocities[0] = 34;
  // 41 notes over 40 dB: p10 = -36, p95 = -2, span 36.5 from the floor -37.5, so
  // the loudest two reach 125.
  std::vector<float> wide;
  std::vector<int> wide_velocities;
  for (int i = 0; i <= 40; ++i) {
    wide.push_back(-40.0f + static_cast<float>(i));
    // Level -40 is below the floor and gives 34; level -36 gives 1.5 / 36.5 * 91 + 34 = 37.7,
    // rounded to 38.
    const float unit = std::clamp((wide.back() + 37.5f) / 36.5f, 0.0f, 1.0f);
    wide_velocities.push_back(static_cast<int>(std::round(unit * 91.0f + 34.0f)));
  }
  // A single note and plain silence have no spread, and both give 50 instead of an end of the
  // 34..125 range.
  const Case cases[] = {
      {"one note", {-12.0f}, {50}},
      {"two notes 20 dB apart", {-30.0f, -10.0f}, {50, 125}},
      {"below p10 - 1.5 dB", one_low, one_low_velocities},
      {"40 dB of levels", wide, wide_velocities},
      {"silence", {-100.0f, -100.0f}, {50, 50}},
  };
  for (const Case& c : cases) {
    std::vector<DetectedNote> notes(c.levels.size(), span(0, 1));
    map_levels_to_velocities(notes, c.levels);
    for (std::size_t i = 0; i < notes.size(); ++i)
      EXPECT_EQ(notes[i].velocity, c.velocities[i]) << c.label << " note " << i;
  }
  // Guards the expected table itself: level -1 is exactly 36.5 above the floor, so it must already
  // be at the top.
  EXPECT_EQ(wide_velocities[39], 125);
}

TEST(Velocities, OnlyNotesWithALevelAreWritten) {
  std::vector<DetectedNote> notes{span(0, 1), span(0, 1), span(0, 1)};
  // One level for three notes: the first is written and the others keep their 99.
  map_levels_to_velocities(notes, std::vector<float>{-20.0f});
  EXPECT_EQ(notes[0].velocity, 50);
  EXPECT_EQ(notes[1].velocity, 99);
  map_levels_to_velocities(notes, {});
  EXPECT_EQ(notes[2].velocity, 99);
}

// Two notes of a take, the second 20 dB louder; an empty take changes nothing.
TEST(Velocities, AssignedFromTheTakesLoudness) {
  std::vector<float> samples(44100, 0.02f);
  // Sample 22050 is at 500 ms, where the second note starts, so each note lies wholly in one
  // loudness. The result equals the case of two notes 20 dB apart.
  std::fill(samples.begin() + 22050, samples.end(), 0.2f);
  const pcm::AudioBuffer take(pcm::ChannelLayout::mono(), samples, 44100);
  std::vector<DetectedNote> notes{span(0, 400), span(500, 900)};
  assign_loudness_velocities(notes, take);
  EXPECT_EQ(notes[0].velocity, 50);
  EXPECT_EQ(notes[1].velocity, 125);

  std::vector<DetectedNote> untouched{span(0, 400)};
  assign_loudness_velocities(untouched, pcm::AudioBuffer(pcm::ChannelLayout::mono(), {}, 44100));
  EXPECT_EQ(untouched[0].velocity, 99);
}

}  // namespace
}  // namespace grumbolt
