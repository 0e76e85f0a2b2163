/*
 * Checks the pitch trajectory builder against formulas on a synthetic clip whose pitch is known at
 * every sample. Helpers make the source curve, the matching note and the note edits; a test fills
 * in edits, runs the builder with or without automatic targets, and expect_moves compares the
 * shift of each output point, in cents, with the expected function. The clip, the note and the
 * formulas share the constants below and must change together. The later tests cover drawn
 * offsets, setting ranges, patches, the order in which bad edits are refused, and cancellation.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "pitch/correction/correction_edits.h"
#include "pitch/correction/correction_params.h"
#include "pitch/correction/trajectory.h"

namespace pitch {
namespace {

constexpr double kPi = std::numbers::pi;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// The clip: 2 s at 1000 Hz (one sample per millisecond), a source point every
// 10 ms, unvoiced in [1700, 1800). One note over [500, 1500) (t and u below are
// its time in seconds and its share, both (p - 500) / 1000) centred on 440 Hz,
// sung along its drift line of 40 cents plus a 30-cent wave at 3 Hz; 440 Hz flat
// elsewhere.
constexpr std::uint32_t kRate = 1000;
constexpr std::uint64_t kFrames = 2000;
// Half-open: sample 500 belongs to the note and 1500 does not. The comparisons with start and end
// below follow the same rule.
constexpr SampleSpan kNote{500, 1500};
constexpr float kCentre = 440.0f;
constexpr float kDrift = 40.0f;

// The pitch jumps at the note's edges: the drift line runs from -20 to +20 cents, so sample 500 is
// at -20 while sample 499 is at 0.
double sung_deviation(std::uint64_t p) {  // cents from the centre
  if (p < kNote.start || p >= kNote.end) return 0.0;
  // The 500.0 makes this a floating-point subtraction; in unsigned arithmetic a smaller p would
  // wrap around.
  const double t = (p - 500.0) / 1000.0;
  return kDrift * (t - 0.5) + 30.0 * std::sin(2.0 * kPi * 3.0 * t);
}

SourcePitchCurve source_curve() {
  std::vector<PitchPoint> points;
  // The last point is at 1990, so samples 1991 to 1999 take its held pitch.
  for (std::uint64_t p = 0; p < kFrames; p += 10) {
    std::optional<PitchHz> hz;
    if (p < 1700 || p >= 1800) {
      // Cents become a frequency ratio through 2^(cents / 1200), so +20 cents gives about 445.1
      // Hz. Rounding to float here is one source of the tolerance in expect_moves.
      hz = PitchHz::from_hz(static_cast<float>(kCentre * std::exp2(sung_deviation(p) / 1200.0)));
    }
    points.push_back({p, hz});
  }
  // Positions rise in steps of 10 and stay below kFrames, so create accepts them and the result
  // can be dereferenced.
  return *SourcePitchCurve::create(std::move(points), kRate, kFrames);
}

// The range is a parameter so that the humanize test can shorten the note. The last value of the
// sequence, 2, is one above the note's id.
NoteSequence one_note(SampleSpan range = kNote) {
  Note n{NoteId{1}, range, *PitchHz::from_hz(kCentre), 0.9f, {}, {}};
  // Must equal the line sung in the source: the drift and modulation cases expect the line and the
  // wave to be told apart, which fails if the stored drift does not match the curve.
  n.expression.drift_cents = kDrift;
  return NoteSequence{kRate, kFrames, {n}, 2};
}

// About 466.16 Hz, 100 cents above the centre. Tune cases use it so that the full pull is a round
// number.
PitchHz semitone_above_centre() {
  return *PitchHz::from_hz(static_cast<float>(kCentre * std::exp2(1.0 / 12.0)));
}

// Without a target, the edit leaves the note's target to the automatic one, if there is one.
NoteEdit edit_of_note(std::optional<NoteTarget> target = std::nullopt) {
  NoteEdit e;
  e.id = NoteId{1};
  e.target = target;
  return e;
}

// Cents each voiced output point moved from the source there.
void expect_moves(const SourcePitchCurve& source, const SourcePitchCurve& out,
                  const std::function<double(std::uint64_t)>& expected, const std::string& what) {
  // ASSERT macros need a function returning void, and they leave just this helper: after a failure
  // the caller's loop goes on to its next case.
  ASSERT_EQ(out.rate(), source.rate()) << what;
  ASSERT_EQ(out.frames(), source.frames()) << what;
  for (const PitchPoint& point : out.points()) {
    // Output points may lie where the source has no point, such as a selection edge, so the source
    // is asked for its interpolated pitch at that position.
    const std::optional<float> before = source.pitch_at(point.position);
    // No correction may change voicing: a point is voiced exactly when the source is voiced there.
    // This also guards the dereference of point.pitch below.
    ASSERT_EQ(point.pitch.has_value(), before.has_value()) << what << " at " << point.position;
    if (!before) continue;
    const double moved = 1200.0 * std::log2(static_cast<double>(point.pitch->hz()) / *before);
    // Neighbouring floats near 440 Hz are about 0.00012 cents apart, so 0.002 cents leaves room
    // for a few roundings while still catching a wrong formula.
    ASSERT_NEAR(moved, expected(point.position), 2e-3) << what << " at " << point.position;
  }
}

// Looks for an actual point. pitch_at could not answer this, since it also gives a pitch between
// points.
bool has_position(const SourcePitchCurve& curve, std::uint64_t p) {
  return std::any_of(curve.points().begin(), curve.points().end(),
                     [p](const PitchPoint& point) { return point.position == p; });
}

double inside(std::uint64_t p, double cents) {
  return p >= kNote.start && p < kNote.end ? cents : 0.0;
}
// Negative before the note and above 1 after it, so callers wrap the result in inside() or clamp
// it.
double share(std::uint64_t p) {
  return (static_cast<double>(p) - 500.0) / 1000.0;
}
// Runs from 0 at k = 0 through 0.5 at k = 0.5 to 1 at k = 1, level at both ends. It does not
// clamp, so k must already be between 0 and 1.
double smoothstep(double k) {
  return k * k * (3.0 - 2.0 * k);
}

TEST(CorrectionCurve, DefaultsReturnTheInput) {
  const SourcePitchCurve source = source_curve();
  // With default settings and no edits the result must equal the source exactly, points included,
  // not just within a tolerance.
  const auto out =
      build_trajectory_without_targets(source, one_note(), CorrectionEdits{}, pcm::CancelToken{});
  ASSERT_TRUE(out.has_value()) << out.error();
  EXPECT_EQ(*out, source);
  // Edits that change nothing also give back the input, without their extra positions.
  CorrectionEdits idle;
  // The selection overlaps the source but sets the shift to its default, so it has no effect. Had
  // its edges been added, points such as 249, off the 10 ms grid, would break the equality.
  idle.selections.push_back({{100, 250}, ParameterPatch{.shift_semitones = 0.0f}});
  NoteEdit drawn = edit_of_note();
  // 605 is also off the grid, so an added point for this flat drawing would show up.
  drawn.curve = {{600, 0.0f}, {605, 0.0f}};
  idle.notes.push_back(drawn);
  EXPECT_EQ(*build_trajectory_without_targets(source, one_note(), idle, pcm::CancelToken{}),
            source);
}

TEST(CorrectionCurve, SettingsShapeTheNote) {
  const SourcePitchCurve source = source_curve();
  // The pull g is the distance from the note's centre to the target, not from the sung pitch at a
  // sample. That is why the plain tune case expects the same 100 cents across the whole note.
  const NoteTarget up = NoteTarget::tune(semitone_above_centre());  // g = 100 cents
  struct Case {
    const char* what;
    CorrectionParams global;
    std::optional<NoteTarget> target;
    std::function<double(std::uint64_t)> expected;
  };
  // Starts from the defaults and changes just the fields a case names, so each expected function
  // isolates those settings.
  const auto with = [](auto set) {
    CorrectionParams p;
    set(p);
    return p;
  };
  // Global shift, fine and offset apply across the clip, so their functions are constant; targets
  // and note shaping act inside the note and go through inside(). The limit caps the total, so 100
  // becomes 50, and flex takes its 30 cents off the pull, leaving 70.
  const Case cases[] = {
      {"shift 1 everywhere", with([](auto& p) { p.shift_semitones = 1; }), std::nullopt,
       [](auto) { return 100.0; }},
      {"shift limited to 50", with([](auto& p) { p.shift_semitones = 1, p.limit_cents = 50; }),
       std::nullopt, [](auto) { return 50.0; }},
      {"fine and offset", with([](auto& p) { p.fine_cents = 10, p.offset_cents = -30; }),
       std::nullopt, [](auto) { return -20.0; }},
      {"tune, centre 1", with([](auto& p) { p.center = 1; }), up,
       [](auto p) { return inside(p, 100.0); }},
      {"tune with flex 30", with([](auto& p) { p.center = 1, p.flex_cents = 30; }), up,
       [](auto p) { return inside(p, 70.0); }},
      {"tune, centre 0.5", with([](auto& p) { p.center = 0.5; }), up,
       [](auto p) { return inside(p, 50.0); }},
      // 100 (1 - e^(-t / 0.1)): 63.2 cents at 100 ms.
      {"retune 100 ms", with([](auto& p) { p.center = 1, p.retune_ms = 100; }), up,
       [](auto p) { return inside(p, 100.0 * (1.0 - std::exp(-share(p) / 0.1))); }},
      // Smoothstep of min(t, 1 - t) / 20 ms: 0 at the first sample, full from 20 ms.
      {"transition 20 ms", with([](auto& p) { p.center = 1, p.transition_ms = 20; }), up,
       [](auto p) {
         const double t = share(p);
         // At sample 510, t is 0.01 s, half of the 20 ms, so the pull is 50 cents; sample 1490
         // gives the same on the way out. The clamp keeps positions outside the note, where t is
         // negative or above 1, from reaching smoothstep.
         return inside(p, 100.0 * smoothstep(std::clamp(std::min(t, 1.0 - t) / 0.02, 0.0, 1.0)));
       }},
      // A 1 s note: w_len = clamp((1 - 0.15) / 0.65, 0, 1) = 1, the pull is 100 (1 - u).
      {"humanize 1", with([](auto& p) { p.center = 1, p.humanize = 1; }), up,
       [](auto p) { return inside(p, 100.0 * (1.0 - share(p))); }},
      {"keep target: centre does nothing", with([](auto& p) { p.center = 1; }), NoteTarget::keep(),
       [](auto) { return 0.0; }},
      // scale 0: shaped counts nothing, c = -dev: every point lands on 440 Hz.
      {"scale 0 flattens", with([](auto& p) { p.scale = 0; }), std::nullopt,
       [](auto p) { return -sung_deviation(p); }},
      {"drift 1 removes the line", with([](auto& p) { p.drift = 1; }), std::nullopt,
       [](auto p) { return inside(p, -kDrift * (share(p) - 0.5)); }},
      {"modulation 0 keeps only the line", with([](auto& p) { p.modulation = 0; }), std::nullopt,
       [](auto p) { return inside(p, -30.0 * std::sin(2.0 * kPi * 3.0 * share(p))); }},
      {"modulation 2 doubles the wave", with([](auto& p) { p.modulation = 2; }), std::nullopt,
       [](auto p) { return inside(p, 30.0 * std::sin(2.0 * kPi * 3.0 * share(p))); }},
      {"tilt 100", with([](auto& p) { p.tilt_cents = 100; }), std::nullopt,
       [](auto p) { return inside(p, 100.0 * (share(p) - 0.5)); }},
      // The note has no vibrato of its own: the added one is depth sin(2 pi 5 t).
      {"added vibrato", with([](auto& p) { p.vibrato_depth_cents = 50, p.vibrato_rate_hz = 5; }),
       std::nullopt, [](auto p) { return inside(p, 50.0 * std::sin(2.0 * kPi * 5.0 * share(p))); }},
      // Onset 100 ms: ramp clamp((t - 0.1) / 0.04, 0, 1), phase from the onset; the
      // rate 0 means the note's own, and without one the added vibrato runs at 5.5 Hz.
      {"vibrato onset", with([](auto& p) { p.vibrato_depth_cents = 50, p.vibrato_onset_ms = 100; }),
       std::nullopt,
       [](auto p) {
         const double t = share(p);
         // Traced at sample 620: t - 0.1 is 0.02, so the ramp is 0.5 and the sine of 2 pi x 5.5 x
         // 0.02 is about 0.637, which gives some 15.9 cents. Measuring the phase from the onset
         // makes the wave start at zero.
         return inside(p, std::clamp((t - 0.1) / 0.04, 0.0, 1.0) * 50.0 *
                              std::sin(2.0 * kPi * 5.5 * (t - 0.1)));
       }},
      {"bypass keeps the source under a shift", with([](auto& p) { p.shift_semitones = 1; }),
       NoteTarget::bypass(), [](auto p) { return p >= 500 && p < 1500 ? 0.0 : 100.0; }},
  };
  for (const Case& c : cases) {
    CorrectionEdits edits;
    edits.global = c.global;
    // With no target the edit list stays empty, so those cases exercise the global settings alone.
    if (c.target) edits.notes.push_back(edit_of_note(c.target));
    const auto out =
        build_trajectory_without_targets(source, one_note(), edits, pcm::CancelToken{});
    ASSERT_TRUE(out.has_value()) << c.what << ": " << out.error();
    expect_moves(source, *out, c.expected, c.what);
  }
}

TEST(CorrectionCurve, HumanizeFadesOnlyLongNotes) {
  // w_len = clamp((L - 0.15) / 0.65, 0, 1) and the pull is 100 (1 - u w_len).
  const SourcePitchCurve source = source_curve();
  struct Case {
    std::uint64_t end;  // the note starts at 500
    double w_len;
  };
  // The note lengths are 0.15, 0.325, 0.8 and 1 s. The first and third sit exactly on the ends of
  // the clamp; the second falls between them with a w_len of about 0.269.
  const Case cases[] = {{650, 0.0}, {825, (0.325 - 0.15) / 0.65}, {1300, 1.0}, {1500, 1.0}};
  for (const Case& c : cases) {
    CorrectionEdits edits;
    edits.global.center = 1;
    edits.global.humanize = 1;
    edits.notes.push_back(edit_of_note(NoteTarget::tune(semitone_above_centre())));
    const auto out =
        build_trajectory_without_targets(source, one_note({500, c.end}), edits, pcm::CancelToken{});
    ASSERT_TRUE(out.has_value()) << c.end;
    // share() counts seconds from sample 500, so dividing it by the note's length gives the share
    // u for a note of a different length.
    const double length = (c.end - 500.0) / 1000.0;
    expect_moves(
        source, *out,
        [&](std::uint64_t p) {
          if (p < 500 || p >= c.end) return 0.0;
          // For the note ending at 1300, sample 900 is halfway, u = 0.5, and the pull has faded to
          // 50 cents. For the one ending at 650, w_len is 0 and the pull stays at 100 throughout.
          return 100.0 * (1.0 - share(p) / length * c.w_len);
        },
        "humanize to " + std::to_string(c.end));
  }
}

TEST(CorrectionCurve, ReshapesTheNotesOwnVibrato) {
  // A note sung as a pure 5 Hz, 30-cent vibrato around 440 Hz with no drift: the
  // fitted phase is a = 30, b = 0, so nat = 30 sin(2 pi 5 t) and dev = nat.
  std::vector<PitchPoint> points;
  for (std::uint64_t p = 0; p < kFrames; p += 10) {
    const double t = share(p);
    // The sine is 0 at sample 500 and at 1500, so unlike the main clip this one has no jump at the
    // note's edges.
    const double cents = (p >= 500 && p < 1500) ? 30.0 * std::sin(2.0 * kPi * 5.0 * t) : 0.0;
    points.push_back(
        {p, PitchHz::from_hz(static_cast<float>(kCentre * std::exp2(cents / 1200.0)))});
  }
  const SourcePitchCurve source = *SourcePitchCurve::create(points, kRate, kFrames);
  NoteSequence sequence = one_note();
  Note& note = sequence.notes[0];
  // one_note sets a 40-cent drift that this source does not have, so it is cleared to match.
  note.expression.drift_cents = 0;
  // Holds the same start, rate and depth as the wave in the points above. The expected functions
  // are only right while the two agree.
  note.expression.vibrato = Vibrato{500, 5.0f, 30.0f};
  // The note gets its own copy of the points inside its range, so that a phase can be fitted to
  // them; one_note leaves this list empty.
  for (const PitchPoint& p : points) {
    if (p.position >= 500 && p.position < 1500) note.source_curve.push_back(p);
  }
  const auto own = [](std::uint64_t p) { return 30.0 * std::sin(2.0 * kPi * 5.0 * share(p)); };
  struct Case {
    const char* what;
    // A rate of 0 keeps the note's own 5 Hz. Preserve scales the natural vibrato: 0 removes it, 1
    // keeps it and 2 doubles it.
    float preserve, rate;
    std::function<double(std::uint64_t)> expected;
  };
  // At sample 550 the natural wave peaks at +30 cents. Removing it moves the point by -30 and
  // doubling it by +30. At 10 Hz the new wave is back at 0 there, so that case also moves it by
  // -30.
  const Case cases[] = {
      // vib = preserve nat; c = vib + (dev - nat) - dev = (preserve - 1) nat.
      {"removed", 0.0f, 0.0f, [&](auto p) { return inside(p, -own(p)); }},
      {"doubled", 2.0f, 0.0f, [&](auto p) { return inside(p, own(p)); }},
      // At 10 Hz: vib = 30 sin(2 pi 10 t), c = vib - nat.
      {"twice as fast", 1.0f, 10.0f,
       [&](auto p) { return inside(p, 30.0 * std::sin(2.0 * kPi * 10.0 * share(p)) - own(p)); }},
  };
  for (const Case& c : cases) {
    CorrectionEdits edits;
    edits.global.vibrato_preserve = c.preserve;
    edits.global.vibrato_rate_hz = c.rate;
    const auto out = build_trajectory_without_targets(source, sequence, edits, pcm::CancelToken{});
    ASSERT_TRUE(out.has_value()) << c.what;
    expect_moves(source, *out, c.expected, c.what);
  }
}

TEST(CorrectionCurve, TransitionStartsAtTheSourcePitchExactly) {
  const SourcePitchCurve source = source_curve();
  CorrectionEdits edits;
  edits.global.center = 1;
  edits.global.transition_ms = 20;
  edits.notes.push_back(edit_of_note(NoteTarget::tune(semitone_above_centre())));
  const auto out = build_trajectory_without_targets(source, one_note(), edits, pcm::CancelToken{});
  ASSERT_TRUE(out.has_value());
  // Compared exactly, with no tolerance: at the first sample the smoothstep is 0, so the
  // correction must leave the float untouched.
  EXPECT_EQ(out->pitch_at(500), source.pitch_at(500));  // c is exactly 0 there
  // Halfway into the 20 ms the pull is already 50 cents, which rules out a transition that never
  // starts.
  EXPECT_NE(out->pitch_at(510), source.pitch_at(510));
}

TEST(CorrectionCurve, LayersTrackNoteAndSelectionSettings) {
  const SourcePitchCurve source = source_curve();
  CorrectionEdits edits;
  edits.global.shift_semitones = 1;           // 100
  edits.track.fine_cents = 10;                // +10 everywhere
  NoteEdit note = edit_of_note();             // no target: keep
  // The note patch sets a field that the track and global layers leave alone, so its 5 cents add
  // to their shift and fine tuning. The manual and drawn cents are separate amounts on top of the
  // settings.
  note.parameters.offset_cents = 5;           // +5 inside the note
  note.manual_cents = 20;                     // +20 inside the note
  note.curve = {{600, 0.0f}, {700, 100.0f}};  // 0 up to 600, then a ramp, 100 after 700
  edits.notes.push_back(note);
  edits.selections.push_back({{100, 250}, ParameterPatch{.shift_semitones = 2.0f}});  // 200
  // Overlaps the first selection in [200, 250). The two set different fields, so both hold there:
  // 200 - 10 = 190 cents.
  edits.selections.push_back({{200, 300}, ParameterPatch{.fine_cents = -10.0f}});     // after it
  const auto out = build_trajectory_without_targets(source, one_note(), edits, pcm::CancelToken{});
  ASSERT_TRUE(out.has_value()) << out.error();
  expect_moves(
      source, *out,
      [](std::uint64_t p) {
        const double shift = (p >= 100 && p < 250) ? 200.0 : 100.0;
        // The selection replaces the track's fine value and does not add to it. At sample 260 the
        // total is 100 - 10 = 90 cents, where adding would give 100.
        const double fine = (p >= 200 && p < 300) ? -10.0 : 10.0;
        if (p < 500 || p >= 1500) return shift + fine;
        const double drawn = p <= 600 ? 0.0 : p >= 700 ? 100.0 : (p - 600.0);
        // At sample 650 this is 100 + 10 + 5 + 20 + 50 = 185 cents, and from 700 to the note's end
        // it is 235.
        return shift + fine + 5.0 + 20.0 + drawn;
      },
      "layers");
  // Drawn points and selection boundaries are output positions (the note's own
  // boundaries are not: this is the form without automatic targets).
  for (std::uint64_t p : {99u, 100u, 199u, 249u, 250u, 299u, 300u, 600u, 700u}) {
    // The sample just before a selection edge is a point as well as the edge itself. The curve
    // glides between points, so without 99 the step at 100 would be smeared back to the point at
    // 90.
    EXPECT_TRUE(has_position(*out, p)) << p;
  }
  for (std::uint64_t p : {499u, 1499u}) EXPECT_FALSE(has_position(*out, p)) << p;
}

TEST(CorrectionCurve, AutomaticTargetsAndTheirBoundaries) {
  const SourcePitchCurve source = source_curve();
  const NoteTarget up = NoteTarget::tune(semitone_above_centre());
  struct Case {
    const char* what;
    NoteTarget automatic;
    std::optional<NoteEdit> edit;
    // The global shift gives 100 everywhere. The automatic tune adds 100 inside the note, and the
    // manual 20 adds to that without displacing the automatic target. An edit's keep outranks the
    // automatic target and leaves just the shift; bypass drops the shift too.
    double moved_inside;  // global shift 1 and centre 1: 100 outside
    // Boundary points appear when the edit has an effect of its own or the automatic target is
    // bypass. A plain automatic tune adds none, although it moves the note too.
    bool boundaries;      // 499 and 1499 among the positions
  };
  // Names the target that the note already has automatically, so it counts as no edit.
  NoteEdit same = edit_of_note(up);
  NoteEdit same_patch = edit_of_note();
  same_patch.parameters.center = 1.0f;  // equal to the track's value
  NoteEdit own = edit_of_note();
  own.manual_cents = 20;
  NoteEdit keep = edit_of_note(NoteTarget::keep());
  const Case cases[] = {
      {"automatic tune", up, std::nullopt, 200.0, false},
      {"edit without effect", up, same, 200.0, false},
      {"patch equal to the track", up, same_patch, 200.0, false},
      {"edit with an offset", up, own, 220.0, true},
      {"edit target over the automatic one", up, keep, 100.0, true},
      {"automatic bypass", NoteTarget::bypass(), std::nullopt, 0.0, true},
  };
  for (const Case& c : cases) {
    CorrectionEdits edits;
    edits.global.shift_semitones = 1;
    edits.global.center = 1;
    if (c.edit) edits.notes.push_back(*c.edit);
    // Automatic targets are passed beside the edits, not inside them, so the builder can tell what
    // the edit itself changed.
    const AutomaticTarget targets[] = {{NoteId{1}, c.automatic}};
    const auto out =
        build_trajectory_with_targets(source, one_note(), targets, edits, pcm::CancelToken{});
    ASSERT_TRUE(out.has_value()) << c.what << ": " << out.error();
    expect_moves(
        source, *out,
        [&](std::uint64_t p) { return p >= 500 && p < 1500 ? c.moved_inside : 100.0; }, c.what);
    // 499 and 1499 are off the 10 ms grid, so they can only come from the builder. 500 would prove
    // nothing, being a source point already.
    EXPECT_EQ(has_position(*out, 499), c.boundaries) << c.what;
    EXPECT_EQ(has_position(*out, 1499), c.boundaries) << c.what;
  }
}

TEST(DrawnOffset, HoldsTheEndsAndInterpolatesBetween) {
  // Points at 200 and 201 are neighbours, so the drop from 30 to 0 is a step with no position in
  // between.
  const std::vector<DrawnPoint> curve = {{100, -10.0f}, {200, 30.0f}, {201, 0.0f}};
  struct Case {
    std::uint64_t position;
    double expected;
  };
  // Interpolation is linear in cents: 150 is halfway from -10 to 30, giving 10, and 175 is three
  // quarters of the way, giving 20.
  const Case cases[] = {{0, -10.0},  {100, -10.0}, {150, 10.0}, {175, 20.0},
                        {200, 30.0}, {201, 0.0},   {5000, 0.0}};
  for (const Case& c : cases)
    EXPECT_DOUBLE_EQ(drawn_offset_at(curve, c.position), c.expected) << c.position;
  // An empty drawing adds nothing, so a note without a drawn curve needs no special case.
  EXPECT_EQ(drawn_offset_at({}, 7), 0.0);
}

TEST(CorrectionParams, ValidatesFieldsInOrder) {
  EXPECT_TRUE(CorrectionParams{}.validate().has_value());
  struct Case {
    const char* field;
    // A pointer to member lets one loop spoil any of the listed fields.
    float CorrectionParams::*member;
    float bad;
  };
  // The rows follow the order in which validate looks at the fields, which the loop below relies
  // on. Most values lie just outside their range.
  const Case cases[] = {
      {"center", &CorrectionParams::center, 1.01f},
      {"modulation", &CorrectionParams::modulation, -0.1f},
      {"drift", &CorrectionParams::drift, kNaN},
      {"shift_semitones", &CorrectionParams::shift_semitones, 36.5f},
      {"fine_cents", &CorrectionParams::fine_cents, -101.0f},
      {"retune_ms", &CorrectionParams::retune_ms, 2001.0f},
      {"humanize", &CorrectionParams::humanize, 2.0f},
      {"flex_cents", &CorrectionParams::flex_cents, 151.0f},
      {"vibrato_depth_cents", &CorrectionParams::vibrato_depth_cents, 301.0f},
      {"vibrato_rate_hz", &CorrectionParams::vibrato_rate_hz, 21.0f},
      {"vibrato_preserve", &CorrectionParams::vibrato_preserve, 2.5f},
      {"vibrato_onset_ms", &CorrectionParams::vibrato_onset_ms, 5001.0f},
      {"transition_ms", &CorrectionParams::transition_ms, 501.0f},
      {"tilt_cents", &CorrectionParams::tilt_cents, -1201.0f},
      {"offset_cents", &CorrectionParams::offset_cents, 2401.0f},
      {"scale", &CorrectionParams::scale, 3.5f},
      {"limit_cents", &CorrectionParams::limit_cents, 4801.0f},
      {"leveling", &CorrectionParams::leveling, -1.0f},
  };
  for (const Case& c : cases) {
    CorrectionParams p;
    p.*c.member = c.bad;
    // Leveling is checked last and 5 is out of range, so the other cases hold two bad fields and
    // must still report their own. The next line puts back the tested value, -1, for leveling's
    // own case.
    p.leveling = 5.0f;  // a later bad field never hides an earlier one
    if (c.member == &CorrectionParams::leveling) p.leveling = c.bad;
    ASSERT_FALSE(p.validate().has_value()) << c.field;
    EXPECT_EQ(error_text(p.validate().error()),
              std::string("invalid correction setting or edit: ") + c.field);
  }
  // Range ends are inside.
  CorrectionParams ends;
  ends.shift_semitones = -36;
  ends.retune_ms = 2000;
  ends.limit_cents = 0;
  EXPECT_TRUE(ends.validate().has_value());
}

TEST(CorrectionParams, PatchesOverlayAndCompare) {
  const ParameterPatch patch{.center = 1.0f, .retune_ms = 50.0f};
  // from_patch starts from the defaults and checks the result, so it can fail, as the 2001 ms
  // patch below does. Unset fields keep their defaults.
  const CorrectionParams from = *CorrectionParams::from_patch(patch);
  EXPECT_EQ(from.center, 1.0f);
  EXPECT_EQ(from.retune_ms, 50.0f);
  EXPECT_EQ(from.modulation, 1.0f);  // untouched defaults
  EXPECT_EQ(from.limit_cents, 2400.0f);
  EXPECT_EQ(error_text(CorrectionParams::from_patch({.retune_ms = 2001.0f}).error()),
            "invalid correction setting or edit: retune_ms");
  // patched does not check.
  CorrectionParams base;
  base.scale = 2.0f;
  const CorrectionParams out = base.patched({.drift = 9.0f});
  // The 9 comes through unchanged, and scale keeps the base's 2 because the patch does not set it.
  // A caller that needs valid settings must run validate on the result.
  EXPECT_EQ(out.drift, 9.0f);
  EXPECT_EQ(out.scale, 2.0f);

  EXPECT_EQ(ParameterPatch{}, ParameterPatch{});
  // Fields compare as floats, so 0 equals -0, and NaN differs even from itself: a patch holding
  // NaN is not equal to its own copy.
  EXPECT_EQ((ParameterPatch{.center = 0.0f}), (ParameterPatch{.center = -0.0f}));
  EXPECT_NE((ParameterPatch{.center = kNaN}), (ParameterPatch{.center = kNaN}));
  // A field set to 0 is not the same as an unset one; the first overrides a lower layer and the
  // second lets it through.
  EXPECT_NE((ParameterPatch{.center = 0.0f}), ParameterPatch{});
  EXPECT_NE((ParameterPatch{.leveling = 0.5f}), (ParameterPatch{.leveling = 0.25f}));
}

TEST(CorrectionCurve, RefusesBadEditsInOrder) {
  const SourcePitchCurve source = source_curve();
  const std::string invalid = "invalid correction setting or edit: ";
  NoteSequence overlapping = one_note();
  // The copy gets its own id, and next_id stays above both, so the overlap is the one fault in
  // this sequence.
  overlapping.notes.push_back(overlapping.notes[0]);
  overlapping.notes[1].id = NoteId{2};
  overlapping.next_id = 3;
  struct Case {
    const char* what;
    std::function<void(CorrectionEdits&)> edit;
    // Holds the full text, because the sequence error arrives without the prefix that the others
    // share.
    std::string text;
    // The defaults here let most rows stop after the text; just the sequence and automatic-target
    // rows give more.
    NoteSequence sequence = one_note();
    std::vector<AutomaticTarget> targets = {};
  };
  const auto with_edit = [](auto set) {
    // Captures the setter by value, because the returned function is called after with_edit's
    // argument is gone.
    return [set](CorrectionEdits& e) {
      NoteEdit n;
      n.id = NoteId{1};
      set(n);
      e.notes.push_back(n);
    };
  };
  const Case cases[] = {
      {"global first",
       [](auto& e) {
         // Two faults at once: the global settings are checked before the track patch, so
         // retune_ms is reported and center is not.
         e.global.retune_ms = 2001;
         e.track.center = 7.0f;
       },
       invalid + "retune_ms"},
      {"track patch", [](auto& e) { e.track.center = 7.0f; }, invalid + "center"},
      {"sequence", [](auto&) {}, "vocal notes overlap", overlapping},
      {"edit patch before its id",
       [](auto& e) {
         // Note 9 does not exist and the scale is out of range; the scale is named, so an edit's
         // patch is checked before its id is looked up.
         NoteEdit n;
         n.id = NoteId{9};
         n.parameters.scale = -1.0f;
         e.notes.push_back(n);
       },
       invalid + "scale"},
      {"unknown note", [](auto& e) { e.notes.push_back(NoteEdit{.id = NoteId{9}}); },
       invalid + "unknown target note"},
      {"two edits for one note",
       [](auto& e) {
         // Either edit would pass alone; the second one repeats an id, which is refused even
         // though neither changes anything.
         e.notes.push_back(NoteEdit{.id = NoteId{1}});
         e.notes.push_back(NoteEdit{.id = NoteId{1}});
       },
       invalid + "invalid, duplicate or unordered note edit"},
      {"manual cents", with_edit([](auto& n) { n.manual_cents = 4801; }),
       invalid + "invalid, duplicate or unordered note edit"},
      {"gain", with_edit([](auto& n) { n.gain_db = 12.5f; }),
       invalid + "invalid, duplicate or unordered note edit"},
      {"gain NaN", with_edit([](auto& n) { n.gain_db = kNaN; }),
       invalid + "invalid, duplicate or unordered note edit"},
      {"drawn point at the note end", with_edit([](auto& n) {
         // The note covers [500, 1500), so a drawn point at its end lies outside, just as 499 does
         // in the next case.
         n.curve = {{1500, 0.0f}};
       }),
       invalid + "invalid, duplicate or unordered note edit"},
      {"drawn point before the note", with_edit([](auto& n) {
         n.curve = {{499, 0.0f}};
       }),
       invalid + "invalid, duplicate or unordered note edit"},
      {"two drawn points at one position", with_edit([](auto& n) {
         // Drawn positions must rise strictly, since two offsets at one position would leave the
         // value there undefined.
         n.curve = {{600, 0.0f}, {600, 1.0f}};
       }),
       invalid + "invalid, duplicate or unordered note edit"},
      {"drawn offset", with_edit([](auto& n) {
         n.curve = {{600, -4801.0f}};
       }),
       invalid + "invalid, duplicate or unordered note edit"},
      {"selection patch",
       [](auto& e) {
         // The range {0, 0} is empty as well, yet tilt_cents is reported: a selection's patch is
         // checked before its range.
         e.selections.push_back({{0, 0}, {.tilt_cents = 1300.0f}});
       },
       invalid + "tilt_cents"},
      {"empty selection",
       [](auto& e) {
         e.selections.push_back({{10, 10}, {}});
       },
       invalid + "selection has an invalid source range"},
      {"selection past the source",
       [](auto& e) {
         // The source has 2000 samples and the end is exclusive, so 2001 is the first end refused;
         // 2000 is accepted below.
         e.selections.push_back({{10, 2001}, {}});
       },
       invalid + "selection has an invalid source range"},
      {"unknown automatic note",
       [](auto&) {},
       invalid + "duplicate or unknown automatic target note",
       one_note(),
       {{NoteId{5}, NoteTarget::keep()}}},
      {"two automatic targets for one note",
       [](auto&) {},
       invalid + "duplicate or unknown automatic target note",
       one_note(),
       {{NoteId{1}, NoteTarget::keep()}, {NoteId{1}, NoteTarget::bypass()}}},
  };
  for (const Case& c : cases) {
    CorrectionEdits edits;
    c.edit(edits);
    const auto out =
        build_trajectory_with_targets(source, c.sequence, c.targets, edits, pcm::CancelToken{});
    ASSERT_FALSE(out.has_value()) << c.what;
    EXPECT_EQ(error_text(out.error()), c.text) << c.what;
  }
  // A selection that ends exactly at the source end is accepted.
  CorrectionEdits to_end;
  to_end.selections.push_back({{10, 2000}, {}});
  EXPECT_TRUE(to_end.validate(one_note()).has_value());
}

TEST(CorrectionCurve, RefusesOtherSourcesUnrepresentablePitchesAndCancellation) {
  const std::string invalid = "invalid correction setting or edit: ";
  const SourcePitchCurve source = source_curve();
  NoteSequence other_rate = one_note();
  // This sequence differs from the curve in rate alone and the next one in length alone, so both
  // comparisons are needed to refuse the pair.
  other_rate.rate = 2000;
  NoteSequence longer = one_note();
  longer.source_frames = 2001;
  for (const NoteSequence& s : {other_rate, longer}) {
    EXPECT_EQ(
        error_text(build_trajectory_without_targets(source, s, {}, pcm::CancelToken{}).error()),
        invalid + "note sequence and contour have different sources");
  }

  // 2^-146 Hz lowered by 3600 + 1200 cents is 2^-150 Hz, which a 32-bit float
  // cannot hold; 3e38 Hz raised by 4800 cents is beyond the largest.
  const NoteSequence empty{kRate, kFrames, {}, 1};
  struct Case {
    float hz;
    float shift, offset;
  };
  for (const Case c : {Case{0x1p-146f, -36.0f, -1200.0f}, Case{3e38f, 36.0f, 1200.0f}}) {
    const auto extreme = *SourcePitchCurve::create({{0, PitchHz::from_hz(c.hz)}}, kRate, kFrames);
    CorrectionEdits edits;
    edits.global.shift_semitones = c.shift;
    edits.global.offset_cents = c.offset;
    // The default limit is 2400 cents, which would cap the 4800-cent move: 2^-146 Hz would stop at
    // 2^-148 Hz, a value a float can hold, and no error would appear.
    edits.global.limit_cents = 4800;
    EXPECT_EQ(
        error_text(
            build_trajectory_without_targets(extreme, empty, edits, pcm::CancelToken{}).error()),
        invalid + "target pitch is outside numeric range")
        << c.hz;
  }
  // One cent less stays at the smallest float, 2^-149 Hz.
  const auto lowest = *SourcePitchCurve::create({{0, PitchHz::from_hz(0x1p-146f)}}, kRate, kFrames);
  CorrectionEdits edits;
  edits.global.shift_semitones = -36;
  edits.global.offset_cents = -1199;
  edits.global.limit_cents = 4800;
  const auto out = build_trajectory_without_targets(lowest, empty, edits, pcm::CancelToken{});
  ASSERT_TRUE(out.has_value());
  // Lowering by 4799 cents gives about 2^-149.9992 Hz, just above halfway between zero and the
  // smallest float, so it rounds up. At exactly 2^-150 the tie goes to zero, which is not a valid
  // pitch.
  EXPECT_EQ(out->points()[0].pitch->hz(), 0x1p-149f);

  pcm::CancelToken cancelled;
  // Cancelled before the call, so valid input must still come back as an error and not as a
  // finished curve.
  cancelled.cancel();
  EXPECT_EQ(error_text(build_trajectory_without_targets(source, one_note(), {}, cancelled).error()),
            "correction cancelled");
}

}  // namespace
}  // namespace pitch
