#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "harmony/melody_targets.h"
#include "harmony/midi_pitch.h"
#include "harmony/scale.h"
#include "harmony/target_rules.h"

namespace harmony {

// Readable failures: "60", "bypass", "out of reach".
void PrintTo(const TargetChoice& c, std::ostream* os) {
  switch (c.kind) {
    case TargetChoice::Kind::Note:
      *os << static_cast<int>(c.note);
      return;
    case TargetChoice::Kind::Bypass:
      *os << "bypass";
      return;
    case TargetChoice::Kind::OutOfReach:
      *os << "out of reach";
      return;
  }
}

namespace {

constexpr int kBypass = -1;
constexpr int kOutOfReach = -2;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

std::vector<TargetChoice> choices(std::initializer_list<int> values) {
  std::vector<TargetChoice> out;
  for (int v : values) {
    out.push_back(v == kBypass       ? TargetChoice::bypass()
                  : v == kOutOfReach ? TargetChoice::out_of_reach()
                                     : TargetChoice::of_note(static_cast<std::uint8_t>(v)));
  }
  return out;
}

std::vector<TargetChoice> listed(const TargetCandidates& c) {
  return {c.begin(), c.end()};
}

TargetRules rules_for(Scale scale, double shift) {
  TargetRules r = TargetRules::for_scale(scale);
  r.max_shift_semitones = shift;
  return r;
}

const Scale kCMajor{0, ScaleKind::Major};
const Scale kChromatic{0, ScaleKind::Chromatic};

TEST(Scale, ContainsIsRelativeToTheTonic) {
  const Scale d_dorian{2, ScaleKind::Dorian};
  EXPECT_TRUE(d_dorian.contains(0));   // C is the seventh of D dorian
  EXPECT_FALSE(d_dorian.contains(1));  // C sharp is not
  EXPECT_TRUE(d_dorian.contains(2));
  const Scale a_minor{9, ScaleKind::NaturalMinor};
  for (PitchClass p = 0; p < 12; ++p) EXPECT_EQ(a_minor.contains(p), kCMajor.contains(p)) << +p;
}

TEST(Scale, CustomIntervalsBecomeAMask) {
  const std::int64_t triad[] = {0, 4, 7, 7};
  const auto s = Scale::from_custom_intervals(0, triad);
  ASSERT_TRUE(s.has_value());
  EXPECT_EQ(s->kind, ScaleKind::Custom);
  EXPECT_EQ(s->interval_mask(), (1u << 0) | (1u << 4) | (1u << 7));
  // A set without the tonic is allowed.
  const std::int64_t no_root[] = {11, 4};
  EXPECT_EQ(Scale::from_custom_intervals(0, no_root)->interval_mask(), (1u << 4) | (1u << 11));

  const std::vector<std::vector<std::int64_t>> refused = {{12}, {}, {-1}, {0, 4, 13}};
  for (const auto& list : refused) {
    const auto r = Scale::from_custom_intervals(0, list);
    ASSERT_FALSE(r.has_value()) << list.size();
    EXPECT_EQ(error_text(r.error()), "invalid scale: custom intervals must be in 0..=11");
  }
}

TEST(Scale, TransposesByDegrees) {
  const std::int64_t thirds[] = {4, 7};  // E and G only, no tonic
  const Scale e_g = *Scale::from_custom_intervals(0, thirds);
  struct Case {
    Scale scale;
    int note;
    int steps;
    int expected;  // -1: nothing
  };
  const Case cases[] = {
      {kCMajor, 64, 2, 67},   // E4 + 2 = G4
      {kCMajor, 60, -1, 59},  // C4 - 1 = B3
      {kCMajor, 61, 1, -1},   // C sharp is not in the scale
      {kCMajor, 124, 3, -1},  // E9 + 3 would be 129
      {kCMajor, 60, 7, 72},   // a whole octave of degrees
      {kCMajor, 60, -8, 47},  // C4 - 8 = B2
      {kCMajor, 0, -1, -1},   // below note 0
      {kCMajor, 127, 0, 127},
      // Notes above 127 are positions too: G15 is degree 4 + 16 * 7 = 116; 16 is
      // octave 2, degree 2: E1.
      {kCMajor, 199, -100, 28},
      {Scale{7, ScaleKind::MajorPentatonic}, 67, 5, 79},   // G4 + 5 = G5
      {Scale{7, ScaleKind::MajorPentatonic}, 67, -1, 64},  // below G: E
      // rel 64 is E in octave 5 (index 0 + 5 * 2 = 10); 9 is octave 4, degree 1: G3.
      {e_g, 64, -1, 55},
      {e_g, 64, 1, 67},
      {e_g, 60, 1, -1},
  };
  for (const Case& c : cases) {
    const auto r = c.scale.transpose_by_degrees(static_cast<std::uint8_t>(c.note), c.steps);
    if (c.expected < 0) {
      EXPECT_FALSE(r.has_value()) << c.note << " + " << c.steps;
    } else {
      ASSERT_TRUE(r.has_value()) << c.note << " + " << c.steps;
      EXPECT_EQ(*r, c.expected) << c.note << " + " << c.steps;
    }
  }
}

TEST(MidiPitch, ConvertsBothWays) {
  EXPECT_EQ(*midi_to_hz(440.0, 69.0), 440.0);  // exactly
  EXPECT_EQ(*midi_to_hz(432.0, 69.0), 432.0);
  EXPECT_NEAR(*midi_to_hz(440.0, 60.0), 261.6256, 1e-4);
  EXPECT_NEAR(*midi_to_hz(440.0, 81.0), 880.0, 1e-9);
  EXPECT_EQ(*hz_to_midi(440.0, 440.0), 69.0);
  EXPECT_NEAR(*hz_to_midi(440.0, 261.6256), 60.0, 1e-5);
  EXPECT_NEAR(*hz_to_midi(415.0, 830.0), 81.0, 1e-12);

  for (double hz : {0.0, -1.0, kNaN, std::numeric_limits<double>::infinity()}) {
    const auto r = hz_to_midi(440.0, hz);
    ASSERT_FALSE(r.has_value()) << hz;
    EXPECT_EQ(error_text(r.error()), "invalid pitch: frequency must be positive and finite");
  }
  for (double m : {kNaN, 1e6, -1e6, std::numeric_limits<double>::infinity()}) {
    const auto r = midi_to_hz(440.0, m);
    ASSERT_FALSE(r.has_value()) << m;
    EXPECT_EQ(error_text(r.error()),
              "invalid pitch: MIDI coordinate has no finite positive frequency");
  }
}

TEST(MidiPitch, ChecksConcertPitchAndNoteNumbers) {
  EXPECT_TRUE(validate_a4(440.0).has_value());
  EXPECT_TRUE(validate_a4(1e-300).has_value());
  for (double a4 : {0.0, -440.0, kNaN, std::numeric_limits<double>::infinity()}) {
    const auto r = validate_a4(a4);
    ASSERT_FALSE(r.has_value()) << a4;
    EXPECT_EQ(error_text(r.error()), "invalid pitch: A4 needs a positive finite frequency");
  }
  EXPECT_TRUE(validate_midi_note(127).has_value());
  EXPECT_EQ(error_text(validate_midi_note(128).error()),
            "invalid pitch: MIDI note must be in 0..=127");
}

TEST(PitchRange, ChecksNotesThenOrder) {
  EXPECT_EQ(*PitchRange::create(60, 72), (PitchRange{60, 72}));
  EXPECT_EQ(*PitchRange::create(64, 64), (PitchRange{64, 64}));
  struct Case {
    int lowest, highest;
    const char* text;
  };
  const Case cases[] = {
      {128, 0, "invalid pitch: MIDI note must be in 0..=127"},
      {0, 200, "invalid pitch: MIDI note must be in 0..=127"},
      {200, 100, "invalid pitch: MIDI note must be in 0..=127"},  // note before order
      {61, 60, "invalid melody targets: pitch range must be ordered"},
  };
  for (const Case& c : cases) {
    const auto r = PitchRange::create(static_cast<std::uint8_t>(c.lowest),
                                      static_cast<std::uint8_t>(c.highest));
    ASSERT_FALSE(r.has_value()) << c.lowest << ".." << c.highest;
    EXPECT_EQ(error_text(r.error()), c.text);
  }
  EXPECT_TRUE((PitchRange{100, 200}).check_order().has_value());
  EXPECT_EQ(error_text((PitchRange{72, 60}).check_order().error()),
            "invalid melody targets: pitch range must be ordered");
}

TEST(TargetCandidates, NearestAllowedNotesFirst) {
  TargetRules bypass_c_sharp = rules_for(kCMajor, 3.0);
  bypass_c_sharp.notes[1] = NoteRule::Bypass;
  TargetRules high_range = rules_for(kCMajor, 2.0);
  high_range.range = {60, 72};
  TargetRules allow_forbid = rules_for(kCMajor, 3.0);
  allow_forbid.notes[1] = NoteRule::Allow;   // C sharp joins
  allow_forbid.notes[0] = NoteRule::Forbid;  // C leaves
  TargetRules bypass_d = rules_for(kCMajor, 3.0);
  bypass_d.notes[2] = NoteRule::Bypass;  // a bypassed class is never a target
  TargetRules top = rules_for(kChromatic, 3.0);

  struct Case {
    const char* what;
    TargetRules rules;
    double pitch;
    std::vector<TargetChoice> expected;
  };
  const Case cases[] = {
      // Window 58..=64; 58 and 63 are not in C major; 60 and 62 tie, the lower first.
      {"C major around C sharp", rules_for(kCMajor, 3.0), 61.0, choices({60, 62, 59, 64})},
      {"bypass by the rounded class", bypass_c_sharp, 60.6, choices({kBypass})},
      // Window 58..=63 without the bypassed 61.
      {"just below the bypassed class", bypass_c_sharp, 60.4, choices({60, 59, 62})},
      // Window 56..=59 lies below the range.
      {"below the range", high_range, 57.2, choices({kOutOfReach})},
      {"no shift on a scale note", rules_for(kCMajor, 0.0), 60.0, choices({60})},
      // ceil(60.3) = 61 > floor(60.3) = 60: an empty window.
      {"no shift off the note", rules_for(kCMajor, 0.0), 60.3, choices({kOutOfReach})},
      // Seven allowed notes 57..=63: 57 and 63 fall past the fifth place.
      {"chromatic", rules_for(kChromatic, 3.0), 60.0, choices({60, 59, 61, 58, 62})},
      {"allow and forbid", allow_forbid, 61.0, choices({61, 62, 59, 64})},
      {"bypassed classes are no targets", bypass_d, 61.0, choices({60, 59, 64})},
      {"the top of the MIDI range", top, 127.0, choices({127, 126, 125, 124})},
      {"the window clamps at 0", top, 0.4, choices({0, 1, 2, 3})},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(listed(target_candidates(c.rules, c.pitch)), c.expected) << c.what;
  }
}

TEST(TargetForPitch, FirstCandidateAfterChecks) {
  EXPECT_EQ(*target_for_pitch(rules_for(kCMajor, 3.0), 61.0), TargetChoice::of_note(60));
  EXPECT_EQ(*target_for_pitch(rules_for(kCMajor, 0.0), 60.3), TargetChoice::out_of_reach());
  struct Case {
    double shift, pitch;
    const char* text;
  };
  const Case cases[] = {
      {-0.5, 60.0, "invalid melody targets: maximum shift must be in 0..=127 semitones"},
      {127.5, 60.0, "invalid melody targets: maximum shift must be in 0..=127 semitones"},
      {kNaN, kNaN, "invalid melody targets: maximum shift must be in 0..=127 semitones"},
      {3.0, 127.01, "invalid pitch: melody pitch must be in MIDI range"},
      {3.0, -0.01, "invalid pitch: melody pitch must be in MIDI range"},
      {3.0, kNaN, "invalid pitch: melody pitch must be in MIDI range"},
  };
  for (const Case& c : cases) {
    const auto r = target_for_pitch(rules_for(kCMajor, c.shift), c.pitch);
    ASSERT_FALSE(r.has_value()) << c.shift << " " << c.pitch;
    EXPECT_EQ(error_text(r.error()), c.text);
  }
}

MelodyNote note(std::uint64_t start, std::uint64_t end, double pitch, double motion = 0.0) {
  return {start, end, pitch, motion};
}

TEST(ResolveNoteTargets, SingleNoteTakesItsCheapestCandidate) {
  // One note: its length is the median, weight = sqrt(1) + 0.4 = 1.4. Own costs
  // 1.4 * (0.35 d^2 + 0.65 |d|): 60 and 62 (|d| = 1): 1.4; 59 (2): 1.4 * 2.7 =
  // 3.78; 64 (3): 1.4 * 5.1 = 7.14. 60 and 62 tie and the earlier state wins.
  const MelodyNote notes[] = {note(0, 1000, 61.0)};
  EXPECT_EQ(*resolve_note_targets(notes, rules_for(kCMajor, 3.0), {}), choices({60}));
  EXPECT_TRUE(resolve_note_targets({}, rules_for(kCMajor, 3.0), {})->empty());
}

TEST(ResolveNoteTargets, KeepsTheSungDirectionOverTheNearestTargets) {
  // Three touching notes of equal length (weight 1.4, gaps 0), no motion, all
  // rising; the middle one is sung in a C-sharp-major region. Maximum shift 1:
  //   61.8, C major, window 61..=62: [62]; own 1.4 * (0.35 * 0.04 + 0.65 * 0.2) = 0.2016
  //   62.2, C# major, window 62..=63: [63]; own 1.4 * (0.35 * 0.64 + 0.65 * 0.8) = 1.0416
  //   63.0, C major, window 62..=64: [62, 64] (a tie, the lower first); own 1.4 each
  // Step 1: sung 0.4, target 1: 0.5 * 0.6 = 0.3 (under 0.6 semitones: no direction term).
  // Step 2: sung 0.8; to 62 (t = -1): 0.5 * 1.8 + 0.85 + 0.2 = 1.95; to 64: 0.5 * 0.2 = 0.1.
  // Totals: ending on 62: 0.2016 + 1.0416 + 0.3 + 1.4 + 1.95 = 4.8932;
  //         ending on 64: 0.2016 + 1.0416 + 0.3 + 1.4 + 0.1  = 3.0432.
  const TargetRules global = rules_for(kCMajor, 1.0);
  const TargetRegion regions[] = {{1000, 2000, rules_for(Scale{1, ScaleKind::Major}, 1.0)}};
  const MelodyNote notes[] = {note(0, 1000, 61.8), note(1000, 2000, 62.2), note(2000, 3000, 63.0)};
  EXPECT_EQ(*target_for_pitch(global, 63.0), TargetChoice::of_note(62));  // nearest alone
  EXPECT_EQ(*resolve_note_targets(notes, global, regions), choices({62, 63, 64}));
}

TEST(ResolveNoteTargets, NotesWeighByLengthAgainstTheUpperMedian) {
  // Lengths 100 and 400: the median of two is the upper one, 400, so the weights
  // are sqrt(0.25) + 0.4 = 0.9 and 1.4. C major, shift 1.5, touching notes:
  //   60.0: window 59..=61: [60, 59]; own 0 and 0.9 * (0.35 + 0.65) = 0.9
  //   60.7: window 60..=62: [60, 62]; own 1.4 * (0.1715 + 0.455) = 0.8771 and
  //         1.4 * (0.5915 + 0.845) = 2.0111
  // Sung step 0.7: 60 -> 60: 0.35 + 0.85 = 1.2, total 2.0771; 59 -> 60: 0.5 * 0.3
  // = 0.15, total 1.9271; 60 -> 62: 0.65, total 2.6611; 59 -> 62: 1.15, total 4.0611.
  // (Against the lower median the weights would be 1.4 and 2.4, and 60, 60 would win.)
  const MelodyNote notes[] = {note(0, 100, 60.0), note(100, 500, 60.7)};
  EXPECT_EQ(*resolve_note_targets(notes, rules_for(kCMajor, 1.5), {}), choices({59, 60}));
}

TEST(ResolveNoteTargets, RegionsApplyByTheNoteMidpoint) {
  // C major shift 0 everywhere except a chromatic region; 61.0 is a target only
  // inside it. The region [100, 151) holds the midpoint 150 of [100, 201) but not
  // the midpoint 151 of [101, 202); a region from 152 starts after it.
  TargetRules chromatic = rules_for(kChromatic, 0.0);
  const TargetRules global = rules_for(kCMajor, 0.0);
  struct Case {
    MelodyNote note;
    std::vector<TargetRegion> regions;
    std::vector<TargetChoice> expected;
  };
  const Case cases[] = {
      {note(100, 201, 61.0), {{100, 151, chromatic}}, choices({61})},
      {note(101, 202, 61.0), {{100, 151, chromatic}}, choices({kOutOfReach})},
      {note(101, 202, 61.0), {{0, 50, chromatic}, {152, 300, chromatic}}, choices({kOutOfReach})},
      {note(101, 202, 61.0), {{0, 50, chromatic}, {151, 300, chromatic}}, choices({61})},
  };
  for (const Case& c : cases) {
    const MelodyNote notes[] = {c.note};
    EXPECT_EQ(*resolve_note_targets(notes, global, c.regions), c.expected)
        << c.note.start << ".." << c.note.end;
  }
}

TEST(ResolveNoteTargets, UncorrectedNotesCostNothingAndLendTheirSungPitch) {
  // The middle note rounds to the bypassed C sharp: no own cost, and its sung 61.4
  // stands in for a target. The last note (62.6, chromatic window 62..=63) then
  // pays 0.5 |1.2 - t| for the sung step 1.2: t = 1.6 for 63 gives 0.2, t = 0.6 for
  // 62 gives 0.3, on own costs 1.4 * (0.056 + 0.26) = 0.4424 against
  // 1.4 * (0.126 + 0.39) = 0.7224: 63.
  TargetRules rules = rules_for(kChromatic, 1.0);
  rules.notes[1] = NoteRule::Bypass;
  const MelodyNote notes[] = {note(0, 10, 60.0), note(10, 20, 61.4), note(20, 30, 62.6)};
  EXPECT_EQ(*resolve_note_targets(notes, rules, {}), choices({60, kBypass, 63}));

  // Out of reach in the middle: the range leaves 61.4 nothing within 1 semitone.
  TargetRules low = rules_for(kChromatic, 1.0);
  low.range = {0, 60};
  const MelodyNote far[] = {note(0, 10, 60.0), note(10, 20, 61.4)};
  EXPECT_EQ(*resolve_note_targets(far, low, {}), choices({60, kOutOfReach}));
}

TEST(ResolveNoteTargets, RefusesBadInputInOrder) {
  const TargetRules good = rules_for(kCMajor, 3.0);
  TargetRules bad_shift = good;
  bad_shift.max_shift_semitones = 128.0;
  const std::string shift = "invalid melody targets: maximum shift must be in 0..=127 semitones";
  const std::string pitch = "invalid pitch: melody pitch must be in MIDI range";
  const std::string span =
      "invalid melody targets: notes need a nonempty span and a valid pitch motion";
  const std::string region = "invalid melody targets: local rules need a nonempty span";
  const std::string order =
      "invalid melody targets: notes and local rules need ordered disjoint spans";
  struct Case {
    const char* what;
    TargetRules global;
    std::vector<MelodyNote> notes;
    std::vector<TargetRegion> regions;
    std::string text;  // empty: accepted
  };
  const Case cases[] = {
      {"global shift first", bad_shift, {note(5, 5, kNaN)}, {}, shift},
      {"pitch above 127", good, {note(0, 10, 127.5)}, {}, pitch},
      {"pitch before span", good, {note(5, 5, kNaN)}, {}, pitch},
      {"empty note", good, {note(5, 5, 60.0)}, {}, span},
      {"motion too large", good, {note(0, 10, 60.0, -127.5)}, {}, span},
      {"motion NaN", good, {note(0, 10, 60.0, kNaN)}, {}, span},
      {"motion at the bound", good, {note(0, 10, 60.0, 127.0)}, {}, ""},
      {"notes before regions", good, {note(5, 5, 60.0)}, {{0, 0, bad_shift}}, span},
      {"region shift", good, {note(0, 10, 60.0)}, {{0, 0, bad_shift}}, shift},
      {"empty region", good, {note(0, 10, 60.0)}, {{7, 7, good}}, region},
      {"spans before order", good, {note(10, 20, 60.0), note(0, 5, 60.0)}, {{7, 7, good}}, region},
      {"touching notes", good, {note(0, 10, 60.0), note(10, 20, 62.0)}, {}, ""},
      {"one sample overlap", good, {note(0, 10, 60.0), note(9, 20, 62.0)}, {}, order},
      {"touching regions", good, {note(0, 10, 60.0)}, {{0, 5, good}, {5, 9, good}}, ""},
      {"overlapping regions", good, {note(0, 10, 60.0)}, {{0, 5, good}, {4, 9, good}}, order},
  };
  for (const Case& c : cases) {
    const auto r = resolve_note_targets(c.notes, c.global, c.regions);
    if (c.text.empty()) {
      EXPECT_TRUE(r.has_value()) << c.what;
    } else {
      ASSERT_FALSE(r.has_value()) << c.what;
      EXPECT_EQ(error_text(r.error()), c.text) << c.what;
    }
  }
}

}  // namespace
}  // namespace harmony
