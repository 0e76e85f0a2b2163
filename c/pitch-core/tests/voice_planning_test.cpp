/*
 * Checks how a harmony voice is planned from a lead melody, from validating the request to the
 * finished plan. Lead builds a synthetic pitch track and derives the curve and notes from it;
 * plan() sends these with a VoiceSpec to plan_harmony_voices. The tests then read the plan at
 * three levels: the target chosen for each note or part of one, the pitch curve that sings those
 * targets, and the time map that shifts note starts. Some also call correction_edits to see the
 * edits that the targets turn into. Refusals are checked by their full text.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "pitch/voices/voice_plan.h"
#include "pitch_test/note_tracks.h"
#include "voices/planning/planning.h"

namespace {

using pitch::HarmonyRenderError;
using pitch::NoteId;
using pitch::VoiceMode;
using pitch::VoiceSpec;
using pitch_test::TrackBuilder;

// The track, the notes and the frame positions all use this rate; planning refuses notes whose
// rate differs from the curve's.
constexpr std::uint32_t kRate = 48000;
constexpr std::uint64_t kHop = 768;  // source frames per 16 ms frame at 48 kHz
constexpr double kA4 = 440.0;

// Two held notes, A3 (220 Hz) and E4 (330 Hz), with silence around them; or, with
// `from_zero`, a third note at the very start.
struct Lead {
  // The track must stay declared first. Members are initialised in declaration order, and both the
  // curve and the notes read it.
  pitch::PitchTrack track;
  pitch::SourcePitchCurve curve;
  pitch::NoteSequence notes;

  explicit Lead(bool from_zero = false, float first_hz = 220.0f)
      : track(build(from_zero, first_hz)),
        curve(*pitch::SourcePitchCurve::from_track(track)),
        notes{kRate, track.source_frames, {}, 1} {
    // Positions count hops of 768 frames. The held pitch starts at hop 5 either way, but with
    // from_zero its note starts only at hop 9, which gives a known gap to the note at frame 0. The
    // first note added appears as NoteId(1) in the refusal test.
    if (from_zero) add(0, 4, 262.0f);
    add(from_zero ? 9 : 5, 45, first_hz);
    add(50, 90, 330.0f);
  }

  static pitch::PitchTrack build(bool from_zero, float first_hz) {
    // Both branches fill five hops, so everything after them lies at the same position with or
    // without the extra note.
    TrackBuilder b(kRate);
    if (from_zero)
      b.hold(4, 262.0f).silence(1);
    else
      b.silence(5);
    b.hold(40, first_hz).silence(5).hold(40, 330.0f).silence(10);
    return b.build();
  }
  void add(std::uint64_t from, std::uint64_t to, float hz) {
    auto id = notes.insert_note(track, from * kHop, to * kHop, pitch::PitchHz::from_hz(hz));
    // The streamed error is evaluated only when the check fails, so it is not read from a
    // successful result.
    EXPECT_TRUE(id) << id.error();
  }
  const pitch::Note& note(std::size_t i) const { return notes.notes.at(i); }
};

// Takes the Fixed type itself so that a call can be as short as spec_of({3}); the other modes go
// through spec_with.
VoiceSpec spec_of(VoiceMode::Fixed mode) {
  return VoiceSpec{1, {}, VoiceMode{mode}, {}};
}
VoiceSpec spec_with(VoiceMode mode) {
  return VoiceSpec{1, {}, std::move(mode), {}};
}

std::expected<pitch::HarmonyVoicePlan, HarmonyRenderError> plan(const VoiceSpec& spec,
                                                                const Lead& lead) {
  return pitch::plan_harmony_voices(spec, lead.notes, lead.curve, kA4, pcm::CancelToken());
}

// The result keeps its fraction: 220 Hz is exactly 57, while 330 Hz is about 64.02, slightly above
// E4.
double midi_of(float hz) {
  return 69.0 + 12.0 * std::log2(hz / kA4);
}

// The plan curve's pitch at the middle of [start, end).
float pitch_in(const pitch::HarmonyVoicePlan& p, std::uint64_t start, std::uint64_t end) {
  // An unvoiced midpoint gives 0, which midi_of turns into minus infinity, so a comparison with a
  // real note fails. The middle also keeps clear of glides at the edges.
  return p.curve.pitch_at((start + end) / 2).value_or(0.0f);
}

harmony::Scale c_major() {
  return harmony::Scale{0, harmony::ScaleKind::Major, 0};
}

// Intervals are semitones above the root, so the default is C, E and G. Passing {} gives a chord
// without notes, not the default.
harmony::ChordRegion c_major_chord(pitch::SampleSpan span,
                                   std::vector<std::int8_t> intervals = {0, 4, 7}) {
  return harmony::ChordRegion{
      span, harmony::ChordSymbol{"C", std::move(intervals), 0, harmony::kNoPitchClass,
                                 harmony::SymbolQuality::Major}};
}

TEST(VoiceSpec, ValidatesTheMixTheRangesThenTheModeRule) {
  const std::string spans =
      "invalid harmony voice: chords and MIDI guide notes need ordered nonoverlapping spans";
  const std::string ranges =
      "invalid harmony voice: detune, pitch variation or formant shift outside supported range";
  auto settings = [](auto change) {
    pitch::VoiceSettings s;
    change(s);
    return s;
  };
  // NaN compares false with everything, so a check that only asks whether a value is below the
  // minimum or above the maximum would let it through.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* name;
    VoiceMode mode;
    pitch::VoiceSettings settings;
    // No text means that the spec is valid.
    std::optional<std::string> failure;
  };
  // The limits themselves are allowed: 24 semitones and 14 degrees pass, 25 and 15 do not. Zero is
  // valid for a fixed interval but not for a scale or chord displacement. Spans are half open, so
  // 0 .. 10 and 10 .. 20 may touch. An empty progression and an empty guide are valid; what they
  // lead to is decided in planning.
  const Case cases[] = {
      {"fixed 24", {VoiceMode::Fixed{24}}, {}, std::nullopt},
      {"fixed -24", {VoiceMode::Fixed{-24}}, {}, std::nullopt},
      {"fixed 0", {VoiceMode::Fixed{0}}, {}, std::nullopt},
      {"fixed 25",
       {VoiceMode::Fixed{25}},
       {},
       "invalid harmony voice: fixed harmony needs -24 to 24 semitones"},
      {"diatonic 14", {VoiceMode::Diatonic{c_major(), 14}}, {}, std::nullopt},
      {"diatonic -14", {VoiceMode::Diatonic{c_major(), -14}}, {}, std::nullopt},
      {"diatonic 0",
       {VoiceMode::Diatonic{c_major(), 0}},
       {},
       "invalid harmony voice: diatonic harmony needs a nonzero displacement within 14 scale "
       "degrees"},
      {"diatonic 15",
       {VoiceMode::Diatonic{c_major(), 15}},
       {},
       "invalid harmony voice: diatonic harmony needs a nonzero displacement within 14 scale "
       "degrees"},
      {"chord 0",
       {VoiceMode::Chord{{}, 0}},
       {},
       "invalid harmony voice: chord harmony needs a nonzero register interval within 24 "
       "semitones"},
      {"empty progression", {VoiceMode::Chord{{}, 4}}, {}, std::nullopt},
      {"touching regions",
       {VoiceMode::Chord{{c_major_chord({0, 10}), c_major_chord({10, 20})}, 4}},
       {},
       std::nullopt},
      {"overlapping regions",
       {VoiceMode::Chord{{c_major_chord({0, 10}), c_major_chord({9, 20})}, 4}},
       {},
       spans},
      {"empty region", {VoiceMode::Chord{{c_major_chord({5, 5})}, 4}}, {}, spans},
      {"chord without notes",
       {VoiceMode::Chord{{c_major_chord({0, 10}, {})}, 4}},
       {},
       "invalid harmony voice: a chord must have at least one note"},
      {"disorder wins over an empty chord",
       {VoiceMode::Chord{{c_major_chord({0, 10}, {}), c_major_chord({5, 20})}, 4}},
       {},
       spans},
      {"unordered guide notes", {VoiceMode::Midi{{{{10, 20}, 60}, {{0, 5}, 62}}}}, {}, spans},
      {"empty guide", {VoiceMode::Midi{}}, {}, std::nullopt},
      {"fine cents 100",
       {VoiceMode::DoubleTrack{}},
       settings([](auto& s) { s.fine_cents = 100.0f; }),
       std::nullopt},
      {"negative jitter",
       {VoiceMode::DoubleTrack{}},
       settings([](auto& s) { s.pitch_jitter_cents = -1.0f; }),
       ranges},
      {"formant 12.5",
       {VoiceMode::DoubleTrack{}},
       settings([](auto& s) { s.formant_semitones = 12.5f; }),
       ranges},
      {"NaN detune",
       {VoiceMode::DoubleTrack{}},
       settings([nan](auto& s) { s.fine_cents = nan; }),
       ranges},
      {"mix before ranges and mode",
       {VoiceMode::Fixed{25}},
       settings([](auto& s) {
         // Gain, detune and the fixed interval of 25 are all out of range at once, so the message
         // shows which check comes first.
         s.mix.gain = 16.5f;
         s.fine_cents = 500.0f;
       }),
       "stem fader must be in 0..=16 and pan in -1..=1"},
  };
  for (const Case& c : cases) {
    VoiceSpec spec{7, {}, c.mode, c.settings};
    auto valid = spec.validate();
    if (c.failure) {
      ASSERT_FALSE(valid) << c.name;
      EXPECT_EQ(pitch::error_text(valid.error()), *c.failure) << c.name;
    } else {
      EXPECT_TRUE(valid) << c.name << ": " << pitch::error_text(valid.error());
    }
  }
}

// The comparisons are exact, not approximate: with no interval, detune or variation the pitch must
// not pass through a conversion that alters its last bits.
TEST(HarmonyPlanning, FixedUnisonWithoutVariationLeavesTheLeadAsItIs) {
  const Lead lead;
  auto p = plan(spec_of({0}), lead);
  ASSERT_TRUE(p) << pitch::error_text(p.error());
  ASSERT_EQ(p->targets.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(p->targets[i].note, lead.note(i).id);
    EXPECT_EQ(p->targets[i].start, lead.note(i).range.start);
    EXPECT_EQ(p->targets[i].end, lead.note(i).range.end);
    EXPECT_EQ(p->targets[i].pitch, lead.note(i).center);
  }
  EXPECT_EQ(p->curve, lead.curve);  // no edit moved a point
  EXPECT_EQ(p->time_map, resample::TimeMap::identity(lead.notes.source_frames));
  // Guide spans belong to MIDI voices; the other modes leave them unset, which differs from an
  // empty list.
  EXPECT_FALSE(p->guide_spans);
  EXPECT_EQ(p->voice, 1u);
}

TEST(HarmonyPlanning, ModesChooseTheirTargets) {
  const Lead lead;  // A3 and E4
  const pitch::Note& a = lead.note(0);
  const pitch::Note& e = lead.note(1);
  struct Case {
    const char* name;
    VoiceMode mode;
    double first_midi, second_midi;  // the targets of the two notes
  };
  // A fixed interval keeps the lead's fraction, so 64.02 becomes 71.02. The scale modes land on
  // whole notes: from A, two degrees up pass B to reach C, 57 to 60, and from E they pass F to
  // reach G, 64.02 to 67.
  const Case cases[] = {
      {"a fifth up", {VoiceMode::Fixed{7}}, midi_of(220.0f) + 7, midi_of(330.0f) + 7},
      {"two degrees up in C major", {VoiceMode::Diatonic{c_major(), 2}}, 60, 67},
      {"a degree down in C major", {VoiceMode::Diatonic{c_major(), -1}}, 55, 62},
      {"unison", {VoiceMode::DoubleTrack{}}, midi_of(220.0f), midi_of(330.0f)},
      // Mirrored around C4: 63 and 55.97 are not in C major; the nearer neighbour
      // wins, the lower of two as near.
      {"mirror around C4", {VoiceMode::Contrary{c_major(), 60}}, 62, 55},
  };
  // Each mode is checked twice: the chosen target closely, and the pitch of the finished curve
  // with a tolerance of 0.02 semitones, since the curve is the result of an edit.
  for (const Case& c : cases) {
    auto p = plan(spec_with(c.mode), lead);
    ASSERT_TRUE(p) << c.name << ": " << pitch::error_text(p.error());
    ASSERT_EQ(p->targets.size(), 2u) << c.name;
    EXPECT_NEAR(midi_of(p->targets[0].pitch.hz()), c.first_midi, 1e-3) << c.name;
    EXPECT_NEAR(midi_of(p->targets[1].pitch.hz()), c.second_midi, 1e-3) << c.name;
    // The voice's curve sings the targets (a tune edit moves the whole note).
    EXPECT_NEAR(midi_of(pitch_in(*p, a.range.start, a.range.end)), c.first_midi, 0.02) << c.name;
    EXPECT_NEAR(midi_of(pitch_in(*p, e.range.start, e.range.end)), c.second_midi, 0.02) << c.name;
    // The lookup for a single note must agree exactly with the full plan. A mode that the lookup
    // cannot answer skips the comparison.
    if (auto target = pitch::harmony_target_for_note(a, c.mode, kA4); target) {
      EXPECT_EQ(*target, p->targets[0].pitch) << c.name;  // before detune, with none set
    }
  }
}

TEST(HarmonyPlanning, WholeNoteTargetsBecomeTuneEditsUnderTheFixedIntervalAndDetune) {
  const Lead lead;
  VoiceSpec spec = spec_with({VoiceMode::Diatonic{c_major(), 2}});
  spec.settings.fine_cents = 10.0f;
  auto p = plan(spec, lead);
  ASSERT_TRUE(p);
  // Rebuilds the edits from the plan's targets to show the step between targets and curve.
  auto edits = pitch::voices::correction_edits(p->targets, lead.notes, spec);
  ASSERT_TRUE(edits);
  EXPECT_EQ(edits->global.fine_cents, 10.0f);
  // 4800 cents are four octaves, well beyond the largest fixed interval of 2400 cents, so this
  // limit does not cut such a shift.
  EXPECT_EQ(edits->global.limit_cents, 4800.0f);
  ASSERT_EQ(edits->notes.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    const pitch::NoteEdit& edit = edits->notes[i];
    // One target over a whole note becomes a tune edit without drawn points, which moves the note
    // as a unit and keeps its inner movement.
    ASSERT_TRUE(edit.target && edit.target->kind == pitch::NoteTarget::Kind::Tune);
    EXPECT_TRUE(edit.curve.empty());
    // The detune is the global setting's, so the tune target leaves it out.
    EXPECT_NEAR(1200 * std::log2(p->targets[i].pitch.hz() / edit.target->pitch->hz()), 10.0, 1e-3);
  }
  // The detune arrives once: 60 plus 10 cents is 60.1. Left in the tune target as well, it would
  // be added twice and give 60.2.
  EXPECT_NEAR(midi_of(pitch_in(*p, lead.note(0).range.start, lead.note(0).range.end)), 60.1, 0.02);
}

TEST(HarmonyPlanning, ChordVoicesStayAboveTheLeadAndFollowTheProgression) {
  const Lead lead;
  const std::uint64_t end = lead.notes.source_frames;
  // C major over the first note and half the second, then only a root of G.
  const std::uint64_t split = lead.note(1).range.start + lead.note(1).range.length() / 2;
  VoiceMode mode{VoiceMode::Chord{
      {c_major_chord({0, split}),
       harmony::ChordRegion{
           {split, end},
           harmony::ChordSymbol{
               "G", {0}, 7, harmony::kNoPitchClass, harmony::SymbolQuality::Major}}},
      4}};
  auto p = plan(spec_with(mode), lead);
  ASSERT_TRUE(p) << pitch::error_text(p.error());
  ASSERT_EQ(p->targets.size(), 3u);  // the second note is cut at the region border
  EXPECT_EQ(p->targets[1].end, split);
  EXPECT_EQ(p->targets[2].start, split);
  for (const pitch::VoiceTarget& t : p->targets) {
    const pitch::Note& note = t.note == lead.note(0).id ? lead.note(0) : lead.note(1);
    // Both sides are rounded to whole notes first, so a voice on the lead's own note does not pass
    // merely by being a few cents sharper.
    EXPECT_GT(std::round(midi_of(t.pitch.hz())), std::round(midi_of(note.center.hz())));
  }
  // The register interval of 4 sets the wish, 57 + 4 = 61, and the nearest chord note above the
  // lead wins: 60 is one away, 64 is three. For E4 the wish is 68, where 67 beats 72.
  EXPECT_NEAR(midi_of(p->targets[0].pitch.hz()), 60, 1e-3);  // C above A3 (desired 61)
  EXPECT_NEAR(midi_of(p->targets[1].pitch.hz()), 67, 1e-3);  // G above E4 (desired 68)
  EXPECT_NEAR(midi_of(p->targets[2].pitch.hz()), 67, 1e-3);  // the root alone still serves
  // Two targets on one note: a drawn curve, so each part sings its own pitch.
  EXPECT_NEAR(midi_of(pitch_in(*p, p->targets[1].start, p->targets[1].end)), 67, 0.02);
}

TEST(HarmonyPlanning, MidiGuidesGiveTargetsOnlyWhereTheyCoverNotes) {
  const Lead lead;
  const pitch::Note& a = lead.note(0);
  const pitch::Note& e = lead.note(1);
  const std::uint64_t third = a.range.length() / 3;
  // The middle third leaves part of the note uncovered on both sides, so the target cannot be
  // treated as one for the whole note.
  const pitch::SampleSpan middle{a.range.start + third, a.range.start + 2 * third};
  const std::uint64_t m = e.range.start + e.range.length() / 2;
  // The last two guides meet inside the second note and reach 1000 frames beyond its ends, which
  // tests both the split and the clipping.
  VoiceMode mode{VoiceMode::Midi{
      {{middle, 64}, {{e.range.start - 1000, m}, 71}, {{m, e.range.end + 1000}, 72}}}};
  auto p = plan(spec_with(mode), lead);
  ASSERT_TRUE(p) << pitch::error_text(p.error());
  ASSERT_EQ(p->targets.size(), 3u);
  EXPECT_EQ(p->targets[0].start, middle.start);
  EXPECT_EQ(p->targets[0].end, middle.end);
  EXPECT_EQ(p->targets[1].start, e.range.start);  // clipped to the note
  EXPECT_EQ(p->targets[2].end, e.range.end);
  EXPECT_NEAR(midi_of(pitch_in(*p, middle.start, middle.end)), 64, 0.02);
  EXPECT_NEAR(midi_of(pitch_in(*p, e.range.start, m)), 71, 0.02);
  EXPECT_NEAR(midi_of(pitch_in(*p, m, e.range.end)), 72, 0.02);
  // A target over part of a note is drawn, not tuned: an offset curve over its span.
  auto edits = pitch::voices::correction_edits(p->targets, lead.notes, spec_with(mode));
  ASSERT_TRUE(edits);
  ASSERT_EQ(edits->notes.size(), 2u);
  const pitch::NoteEdit& drawn = edits->notes[0];
  EXPECT_EQ(drawn.id, a.id);
  // An edit holds either a tune target or drawn points in these cases; here the target must be
  // absent.
  EXPECT_FALSE(drawn.target);
  // Drawn points are offsets in cents from the note's centre, not pitches: from 220 Hz, which is
  // 57, up to 64 is 700 cents.
  const float cents = static_cast<float>(1200.0 * std::log2(p->targets[0].pitch.hz() / 220.0));
  // The span's end is exclusive, so the last point sits on the frame before it. That also keeps
  // two neighbouring targets from placing points on the same frame.
  EXPECT_EQ(drawn.curve,
            (std::vector<pitch::DrawnPoint>{{middle.start, cents}, {middle.end - 1, cents}}));
  // Two targets with two points each.
  EXPECT_EQ(edits->notes[1].curve.size(), 4u);
  ASSERT_TRUE(p->guide_spans);
  const std::vector<pitch::FrameSpan> expected = {{middle.start, middle.end},
                                                  {e.range.start, e.range.end}};
  // The spans are the guides clipped to the notes, without the 1000 frames of overhang.
  EXPECT_EQ(*p->guide_spans, expected);  // the two touching guides merged
}

TEST(HarmonyPlanning, VariationRepeatsForOneSeedAndChangesWithSeedOrVoice) {
  const Lead lead(true);  // with a note at frame 0
  VoiceSpec spec = spec_of({3});
  spec.settings.pitch_jitter_cents = 50.0f;
  spec.settings.timing_jitter_frames = 4000;
  spec.settings.seed = 99;
  auto first = plan(spec, lead);
  // Planned again from scratch: variation has to come from the seed, voice and note, since a state
  // kept between calls would make the second plan differ.
  auto again = plan(spec, lead);
  ASSERT_TRUE(first && again);
  EXPECT_EQ(first->targets, again->targets);
  EXPECT_EQ(first->time_map, again->time_map);
  EXPECT_EQ(first->curve, again->curve);

  VoiceSpec other_seed = spec;
  other_seed.settings.seed = 100;
  VoiceSpec other_voice = spec;
  other_voice.id = 2;
  // Each spec differs from the first in one value only, and that alone must change both the
  // pitches and the timing.
  for (const VoiceSpec& s : {other_seed, other_voice}) {
    auto other = plan(s, lead);
    ASSERT_TRUE(other);
    for (std::size_t i = 0; i < lead.notes.notes.size(); ++i)
      EXPECT_NE(other->targets[i].pitch, first->targets[i].pitch) << i;
    EXPECT_NE(other->time_map, first->time_map);
  }

  // Every target stays within the jitter of the fixed interval.
  for (std::size_t i = 0; i < lead.notes.notes.size(); ++i) {
    // 300 cents are the fixed interval of three semitones; what remains is the variation, at most
    // the 50 cents asked for.
    const double cents =
        1200 * std::log2(first->targets[i].pitch.hz() / lead.note(i).center.hz()) - 300;
    EXPECT_LE(std::fabs(cents), 50.0) << i;
  }
  // The note at frame 0 gets no marker; the others move by at most a quarter of
  // their gaps.
  const auto markers = first->time_map.markers();
  // Three notes give four markers: the start of the source, the two notes that do not start there,
  // and the end.
  ASSERT_EQ(markers.size(), 4u);
  EXPECT_EQ(markers[0], (resample::WarpMarker{0, 0}));
  for (std::size_t i = 1; i < 3; ++i) {
    EXPECT_EQ(markers[i].source, lead.note(i).range.start);
    // The smaller of the distances to the previous note start and to the next one, or to the end
    // of the source for the last note. The first of these notes starts 9 hops after the one at 0,
    // so it may move by 6912 / 4 = 1728 frames; for the next, the setting of 4000 is the lower
    // bound. Moves this small keep the markers in order.
    const std::uint64_t gap =
        std::min(lead.note(i).range.start - lead.note(i - 1).range.start,
                 (i + 1 < 3 ? lead.note(i + 1).range.start : lead.notes.source_frames) -
                     lead.note(i).range.start);
    // The positions are unsigned and a marker may move earlier, so both are made signed before
    // subtracting.
    EXPECT_LE(std::llabs(static_cast<long long>(markers[i].render) -
                         static_cast<long long>(markers[i].source)),
              static_cast<long long>(std::min<std::uint64_t>(gap / 4, 4000)));
  }
  // Both ends are pinned, so the voice keeps the length of the source.
  EXPECT_EQ(markers[3], (resample::WarpMarker{lead.notes.source_frames, lead.notes.source_frames}));
}

TEST(HarmonyPlanning, VariationValuesAreTriangularBetweenMinusOneAndOne) {
  std::size_t inner = 0, negative = 0;
  const std::size_t n = 20000;
  for (std::uint64_t k = 1; k <= n; ++k) {
    // Only the note id varies here; ids start at 1. The label picks which quantity the value is
    // for.
    const double r = pitch::variation_value(3, 17, NoteId{k}, "PITCH");
    ASSERT_GT(r, -1.0);
    ASSERT_LT(r, 1.0);
    // For a triangular spread the share within half the reach is 1 - 0.5 * 0.5 = 0.75; an even
    // spread would give 0.5, far outside the tolerance.
    inner += std::fabs(r) < 0.5;
    negative += r < 0.0;
  }
  // A triangular value lies within half its reach three times in four.
  EXPECT_NEAR(static_cast<double>(inner) / n, 0.75, 0.02);
  EXPECT_NEAR(static_cast<double>(negative) / n, 0.5, 0.02);
  // The same inputs under another label give another value, so a note's pitch and timing shifts
  // are not tied together.
  EXPECT_NE(pitch::variation_value(3, 17, NoteId{1}, "PITCH"),
            pitch::variation_value(3, 17, NoteId{1}, "TIMING"));
}

TEST(HarmonyPlanning, RefusesWhatCannotBePlanned) {
  const Lead lead;
  pitch::NoteSequence other_rate = lead.notes;
  // Only the rate is changed, so the notes still match the curve in length.
  other_rate.rate = 44100;
  auto mismatched =
      pitch::plan_harmony_voices(spec_of({0}), other_rate, lead.curve, kA4, pcm::CancelToken());
  ASSERT_FALSE(mismatched);
  EXPECT_EQ(
      pitch::error_text(mismatched.error()),
      "invalid harmony voice: the lead notes and pitch contour must describe the same source");

  pcm::CancelToken cancelled;
  cancelled.cancel();
  auto stopped = pitch::plan_harmony_voices(spec_of({0}), lead.notes, lead.curve, kA4, cancelled);
  ASSERT_FALSE(stopped);
  EXPECT_EQ(pitch::error_text(stopped.error()), "harmony cancelled");

  auto invalid = plan(spec_of({25}), lead);
  ASSERT_FALSE(invalid);
  EXPECT_EQ(pitch::debug_text(invalid.error()),
            "Invalid(\"fixed harmony needs -24 to 24 semitones\")");

  // A chord voice above a lead note at the top of the MIDI range has nowhere to go.
  const Lead high(false, 12500.0f);
  auto nowhere = plan(spec_with({VoiceMode::Chord{{}, 4}}), high);
  ASSERT_FALSE(nowhere);
  EXPECT_EQ(pitch::error_text(nowhere.error()),
            "harmony note NoteId(1) has no eligible target in range");
  EXPECT_EQ(pitch::debug_text(nowhere.error()), "Target(NoteId(1))");

  // A single note carries no guide to look up, so the MIDI mode is refused here although its empty
  // guide is a valid setting.
  auto guided = pitch::harmony_target_for_note(lead.note(0), VoiceMode{VoiceMode::Midi{}}, kA4);
  ASSERT_FALSE(guided);
  EXPECT_EQ(pitch::error_text(guided.error()),
            "invalid harmony voice: this harmony mode requires a complete guide");
}

TEST(HarmonyPlanning, RetainedBytesCountTheAllocatedParts) {
  const Lead lead;
  // The guide ends at frame 1000, before the first note at hop 5, frame 3840. The plan still
  // succeeds, and guide_spans has to be set for the lines below.
  auto p = plan(spec_with({VoiceMode::Midi{{{{0, 1000}, 60}}}}), lead);
  ASSERT_TRUE(p);
  // The count is expected to follow allocated capacity, so spare room is dropped here to let
  // size() stand for it below. The curve's points are reachable only for reading, so their
  // capacity is used directly.
  p->targets.shrink_to_fit();
  p->guide_spans->shrink_to_fit();
  const std::uint64_t expected = 168 + 32 * p->targets.size() + 16 * p->curve.points().capacity() +
                                 16 * p->time_map.size() + 16 * p->guide_spans->size();
  EXPECT_EQ(p->retained_bytes(), expected);
}

}  // namespace
