/*
 * Checks the rules that bring a score into a valid state and those that only measure or judge it.
 * Most tests build notes with the helper below, apply one function and compare exact results,
 * often from a table whose cases each show one rule. Normalization and the clean check belong
 * together: what normalize_score leaves must pass is_clean_score. The BendCurve tests cover how
 * pitch curves follow a note when it is moved, cut or normalized, and how they give way where two
 * pitches sound at once.
 */
#include "brisquel/domain/score_rules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace brisquel {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Notes get id 0 unless told otherwise, so several of them in one score have duplicate ids.
// normalize_score has to repair that; tests of the clean check pass ids explicitly.
MidiNote note(std::uint8_t pitch, double start, double end, std::uint8_t velocity = 100,
              std::vector<PitchPoint> bend = {}, std::uint64_t id = 0) {
  MidiNote n;
  n.bend = std::move(bend);
  n.id = id;
  n.startS = start;
  n.endS = end;
  n.midiPitch = pitch;
  n.velocity = velocity;
  return n;
}

TEST(ScoreRules, EffectiveTempoAndLoopRegion) {
  struct Case {
    std::optional<double> tempo;
    double expected;
  };
  // The limits 20 and 300 are themselves valid. A tempo outside them, or NaN, gives the default of
  // 120 and is not clamped to the nearer limit.
  for (const Case& c : std::vector<Case>{{std::nullopt, 120.0},
                                         {19.9, 120.0},
                                         {20.0, 20.0},
                                         {300.0, 300.0},
                                         {300.1, 120.0},
                                         {kNaN, 120.0}}) {
    SingleTrackScore s;
    s.tempoBpm = c.tempo;
    EXPECT_EQ(effective_tempo(s), c.expected);
  }
  // A loop of 50 ms is too short and one of 50.1 ms is enough. An infinite end is refused however
  // long the region would be.
  EXPECT_FALSE(loop_region_usable({1.0, 1.05}));
  EXPECT_TRUE(loop_region_usable({1.0, 1.0501}));
  EXPECT_FALSE(loop_region_usable({1.0, kInf}));
}

TEST(ScoreRules, NewScoreHasNoTempoAndAKnownOrZeroDuration) {
  // An unknown (NaN) or negative duration is stored as 0, so later code finds a finite number
  // there.
  const SingleTrackScore s = score_new({note(60, 0, 1)}, kNaN, "v", "fp");
  EXPECT_FALSE(s.tempoBpm.has_value());
  EXPECT_EQ(s.sourceDurationS, 0.0);
  EXPECT_EQ(score_new({}, -1.0, "", "").sourceDurationS, 0.0);
  EXPECT_EQ(score_new({}, 2.5, "", "").sourceDurationS, 2.5);
}

TEST(ScoreRules, NormalizationTable) {
  struct Case {
    const char* what;
    std::vector<MidiNote> in;
    std::vector<std::pair<double, double>> spans;  // start, end of what is left
    ScoreNormalizeStats stats;
  };
  // The stats count, in order, bad times, bad pitches, corrected velocities and resolved overlaps.
  // A note of the same pitch that starts inside another cuts it short if it ends later, and is
  // dropped if it ends within it. In the clamp case the moved start and the removed empty note
  // together add one count.
  const std::vector<Case> cases = {
      {"partial overlap ends the first at the second's start",
       {note(60, 0, 2), note(60, 1, 3)},
       {{0, 1}, {1, 3}},
       {0, 0, 0, 1}},
      {"a note inside a longer one is removed",
       {note(60, 0, 3), note(60, 1, 2)},
       {{0, 3}},
       {0, 0, 0, 1}},
      {"equal starts keep the longer note",
       {note(60, 0, 1), note(60, 0, 2)},
       {{0, 2}},
       {0, 0, 0, 1}},
      {"negative start is clamped, empty span removed",
       {note(60, -0.5, 1), note(62, 2, 2)},
       {{0, 1}},
       {1, 0, 0, 0}},
      {"non-finite times and pitches above 127 are removed",
       {note(60, kNaN, 1), note(60, 0, kInf), note(128, 0, 1), note(61, 0, 1)},
       {{0, 1}},
       {2, 1, 0, 0}},
      {"velocities fixed",
       {note(60, 0, 1, 0), note(62, 0, 1, 200)},
       {{0, 1}, {0, 1}},
       {0, 0, 2, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SingleTrackScore s;
    s.notes = c.in;
    EXPECT_EQ(normalize_score(s), c.stats);
    // Must stop on a wrong size, because the loop indexes spans by note position.
    ASSERT_EQ(s.notes.size(), c.spans.size());
    for (std::size_t i = 0; i < s.notes.size(); ++i) {
      EXPECT_EQ(s.notes[i].startS, c.spans[i].first);
      EXPECT_EQ(s.notes[i].endS, c.spans[i].second);
    }
    // Several cases start with two notes of id 0, so this passes only if the ids were renumbered
    // too.
    EXPECT_TRUE(is_clean_score(s.notes));
  }
}

TEST(ScoreRules, NormalizationOrdersAndRenumbers) {
  SingleTrackScore s;
  // Sorted by start and then by pitch: 67 starts at 0 s, 60 and 64 both at 1 s. The ids 77, 5 and
  // 9 are replaced by positions 0, 1 and 2, so an id kept from before the call no longer finds its
  // note.
  s.notes = {note(64, 1, 2, 0, {}, 77), note(60, 1, 2, 200, {}, 5), note(67, 0, 1, 90, {}, 9)};
  normalize_score(s);
  ASSERT_EQ(s.notes.size(), 3u);
  EXPECT_EQ(s.notes[0].midiPitch, 67);
  EXPECT_EQ(s.notes[1].midiPitch, 60);
  EXPECT_EQ(s.notes[2].midiPitch, 64);
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(s.notes[i].id, i);
  EXPECT_EQ(s.notes[1].velocity, 127);
  EXPECT_EQ(s.notes[2].velocity, 1);
}

TEST(ScoreRules, CleanCheckRefusesEachBrokenRule) {
  struct Case {
    const char* what;
    std::vector<MidiNote> notes;
  };
  // Each entry breaks one rule and is valid otherwise; the pairs have distinct ids except where
  // the duplicate is the point. A new rule needs an entry built the same way, or another rule may
  // hide it.
  const std::vector<Case> refused = {
      {"end beyond an hour", {note(60, 0, 3600.5)}},
      {"bend beyond two semitones", {note(60, 0, 1, 100, {{0.5, 2.5f}})}},
      {"duplicate id", {note(60, 0, 1, 100, {}, 1), note(62, 0, 1, 100, {}, 1)}},
      {"invalid id", {note(60, 0, 1, 100, {}, kInvalidNoteId)}},
      {"velocity 0", {note(60, 0, 1, 0)}},
      {"out of order", {note(60, 1, 2, 100, {}, 0), note(62, 0, 1, 100, {}, 1)}},
      {"same-pitch overlap", {note(60, 0, 2, 100, {}, 0), note(60, 1, 3, 100, {}, 1)}},
      {"bend point before start", {note(60, 1, 2, 100, {{0.5, 1.0f}})}},
      {"bend points out of order", {note(60, 0, 2, 100, {{1.5, 1.0f}, {1.0, 0.0f}})}},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(is_clean_score(c.notes));
  }
  // Sits on the limits: a bend of exactly two semitones, and two notes of one pitch that touch at
  // 1 s without overlapping.
  EXPECT_TRUE(is_clean_score(
      std::vector<MidiNote>{note(60, 0, 1, 100, {{0.5, 2.0f}}, 0), note(60, 1, 2, 100, {}, 1)}));
}

TEST(ScoreRules, BendValueAt) {
  const MidiNote n = note(60, 0.5, 3, 100, {{1, 0.0f}, {2, 1.0f}});
  // Values between two points are interpolated: halfway from 0 at 1 s to 1 at 2 s is 0.5. After
  // the last point its value holds.
  EXPECT_DOUBLE_EQ(bend_value_at(n, 1.5), 0.5);
  EXPECT_EQ(bend_value_at(n, 0.75), 0.0);  // first point lies after the start
  EXPECT_EQ(bend_value_at(n, 2.5), 1.0);
  // With a point exactly at the note's start, that value also applies to earlier times, here 0.7
  // at 0.9 s.
  const MidiNote at_start = note(60, 1, 3, 100, {{1, 0.7f}, {2, 1.0f}});
  EXPECT_FLOAT_EQ(static_cast<float>(bend_value_at(at_start, 0.9)), 0.7f);
  EXPECT_EQ(bend_value_at(note(60, 0, 1), 0.5), 0.0);
}

TEST(ScoreRules, PolyphonyMeasures) {
  const std::vector<MidiNote> notes = {note(60, 0, 2), note(64, 1, 3), note(72, 1.5, 2.5),
                                       note(50, 5, 6)};
  const PolyphonyStats st = polyphony_stats(notes, 2);
  // Sound covers 0 to 3 s and 5 to 6 s, 4 s in all. At least two notes sound from 1 s, when 64
  // enters, to 2.5 s, when 72 ends.
  EXPECT_DOUBLE_EQ(st.sounding_seconds, 4.0);
  EXPECT_DOUBLE_EQ(st.poly_seconds, 1.5);
  EXPECT_DOUBLE_EQ(st.poly_ratio, 1.5 / 4.0);
  // The span is taken among notes sounding together: 72 - 60 = 12 between 1.5 and 2 s. The 50 is
  // lower but sounds alone, so it doesn't count.
  EXPECT_EQ(st.max_span, 12);
  EXPECT_DOUBLE_EQ(longest_polyphonic_span(notes), 1.5);
  // Touching notes never sound together.
  EXPECT_EQ(longest_polyphonic_span(std::vector<MidiNote>{note(60, 0, 1), note(62, 1, 2)}), 0.0);
  // Without notes the ratio is 0, not the NaN that 0 / 0 would give.
  EXPECT_EQ(polyphony_stats({}, 2).poly_ratio, 0.0);
}

TEST(BendCurve, ShiftMovesAndClampsPoints) {
  MidiNote n = note(60, 1, 2, 100, {{1.9, 1.0f}});
  MidiNote later = n;
  // Bend times are absolute, so they move by the same amount as the start: 1.9 + 0.5 = 2.4.
  shift_note(later, 62, 1.5, 2.5);
  EXPECT_EQ(later.bend[0].timeS, 2.4);
  EXPECT_EQ(later.midiPitch, 62);
  MidiNote earlier = note(60, 1, 2, 100, {{1.95, 1.0f}});
  shift_note(earlier, 60, 0.5, 1.5);
  EXPECT_DOUBLE_EQ(earlier.bend[0].timeS, 1.45);
  MidiNote squeezed = note(60, 1, 2, 100, {{1.95, 1.0f}});
  // Here the note also gets shorter. The point would move to 1.45 s, past the new end, and is put
  // at 1.0 s instead of being dropped.
  shift_note(squeezed, 60, 0.5, 1.0);
  EXPECT_EQ(squeezed.bend[0].timeS, 1.0);
}

TEST(BendCurve, TrimKeepsTheValueAtACutEdge) {
  MidiNote n = note(60, 1, 2, 100, {{1.2, 1.0f}, {1.8, -1.0f}});
  // The curve falls from 1 at 1.2 s to -1 at 1.8 s and so passes 0 at 1.5 s. The point before the
  // cut goes, and a new one at the cut carries the interpolated value; otherwise the rest of the
  // note would lose its bend up to 1.8 s.
  trim_note(n, 1.5, 2);
  ASSERT_EQ(n.bend.size(), 2u);
  EXPECT_EQ(n.bend[0].timeS, 1.5);
  EXPECT_NEAR(n.bend[0].semitones, 0.0f, 1e-6f);
  EXPECT_EQ(n.bend[1], (PitchPoint{1.8, -1.0f}));
  MidiNote back = note(60, 1, 2, 100, {{1.2, 1.0f}, {1.8, -1.0f}});
  // The same at the other edge: the point at 1.8 s is replaced by one at the new end.
  trim_note(back, 1, 1.5);
  ASSERT_EQ(back.bend.size(), 2u);
  EXPECT_EQ(back.bend[1].timeS, 1.5);
  EXPECT_NEAR(back.bend[1].semitones, 0.0f, 1e-6f);
  EXPECT_EQ(back.endS, 1.5);
}

TEST(BendCurve, NormalizationTable) {
  struct Case {
    const char* what;
    std::vector<PitchPoint> in;
    std::vector<PitchPoint> out;
    BendRepairStats stats;
  };
  // The first stat counts points removed as non-finite or merged, the second clamped ones.
  // Dropping tiny values, repeats or a leading zero is not counted. A curve that doesn't finish at
  // zero gets a point with 0 at the note's end, which is why {1.0, 0.0f} turns up in several
  // results but not in the run case. Infinity is removed, not clamped.
  const std::vector<Case> cases = {
      {"small values vanish", {{0.2, 0.05f}, {0.3, 0.07f}}, {}, {0, 0, 0}},
      {"close points coalesce to the larger magnitude",
       {{0.5, 0.5f}, {0.50005, -1.5f}},
       {{0.5, -1.5f}, {1.0, 0.0f}},
       {1, 0, 0}},
      {"clamped to the range", {{0.5, 3.0f}}, {{0.5, 2.0f}, {1.0, 0.0f}}, {0, 1, 0}},
      {"runs of equal values keep their first point",
       {{0.1, 1.0f}, {0.2, 1.0f}, {0.3, 0.0f}},
       {{0.1, 1.0f}, {0.3, 0.0f}},
       {0, 0, 0}},
      {"non-finite points are removed",
       {{kNaN, 1.0f}, {0.4, std::numeric_limits<float>::infinity()}, {0.6, 1.0f}},
       {{0.6, 1.0f}, {1.0, 0.0f}},
       {2, 0, 0}},
      {"a leading zero is dropped", {{0.1, 0.0f}, {0.5, 1.0f}}, {{0.5, 1.0f}, {1.0, 0.0f}}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<MidiNote> notes = {note(60, 0, 1, 100, c.in)};
    EXPECT_EQ(normalize_bends(notes, 2.0f, false), c.stats);
    EXPECT_EQ(notes[0].bend, c.out);
  }
}

TEST(BendCurve, ChannelRuleHoldsBendsWhereTwoPitchesSound) {
  // A bent note [0, 2] overlapped by another pitch from 0.75 to 1.25 s.
  const std::vector<MidiNote> notes = {note(60, 0, 2, 100, {{0.5, 1.0f}, {1.5, 1.0f}}),
                                       note(67, 0.75, 1.25)};
  const std::vector<OverlapRange> ranges = channel_overlap_ranges(notes);
  ASSERT_EQ(ranges, (std::vector<OverlapRange>{{0.75, 1.25}}));
  const std::vector<PitchPoint> held = channel_bend_curve(notes[0], ranges);
  // The curve drops to 0 where the other pitch starts and takes its value back at 1.25 s. The
  // point at 1.5 s disappears, since it only repeats the value already set there.
  EXPECT_EQ(held, (std::vector<PitchPoint>{{0.5, 1.0f}, {0.75, 0.0f}, {1.25, 1.0f}}));

  std::vector<MidiNote> counted = notes;
  EXPECT_EQ(normalize_bends(counted, 2.0f, false).notes_centred, 1u);
  EXPECT_EQ(counted[0].bend.front(), (PitchPoint{0.5, 1.0f}));  // counted, not applied
  std::vector<MidiNote> applied = notes;
  // With true the held curve replaces the stored one, and the closing zero at the note's end is
  // added as usual.
  normalize_bends(applied, 2.0f, true);
  EXPECT_EQ(applied[0].bend,
            (std::vector<PitchPoint>{{0.5, 1.0f}, {0.75, 0.0f}, {1.25, 1.0f}, {2.0, 0.0f}}));

  // No bends at all, or notes that only touch: nothing to hold.
  EXPECT_TRUE(
      channel_overlap_ranges(std::vector<MidiNote>{note(60, 0, 2), note(62, 1, 3)}).empty());
  EXPECT_TRUE(channel_overlap_ranges(
                  std::vector<MidiNote>{note(60, 0, 1, 100, {{0.5, 1.0f}}), note(62, 1, 2)})
                  .empty());
}

TEST(BendCurve, PruneShortNotes) {
  std::vector<MidiNote> notes = {note(62, 1.0, 1.03), note(60, 1.0, 1.03, 100, {{1.01, 0.5f}}),
                                 note(64, 0.5, 9.0), note(65, 0.2, 0.2)};
  // The 30 ms note without a bend and the empty one are removed, while the equally short bent note
  // stays. The note reaching 9 s is cut at the 5 s limit, and the rest comes back ordered by
  // start.
  EXPECT_EQ(prune_notes(notes, 5.0, 0), 2u);
  ASSERT_EQ(notes.size(), 2u);
  EXPECT_EQ(notes[0].midiPitch, 64);
  EXPECT_EQ(notes[0].endS, 5.0);
  EXPECT_EQ(notes[1].midiPitch, 60);
  // With NaN as the limit, no end is cut and nothing is removed for lying beyond it.
  std::vector<MidiNote> loose = {note(62, 1.0, 1.03)};
  EXPECT_EQ(prune_notes(loose, kNaN, 2), 0u);  // profile 2 keeps 30 ms notes
}

}  // namespace
}  // namespace brisquel
