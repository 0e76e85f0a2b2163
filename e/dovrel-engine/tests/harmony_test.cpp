/*
 * Checks how notes on a tick timeline become chord captions and a key signature. A test builds a
 * Project with hold or played, and estimate_harmony writes its chords and key back into that same
 * object. Expected confidences come from match_chord_template, fed with weights worked out by
 * hand, so they follow the scoring and pin only the weighting and merging. The last two tests
 * leave the estimator aside and call push_chord_merged and key_from_estimate directly.
 */
#include "dovrel/domain/harmony.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <initializer_list>
#include <utility>
#include <vector>

namespace dovrel {
namespace {

// All pitches share one span and one velocity. Notes are pushed as given, without normalize();
// played calls it after its last note.
void hold(Project& p, std::initializer_list<std::uint8_t> pitches, std::uint64_t start,
          std::uint64_t end, std::uint8_t velocity = 100) {
  for (std::uint8_t pitch : pitches) {
    Note n;
    n.start = start;
    n.end = end;
    n.pitch = pitch;
    n.velocity = velocity;
    p.push_note(n);
  }
}

Project project_of(std::uint64_t end_tick) {
  Project p("T");
  p.end_tick = end_tick;
  return p;
}

// Weights are indexed by pitch class with C at 0, so {7, w} sets G. Classes left out stay 0
// through the b{} initializer.
std::array<float, 12> bins(std::initializer_list<std::pair<int, float>> set) {
  std::array<float, 12> b{};
  for (auto [pc, w] : set) b[pc] = w;
  return b;
}

TEST(EstimateHarmony, NamesAWindowWithItsBass) {
  Project p = project_of(480);
  hold(p, {60, 64, 67}, 0, 480);
  estimate_harmony(p);
  ASSERT_EQ(p.chords.size(), 1u);
  EXPECT_EQ(p.chords[0].label, "C");
  // A note weighs (velocity / 640 + 0.8) times the share of the window it covers: velocity 100
  // over all of 0 to 480 gives 0.15625 + 0.8 = 0.95625. The next check pins the float sum to that
  // literal, which a later test uses directly.
  const float full = 100.0f / 640.0f + 0.8f;
  EXPECT_EQ(full, 0.95625f);
  EXPECT_EQ(p.chords[0].confidence,
            match_chord_template(bins({{0, full}, {4, full}, {7, full}}), 0.3f).score);

  Project inverted = project_of(480);
  // Pitch 52 is an E below the C at 60, so the same three pitch classes are now captioned with the
  // bass after a slash.
  hold(inverted, {52, 60, 67}, 0, 480);
  estimate_harmony(inverted);
  ASSERT_EQ(inverted.chords.size(), 1u);
  EXPECT_EQ(inverted.chords[0].label, "C/E");

  // A low E covering a fifth of the window counts for the weights, not as the bass.
  Project brief = project_of(480);
  hold(brief, {60, 64, 67}, 0, 480);
  hold(brief, {40}, 384, 480);
  estimate_harmony(brief);
  ASSERT_EQ(brief.chords.size(), 1u);
  EXPECT_EQ(brief.chords[0].label, "C");
}

// Two pitch classes make no chord even when held for 960 ticks. An end_tick of 0 leaves no window
// to caption although notes exist, and without notes there is no key either.
TEST(EstimateHarmony, TwoNotesOrNoWindowsGiveNoChord) {
  Project dyad = project_of(960);
  hold(dyad, {60, 67}, 0, 960);
  estimate_harmony(dyad);
  EXPECT_TRUE(dyad.chords.empty());

  Project empty = project_of(0);
  hold(empty, {67, 71, 74}, 0, 960);
  estimate_harmony(empty);
  EXPECT_TRUE(empty.chords.empty());
  ASSERT_TRUE(empty.key.has_value());  // the key still comes from the notes

  Project silent = project_of(960);
  estimate_harmony(silent);
  EXPECT_FALSE(silent.key.has_value());
}

// A G of 480 ticks between two C chords disappears and the C runs through from 0 to 2400. A G of
// 1440 ticks, three windows, keeps its own caption.
TEST(EstimateHarmony, ShortInterruptionsAreAbsorbedLongOnesStay) {
  Project one = project_of(2400);
  hold(one, {60, 64, 67}, 0, 960);
  hold(one, {55, 59, 62}, 960, 1440);
  hold(one, {60, 64, 67}, 1440, 2400);
  estimate_harmony(one);
  ASSERT_EQ(one.chords.size(), 1u);
  EXPECT_EQ(one.chords[0].label, "C");
  EXPECT_EQ(one.chords[0].start, 0u);
  EXPECT_EQ(one.chords[0].end, 2400u);

  Project three = project_of(3360);
  hold(three, {60, 64, 67}, 0, 960);
  hold(three, {55, 59, 62}, 960, 2400);
  hold(three, {60, 64, 67}, 2400, 3360);
  estimate_harmony(three);
  ASSERT_EQ(three.chords.size(), 3u);
  EXPECT_EQ(three.chords[1].label, "G");
  EXPECT_EQ(three.chords[1].end - three.chords[1].start, 1440u);
}

// The 3840 ticks make eight windows of 480. A merged chord carries the lowest score among its
// windows, not a mean, so one weaker window sets the confidence of the whole span.
TEST(EstimateHarmony, EqualWindowsJoinAtTheLowestScore) {
  Project p = project_of(3840);
  hold(p, {57, 60, 64}, 0, 3840);
  hold(p, {67}, 1440, 1536, 1);  // a fifth of window 3: weaker, still A minor
  estimate_harmony(p);
  ASSERT_EQ(p.chords.size(), 1u);
  EXPECT_EQ(p.chords[0].label, "Am");
  EXPECT_EQ(p.chords[0].end, 3840u);
  const float full = 0.95625f;
  // Window 3 runs from 1440 to 1920 and the G fills 96 of its 480 ticks: (1 / 640 + 0.8) * 0.2 =
  // 0.1603. The final comparison is exact, so this expression has to round as the estimator does.
  // The check that weak is lower makes sure the extra note really changes the score.
  const float weak =
      match_chord_template(
          bins({{9, full}, {0, full}, {4, full}, {7, (1.0f / 640.0f + 0.8f) * 0.2f}}), 0.3f)
          .score;
  EXPECT_LT(weak, match_chord_template(bins({{9, full}, {0, full}, {4, full}}), 0.3f).score);
  EXPECT_EQ(p.chords[0].confidence, weak);
}

struct Played {
  std::uint8_t pitch;
  double start, beats;  // quarter notes
};

// Times are in quarter notes of 960 ticks, with four quarters to a bar; fractions of a tick are
// cut off. An eighth, 0.5, is 480 ticks, as long as one window.
Project played(std::initializer_list<Played> notes, double bars) {
  Project p = project_of(static_cast<std::uint64_t>(bars * 3840));
  for (const Played& n : notes) {
    const auto at = [](double beats) { return static_cast<std::uint64_t>(beats * 960); };
    hold(p, {n.pitch}, at(n.start), at(n.start + n.beats), 90);
  }
  p.normalize();
  return p;
}

// A held chord is one chord until the harmony changes: a chord broken into eighths
// over its bass, a bass moving to the fifth, a seventh added later in the bar, the
// first notes arriving one at a time, and the last chord's release ringing into the
// next bar each keep one caption, starting where the chord does.
TEST(EstimateHarmony, AHeldChordIsOneChordUntilTheHarmonyChanges) {
  struct Case {
    const char* name;
    Project project;
    std::vector<std::pair<const char*, std::uint64_t>> chords;  // label, start
  };
  // In the broken chord each 480-tick window holds the bass and one upper tone, too few for a
  // chord, so the caption has to come from tones gathered over several windows. In the release
  // case 4.2 beats end at tick 4032, 192 ticks into the second bar, yet C must start at 3840. In
  // the last case G lasts 1920 ticks, too long to be absorbed as an interruption.
  const Case cases[] = {
      {"broken into eighths, one or two tones at a time",
       played({{45, 0, 4},
               {69, 0, 0.5},
               {72, 0.5, 0.5},
               {76, 1, 0.5},
               {72, 1.5, 0.5},
               {69, 2, 0.5},
               {72, 2.5, 0.5},
               {76, 3, 0.5},
               {72, 3.5, 0.5}},
              1),
       {{"Am", 0}}},
      {"the bass moving from the root to the fifth",
       played({{45, 0, 2}, {52, 2, 2}, {69, 0, 4}, {72, 0, 4}, {76, 0, 4}}, 1),
       {{"Am", 0}}},
      {"a seventh added on beat 3",
       played({{40, 0, 4}, {68, 0, 4}, {71, 0, 4}, {74, 2, 2}}, 1),
       {{"E7", 0}}},
      {"its tones arriving one by one over the bass",
       played({{43, 0, 4}, {67, 1, 3}, {71, 2, 2}, {74, 3, 1}}, 1),
       {{"G", 0}}},
      {"a melody note before the bass arrives",
       played({{64, 3, 1}, {45, 4, 4}, {69, 4, 4}, {72, 4, 4}, {76, 4, 4}}, 2),
       {{"Am", 3840}}},
      {"the release of one chord under the next one's first notes",
       played({{41, 0, 4.2},
               {65, 0, 4.2},
               {69, 0, 4.2},
               {72, 0, 4.2},
               {48, 4, 4},
               {64, 4, 4},
               {67, 4, 4},
               {72, 4, 4}},
              2),
       {{"F", 0}, {"C", 3840}}},
      {"two chords of a bar stay two",
       played({{48, 0, 2},
               {60, 0, 2},
               {64, 0, 2},
               {67, 0, 2},
               {43, 2, 2},
               {62, 2, 2},
               {67, 2, 2},
               {71, 2, 2}},
              1),
       {{"C", 0}, {"G", 1920}}},
  };
  for (const Case& c : cases) {
    // estimate_harmony changes its argument and the table is const, so each case works on a copy.
    Project p = c.project;
    estimate_harmony(p);
    ASSERT_EQ(p.chords.size(), c.chords.size()) << c.name;
    for (std::size_t i = 0; i < c.chords.size(); ++i) {
      EXPECT_EQ(p.chords[i].label, c.chords[i].first) << c.name;
      EXPECT_EQ(p.chords[i].start, c.chords[i].second) << c.name;
    }
  }
}

// The pushes build on one another. After the second, C ends at 960, so the G ending at 900 has
// nothing left beyond it, while the one ending at 1440 is cut to its later part. The final G has
// the same label and touches that one, so they join up to 1920 with the lower confidence, 0.4.
TEST(PushChordMerged, JoinsDropsAndAppends) {
  std::vector<Chord> chords;
  push_chord_merged(chords, {0, 480, "C", std::nanf("")});
  push_chord_merged(chords, {480, 960, "C", 0.7f});   // joins; NaN gives way
  push_chord_merged(chords, {100, 900, "G", 0.5f});   // vanishes behind the last
  push_chord_merged(chords, {900, 1440, "G", 0.5f});  // starts at 960
  push_chord_merged(chords, {1440, 1920, "G", 0.4f});
  ASSERT_EQ(chords.size(), 2u);
  EXPECT_EQ(chords[0].end, 960u);
  EXPECT_EQ(chords[0].confidence, 0.7f);
  EXPECT_EQ(chords[1].start, 960u);
  EXPECT_EQ(chords[1].end, 1920u);
  EXPECT_EQ(chords[1].confidence, 0.4f);
}

// Fifths count sharps as positive and flats as negative. A minor key takes the signature of the
// major key three semitones up: A minor (9) gets C's 0, E minor (4) gets G's 1. Major on 6 and
// minor on 3 could be written with six flats or six sharps; six sharps is expected.
TEST(KeyFromEstimate, SignaturesAndConfidence) {
  using tonality::KeyMode;
  struct Case {
    KeyMode mode;
    std::uint8_t tonic;
    float confidence;
    std::optional<std::int8_t> fifths;
  };
  // The rows with 0.03 and 0.02 lie on either side of the confidence limit: the first still gives
  // a key, the second none. KeyMode::None gives none even at 0.9.
  const Case cases[] = {
      {KeyMode::Major, 7, 0.5f, 1},
      {KeyMode::Major, 6, 0.5f, 6},
      {KeyMode::Minor, 3, 0.5f, 6},
      {KeyMode::Minor, 9, 0.5f, 0},
      {KeyMode::Minor, 4, 0.5f, 1},
      {KeyMode::Major, 5, 0.03f, -1},
      {KeyMode::Major, 0, 0.02f, std::nullopt},
      {KeyMode::None, 0, 0.9f, std::nullopt},
  };
  for (const Case& c : cases) {
    const auto key = key_from_estimate({"piano-notes", c.confidence, c.mode, c.tonic});
    // Stops the test when just one side has a value, so *c.fifths below is read only when set.
    // int() prints the tonic as a number, since a std::uint8_t would stream as a character.
    ASSERT_EQ(key.has_value(), c.fifths.has_value()) << int(c.tonic);
    if (key) {
      EXPECT_EQ(key->fifths, *c.fifths) << int(c.tonic);
      EXPECT_EQ(key->tonic, c.tonic);
      EXPECT_EQ(key->minor, c.mode == KeyMode::Minor);
    }
  }
}

}  // namespace
}  // namespace dovrel
