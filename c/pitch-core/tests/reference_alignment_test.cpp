/*
 * Checks the matching of recorded notes to reference notes: which observations, matches, saved
 * alignments and configs are accepted, and where a matched note is pulled. Small builders make
 * observations and matches, and each test runs a table of cases whose name or error text is
 * printed on failure. The same rules return at rising levels: observations are checked in order
 * one at a time, then the evidence of a single match, then a whole saved alignment whose error
 * text tells which check failed. The last test turns a match and a config into a target pitch.
 */
#include "pitch/voices/reference_alignment.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace {

using pitch::AlignmentConfig;
using pitch::MatchStatus;
using pitch::MelodyObservation;
using pitch::ReferenceMatch;
using pitch::SavedAlignment;

// Dereferences the result unchecked, so callers may pass only frequencies that from_hz accepts.
pitch::PitchHz hz(float f) {
  return *pitch::PitchHz::from_hz(f);
}

// The span is start then end, with the end exclusive: 0..100 and 100..250 touch without
// overlapping. The defaults let a case spell out only the values it is about.
MelodyObservation obs(std::uint64_t id, std::uint64_t start, std::uint64_t end,
                      float pitch_hz = 220.0f, float confidence = 0.9f) {
  return MelodyObservation{id, {start, end}, hz(pitch_hz), confidence};
}

// Reference, confidence and octave shift all stay empty, because an Unmatched status is consistent
// only without them.
ReferenceMatch unmatched(MelodyObservation recording) {
  return ReferenceMatch{recording, std::nullopt, MatchStatus::Unmatched, std::nullopt,
                        std::nullopt};
}

TEST(ObservationChecker, AcceptsOrderedNonOverlappingObservationsOnce) {
  // One call on the checker with the answer expected at that point; the answer depends on the
  // steps accepted before it.
  struct Step {
    MelodyObservation observation;
    bool accepted;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
  };
  // An end equal to this length is still inside, so 0..1000 passes and 0..1001 is refused.
  const std::uint64_t length = 1000;
  const Case cases[] = {
      {"touching spans",
       {{obs(1, 0, 100), true}, {obs(2, 100, 250), true}, {obs(3, 240, 300), false}}},
      {"ending at the side's length", {{obs(1, 0, 1000), true}}},
      {"ending a frame past it", {{obs(1, 0, 1001), false}}},
      {"id 0", {{obs(0, 0, 10), false}}},
      {"empty span", {{obs(1, 5, 5), false}}},
      {"an id twice", {{obs(7, 0, 10), true}, {obs(7, 20, 30), false}}},
      {"confidence bounds",
       {{obs(1, 0, 10, 220, 0.0f), true},
        {obs(2, 10, 20, 220, 1.0f), true},
        {obs(3, 20, 30, 220, 1.0001f), false},
        {obs(4, 30, 40, 220, std::nanf("")), false}}},
  };
  for (const Case& c : cases) {
    // A new checker for each case, since it remembers ids and where the last span ended. The steps
    // of a case share it: after 100..250, a span starting at 240 is refused, and id 7 is refused
    // the second time although its spans lie apart.
    pitch::ObservationChecker checker;
    for (const Step& s : c.steps)
      EXPECT_EQ(checker.accept(s.observation, length), s.accepted)
          << c.name << " id " << s.observation.id;
  }
}

// The shift must equal log2(recording / reference) rounded to the nearest whole octave: 440 over
// 290 is 0.60 and gives 1, 440 over 330 is 0.42 and gives 0, 100 over 1000 is -3.32 and gives -3.
// A match at the minimum confidence counts as Matched and one below it as LowConfidence, except
// that confidence 0 is LowConfidence even when the minimum is 0.
TEST(ReferenceMatch, EvidenceMustAgreeWithStatusConfidenceAndOctaves) {
  struct Case {
    const char* name;
    float recording_hz;
    std::optional<float> reference_hz;
    MatchStatus status;
    std::optional<float> confidence;
    // The shift the match claims, which is held against the one its two pitches give.
    std::optional<std::int16_t> octave_shift;
    float minimum;
    bool consistent;
  };
  const auto M = MatchStatus::Matched, L = MatchStatus::LowConfidence, U = MatchStatus::Unmatched,
             H = MatchStatus::Manual, S = MatchStatus::ManualSkip;
  const Case cases[] = {
      {"220 against 440 needs -1", 220, 440, M, 0.9f, -1, 0.5f, true},
      {"220 against 440 with 0", 220, 440, M, 0.9f, 0, 0.5f, false},
      {"440 against 440 needs 0", 440, 440, M, 0.9f, 0, 0.5f, true},
      {"440 against 220 needs 1", 440, 220, M, 0.9f, 1, 0.5f, true},
      {"0.60 octave rounds up", 440, 290, M, 0.9f, 1, 0.5f, true},
      {"0.42 octave rounds down", 440, 330, M, 0.9f, 0, 0.5f, true},
      {"100 against 1000 needs -3", 100, 1000, M, 0.9f, -3, 0.5f, true},
      {"no octave shift with a reference", 440, 440, M, 0.9f, std::nullopt, 0.5f, false},
      {"matched at the minimum", 440, 440, M, 0.5f, 0, 0.5f, true},
      {"matched below it", 440, 440, M, 0.4f, 0, 0.5f, false},
      {"low-confidence below it", 440, 440, L, 0.4f, 0, 0.5f, true},
      {"low-confidence at it", 440, 440, L, 0.5f, 0, 0.5f, false},
      {"matched at confidence 0", 440, 440, M, 0.0f, 0, 0.0f, false},
      {"low-confidence at 0", 440, 440, L, 0.0f, 0, 0.0f, true},
      {"matched without confidence", 440, 440, M, std::nullopt, 0, 0.5f, false},
      {"confidence above 1", 440, 440, M, 1.5f, 0, 0.5f, false},
      {"manual without confidence", 440, 220, H, std::nullopt, 1, 0.5f, true},
      {"manual with confidence", 440, 220, H, 0.9f, 1, 0.5f, false},
      {"manual-skip with a reference", 440, 220, S, std::nullopt, 1, 0.5f, false},
      {"unmatched alone", 440, std::nullopt, U, std::nullopt, std::nullopt, 0.5f, true},
      {"manual-skip alone", 440, std::nullopt, S, std::nullopt, std::nullopt, 0.5f, true},
      {"unmatched with an octave shift", 440, std::nullopt, U, std::nullopt, 0, 0.5f, false},
      {"unmatched with a confidence", 440, std::nullopt, U, 0.2f, std::nullopt, 0.5f, false},
      {"matched alone", 440, std::nullopt, M, 0.9f, std::nullopt, 0.5f, false},
      {"low-confidence alone", 440, std::nullopt, L, 0.1f, std::nullopt, 0.5f, false},
      {"manual alone", 440, std::nullopt, H, std::nullopt, std::nullopt, 0.5f, false},
  };
  for (const Case& c : cases) {
    ReferenceMatch m{obs(1, 0, 10, c.recording_hz), std::nullopt, c.status, c.confidence,
                     c.octave_shift};
    // Set only when the case names a pitch, so that the other cases keep a truly empty reference.
    if (c.reference_hz) m.reference = obs(2, 0, 10, *c.reference_hz);
    EXPECT_EQ(m.evidence_consistent(c.minimum), c.consistent) << c.name;
  }
}

// The sides have different lengths, 1000 and 2000 frames, so a span that ends at 1001 or 2001
// shows that each side is held to its own limit.
SavedAlignment alignment_of(std::vector<ReferenceMatch> matches,
                            std::vector<std::uint64_t> unmatched = {}) {
  SavedAlignment a;
  a.source_rate = 48000;
  a.source_frames = 1000;
  a.reference_rate = 44100;
  a.reference_frames = 2000;
  a.matches = std::move(matches);
  a.unmatched_reference_ids = std::move(unmatched);
  return a;
}

// The shift of 0 is consistent only while both notes round to the same octave, as they do at the
// default 220 Hz.
ReferenceMatch matched(MelodyObservation recording, MelodyObservation reference) {
  return ReferenceMatch{recording, reference, MatchStatus::Matched, 0.8f, std::int16_t{0}};
}

TEST(SavedAlignmentChecks, TheFirstFailingStepNamesTheFault) {
  struct Case {
    const char* name;
    SavedAlignment alignment;
    // Empty when the alignment must be accepted, otherwise the exact error text.
    std::optional<std::string> failure;
  };
  AlignmentConfig narrow;
  // A band of 0 notes is enough to make the config invalid. Paired below with a recording of id 0,
  // it shows that the config is checked before the matches.
  narrow.band_notes = 0;
  SavedAlignment bad_config = alignment_of({unmatched(obs(0, 0, 10))});  // a bad match too
  bad_config.config = narrow;
  const Case cases[] = {
      {"accepted",
       alignment_of({matched(obs(1, 0, 100), obs(5, 0, 50)), unmatched(obs(2, 100, 250))}, {6}),
       std::nullopt},
      {"config first", bad_config,
       "invalid reference alignment: strength or confidence outside 0..=1, or invalid DTW limits"},
      {"overlapping recordings",
       alignment_of(
           {unmatched(obs(1, 0, 100)), unmatched(obs(2, 100, 250)), unmatched(obs(3, 240, 300))}),
       "invalid recording observation in saved alignment"},
      {"recording past the source", alignment_of({unmatched(obs(1, 0, 1001))}),
       "invalid recording observation in saved alignment"},
      {"reference past its side", alignment_of({matched(obs(1, 0, 100), obs(5, 0, 2001))}),
       "invalid reference observation in saved alignment"},
      {"one reference note matched twice",
       alignment_of(
           {matched(obs(1, 0, 100), obs(5, 0, 50)), matched(obs(2, 100, 200), obs(5, 60, 70))}),
       "invalid reference observation in saved alignment"},
      {"one id on each side", alignment_of({matched(obs(1, 0, 100), obs(1, 0, 50))}), std::nullopt},
      {"inconsistent evidence",
       alignment_of(
           {ReferenceMatch{obs(1, 0, 10), std::nullopt, MatchStatus::Matched, 0.9f, std::nullopt}}),
       "inconsistent match evidence in saved alignment"},
      {"unmatched id that a match uses",
       alignment_of({matched(obs(1, 0, 100), obs(5, 0, 50))}, {5}),
       "invalid unmatched note in saved alignment"},
      {"unmatched id twice", alignment_of({}, {3, 3}), "invalid unmatched note in saved alignment"},
      {"unmatched id 0", alignment_of({}, {0}), "invalid unmatched note in saved alignment"},
  };
  for (const Case& c : cases) {
    auto checked = pitch::check_saved_alignment(c.alignment);
    if (c.failure) {
      // Stops the test here on a wrong acceptance, because the next line reads an error that would
      // not exist.
      ASSERT_FALSE(checked) << c.name;
      EXPECT_EQ(checked.error(), *c.failure) << c.name;
    } else {
      // The streamed error() is evaluated only when the expectation fails, which is when there is
      // an error to read.
      EXPECT_TRUE(checked) << c.name << ": " << checked.error();
    }
  }
}

TEST(AlignmentConfig, ValidatesStrengthsAndDtwLimits) {
  struct Case {
    AlignmentConfig config;
    bool valid;
  };
  // Applies one change to a default config, so each refused case has a single bad field to blame.
  auto with = [](auto change) {
    AlignmentConfig c;
    change(c);
    return c;
  };
  const Case cases[] = {
      {AlignmentConfig{}, true},
      {with([](AlignmentConfig& c) {
         // Both upper limits are inclusive: 512 and 16,000,000 pass, while one more of either is
         // refused below.
         c.band_notes = 512;
         c.max_cells = 16'000'000;
       }),
       true},
      {with([](AlignmentConfig& c) {
         // The ends of 0..=1 are allowed too; NaN is refused like a value outside the range.
         c.minimum_confidence = 0.0f;
         c.pitch_strength = 1.0f;
       }),
       true},
      {with([](AlignmentConfig& c) { c.band_notes = 513; }), false},
      {with([](AlignmentConfig& c) { c.band_notes = 0; }), false},
      {with([](AlignmentConfig& c) { c.max_cells = 16'000'001; }), false},
      {with([](AlignmentConfig& c) { c.max_cells = 0; }), false},
      {with([](AlignmentConfig& c) { c.timing_strength = -0.01f; }), false},
      {with([](AlignmentConfig& c) { c.pitch_strength = std::nanf(""); }), false},
      {with([](AlignmentConfig& c) { c.minimum_confidence = 1.5f; }), false},
  };
  for (const Case& c : cases) {
    auto valid = c.config.validate();
    // This can also fail when a config is wrongly accepted, so the message falls back on a default
    // error instead of reading one that is absent.
    EXPECT_EQ(valid.has_value(), c.valid)
        << pitch::debug_text(valid ? pitch::AlignmentError{} : valid.error());
    if (!valid) {
      EXPECT_EQ(pitch::error_text(valid.error()),
                "invalid reference alignment: strength or confidence outside 0..=1, or invalid DTW "
                "limits");
      EXPECT_EQ(pitch::debug_text(valid.error()),
                "Invalid(\"strength or confidence outside 0..=1, or invalid DTW limits\")");
    }
  }
  EXPECT_EQ(pitch::error_text(pitch::AlignmentError::budget(4000000)),
            "reference alignment exceeds the 4000000-cell DTW budget");
  EXPECT_EQ(
      pitch::debug_text(pitch::AlignmentError::stretch(resample::StretchErrorKind::Cancelled)),
      "Timing(Cancelled)");
}

// Under the octave-keeping policy the reference is first moved by the match's shift, so 110 Hz
// with shift 1 aims at 220. The note then covers the strength's share of the distance in octaves:
// from 200 Hz at strength 0.5 it lands at 200 x sqrt(1.1), about 209.8 Hz. Only Matched and Manual
// matches pull.
TEST(ReferencePull, PullsMatchedNotesTowardsTheReference) {
  AlignmentConfig preserve;  // keeps the recording's octave
  AlignmentConfig exact;
  exact.octaves = pitch::OctavePolicy::ExactReference;
  AlignmentConfig half = preserve;
  half.pitch_strength = 0.5f;
  AlignmentConfig none = preserve;
  none.pitch_strength = 0.0f;
  const pitch::PitchHz note = hz(200.0f);
  // Fills in a reference whatever the status, so the low-confidence and manual-skip cases show
  // that the status alone stops the pull. The shift is taken as given, not derived from the
  // pitches.
  auto match = [](MatchStatus status, std::optional<std::int16_t> shift, float ref_hz = 110.0f) {
    return ReferenceMatch{obs(1, 0, 10, 200.0f), obs(2, 0, 10, ref_hz), status,
                          status == MatchStatus::Manual ? std::nullopt : std::optional<float>(0.9f),
                          shift};
  };
  struct Case {
    const char* name;
    const AlignmentConfig& config;
    std::optional<ReferenceMatch> m;
    // Empty means no pull at all, which differs from zero strength: that returns the note's own
    // 200 Hz. One empty case doubles 3.0e38 Hz, which no float can hold.
    std::optional<float> target;
  };
  const Case cases[] = {
      {"no match", preserve, std::nullopt, std::nullopt},
      {"octave kept: 110 Hz an octave up", preserve, match(MatchStatus::Matched, 1), 220.0f},
      {"octave kept without a shift", preserve, match(MatchStatus::Matched, std::nullopt),
       std::nullopt},
      {"exact octave", exact, match(MatchStatus::Manual, std::nullopt), 110.0f},
      {"half strength", half, match(MatchStatus::Matched, 1),
       static_cast<float>(200.0 * std::exp2(0.5 * std::log2(220.0 / 200.0)))},
      {"zero strength keeps the note", none, match(MatchStatus::Matched, 1), 200.0f},
      {"low-confidence", preserve, match(MatchStatus::LowConfidence, 1), std::nullopt},
      {"unmatched", preserve,
       ReferenceMatch{obs(1, 0, 10, 200.0f), std::nullopt, MatchStatus::Unmatched, std::nullopt,
                      std::nullopt},
       std::nullopt},
      {"manual-skip", preserve, match(MatchStatus::ManualSkip, 1), std::nullopt},
      {"beyond the float range", preserve, match(MatchStatus::Matched, 1, 3.0e38f), std::nullopt},
  };
  for (const Case& c : cases) {
    // A missing match is passed as a null pointer.
    auto pulled = pitch::reference_pull(c.config, c.m ? &*c.m : nullptr, note);
    // Must stop the test on a mismatch, since the dereference below relies on pulled holding a
    // value whenever the case has a target.
    ASSERT_EQ(pulled.has_value(), c.target.has_value()) << c.name;
    if (c.target) {
      EXPECT_FLOAT_EQ(pulled->hz(), *c.target) << c.name;
    }
  }
}

}  // namespace
