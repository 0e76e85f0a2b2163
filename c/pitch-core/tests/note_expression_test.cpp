// The note builder (centre, confidence, curve, drift, modulation, vibrato, glide),
// the local vibrato test and the vibrato phase fit, on synthetic tracks.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "notes/analysis/run_stages.h"
#include "pitch/notes/analysis/vibrato.h"
#include "pitch/notes/sequence/note_builder.h"
#include "pitch_test/note_tracks.h"

namespace pitch {
namespace {

using pitch_test::at_frame;
using pitch_test::TrackBuilder;

Note built(const PitchTrack& track, std::uint64_t start, std::uint64_t end,
           std::optional<PitchHz> center = std::nullopt) {
  auto note = build_note(track, NoteId{7}, start, end, center);
  EXPECT_TRUE(note) << note.error();
  return note ? *note : Note{NoteId{}, {}, *PitchHz::from_hz(1.0f), 0.0f, {}, {}};
}

Note whole(const PitchTrack& track) {
  return built(track, 0, track.source_frames);
}

TEST(BuildNote, CleanSixHertzSineGivesLagTenAndItsDepth) {
  // 31 frames (0.5 s) of a 40-cent sine at 6 Hz: the period of 10.4 frames reads
  // as lag 10, 6.25 Hz.
  const PitchTrack track = TrackBuilder().vibrato(31, 220.0f, 6.0, 40.0).build();
  const Note note = whole(track);
  ASSERT_TRUE(note.expression.vibrato);
  EXPECT_EQ(note.expression.vibrato->rate_hz, 6.25f);
  EXPECT_NEAR(note.expression.vibrato->depth_cents, 40.0f, 2.0f);
  EXPECT_EQ(note.expression.vibrato->onset, 0u);
  EXPECT_FALSE(note.expression.glide);
  EXPECT_NEAR(note.expression.modulation_rms_cents, 40.0f / std::numbers::sqrt2_v<float>, 1.5f);
}

TEST(BuildNote, VibratoOnsetIsWhereTheModulationReachesItsLevel) {
  // Steady for 20 frames, then 40 frames of a 60-cent, 5 Hz vibrato: the onset is
  // a frame near where the vibrato starts, never the note's first frame.
  const PitchTrack track = TrackBuilder().hold(20, 220.0f).vibrato(40, 220.0f, 5.0, 60.0).build();
  const Note note = built(track, at_frame(0), track.source_frames);
  ASSERT_TRUE(note.expression.vibrato);
  EXPECT_GE(note.expression.vibrato->onset, at_frame(12));
  EXPECT_LE(note.expression.vibrato->onset, at_frame(22));
  EXPECT_EQ(note.expression.vibrato->onset % at_frame(1), 0u);  // a frame's position
}

TEST(BuildNote, VibratoNeedsAWhollyVoicedNoteOfAtLeastAThirdOfASecond) {
  struct Case {
    const char* name;
    TrackBuilder track;
  } cases[] = {
      {"20 frames (0.32 s)", TrackBuilder().vibrato(20, 220.0f, 6.25, 60.0)},
      {"one unvoiced frame inside", TrackBuilder()
                                        .vibrato(15, 220.0f, 6.25, 60.0)
                                        .silence(1)
                                        .vibrato(20, 220.0f, 6.25, 60.0, std::numbers::pi)},
      {"modulation below 8 cents RMS", TrackBuilder().vibrato(40, 220.0f, 6.25, 10.0)},
      {"too slow: 2 Hz", TrackBuilder().vibrato(60, 220.0f, 2.0, 60.0)},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(whole(c.track.build()).expression.vibrato);
  }
  // 22 frames is long enough.
  EXPECT_TRUE(whole(TrackBuilder().vibrato(22, 220.0f, 6.25, 60.0).build()).expression.vibrato);
}

TEST(BuildNote, SlidesGiveDriftAndAGlideAboveOneHundredTwentyCents) {
  struct Case {
    const char* name;
    float to_hz;
    double cents;
    bool glide;
  } cases[] = {
      {"300 cents up", static_cast<float>(220.0 * std::exp2(0.25)), 300.0, true},
      {"300 cents down", static_cast<float>(220.0 * std::exp2(-0.25)), -300.0, true},
      {"100 cents up", static_cast<float>(220.0 * std::exp2(100.0 / 1200.0)), 100.0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const PitchTrack track = TrackBuilder().slide(20, 220.0f, c.to_hz).build();
    const Note note = whole(track);
    EXPECT_NEAR(note.expression.drift_cents, c.cents, 0.05);
    EXPECT_NEAR(note.expression.modulation_rms_cents, 0.0f, 0.05f);
    EXPECT_FALSE(note.expression.vibrato);
    ASSERT_EQ(note.expression.glide.has_value(), c.glide);
    if (c.glide) {
      EXPECT_EQ(note.expression.glide->from, *track.frames.front().pitch);
      EXPECT_EQ(note.expression.glide->to, *track.frames.back().pitch);
    }
  }
  // A wobbly slide (modulation above a quarter of the drift) is no glide.
  TrackBuilder wobbly;
  wobbly.slide(20, 220.0f, static_cast<float>(220.0 * std::exp2(0.25)));
  PitchTrack t = wobbly.build();
  for (std::size_t k = 0; k < t.frames.size(); k += 2) {
    t.frames[k].pitch = PitchHz::from_hz(t.frames[k].pitch->hz() * std::exp2(200.0f / 1200.0f));
  }
  EXPECT_FALSE(whole(t).expression.glide);
}

TEST(BuildNote, CentreConfidenceAndCurve) {
  // Voiced pitches 200, 210, 220, 230 (even count: the upper median 220) around
  // an unvoiced frame.
  TrackBuilder b;
  b.hold(1, 230.0f, 0.8f)
      .hold(1, 200.0f, 0.6f)
      .silence(1)
      .hold(1, 220.0f, 0.4f)
      .hold(1, 210.0f, 0.2f);
  const PitchTrack track = b.build();
  const Note note = whole(track);
  EXPECT_EQ(note.center.hz(), 220.0f);
  EXPECT_FLOAT_EQ(note.confidence, (0.8f + 0.6f + 0.4f + 0.2f) / 5.0f);  // unvoiced counts as 0
  ASSERT_EQ(note.source_curve.size(), 5u);
  EXPECT_EQ(note.source_curve[2], (PitchPoint{at_frame(2), std::nullopt}));
  EXPECT_EQ(note.source_curve[3], (PitchPoint{at_frame(3), PitchHz::from_hz(220.0f)}));
  EXPECT_EQ(note.id, NoteId{7});
  EXPECT_EQ(note.range, (SampleSpan{0, track.source_frames}));

  // The frames are those whose positions lie in [start, end).
  const Note inner = built(track, at_frame(1), at_frame(3));
  EXPECT_EQ(inner.source_curve.size(), 2u);
  EXPECT_EQ(inner.center.hz(), 200.0f);  // the only voiced pitch
  // A chosen centre is kept and measures the curve.
  const Note chosen = built(track, 0, track.source_frames, PitchHz::from_hz(100.0f));
  EXPECT_EQ(chosen.center.hz(), 100.0f);
}

TEST(BuildNote, UnvoicedRangeNeedsAChosenCentre) {
  const PitchTrack track = TrackBuilder().hold(5, 220.0f).silence(10).build();
  auto refused = build_note(track, NoteId{1}, at_frame(6), at_frame(12), std::nullopt);
  ASSERT_FALSE(refused);
  EXPECT_EQ(error_text(refused.error()),
            "invalid vocal note input: note range needs voiced analysis or a manually chosen "
            "center");
  const Note chosen = built(track, at_frame(6), at_frame(12), PitchHz::from_hz(330.0f));
  EXPECT_EQ(chosen.confidence, 0.0f);
  EXPECT_EQ(chosen.expression, NoteExpression{});
  EXPECT_EQ(chosen.source_curve.size(), 6u);
  // An empty range needs a centre too.
  EXPECT_FALSE(build_note(track, NoteId{1}, at_frame(2), at_frame(2), std::nullopt));
}

std::vector<float> cents_of(const PitchTrack& track) {
  std::vector<float> c;
  for (const PitchFrame& f : track.frames) c.push_back(1200.0f * std::log2(f.pitch->hz()));
  return c;
}

TEST(VibratoAtFrame, FindsThePeriodOfAWideVibratoOnly) {
  const VibratoSearch search = run_stages::vibrato_search(0.016f);
  EXPECT_EQ(search, (VibratoSearch{1, 7, 18}));
  struct Case {
    const char* name;
    TrackBuilder track;
    bool found;
  } cases[] = {
      {"6.25 Hz, 150-cent swing", TrackBuilder().vibrato(80, 220.0f, 6.25, 75.0), true},
      {"5 Hz, 200-cent swing", TrackBuilder().vibrato(80, 220.0f, 5.0, 100.0), true},
      {"swing of 100 cents", TrackBuilder().vibrato(80, 220.0f, 6.25, 50.0), false},
      {"a 200-cent step", TrackBuilder().hold(40, 220.0f).hold(40, 246.94f), false},
      {"a steady note", TrackBuilder().hold(80, 220.0f), false},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto cents = cents_of(c.track.build());
    const VibratoAtFrame at = vibrato_at_frame(search, cents, 40, 75.0f);
    EXPECT_EQ(at.found, c.found);
    if (c.found) {
      const double period = 1.0 / (0.016 * (c.name[0] == '6' ? 6.25 : 5.0));
      EXPECT_NEAR(static_cast<double>(at.period), period, 1.0);
    }
  }
  // Too close to the run's start for the shortest period: never found.
  const auto cents = cents_of(TrackBuilder().vibrato(80, 220.0f, 6.25, 75.0).build());
  EXPECT_FALSE(vibrato_at_frame(search, cents, 6, 75.0f).found);
  EXPECT_FALSE(vibrato_at_frame(search, cents, 80, 75.0f).found);  // past the end
}

TEST(FitVibratoPhase, RecoversSineAndCosineAmplitudes) {
  // A 6.25 Hz vibrato (period exactly 10 frames) of 40 cents at phase pi/3 over
  // 2 s: sin and cos parts 40 cos(pi/3) and 40 sin(pi/3).
  const PitchTrack track =
      TrackBuilder().vibrato(125, 220.0f, 6.25, 40.0, std::numbers::pi / 3.0).build();
  const Note note = whole(track);
  ASSERT_TRUE(note.expression.vibrato);
  ASSERT_EQ(note.expression.vibrato->rate_hz, 6.25f);
  const VibratoPhase phase = fit_vibrato_phase(note, 16000);
  EXPECT_EQ(phase.rate_hz, 6.25);
  EXPECT_NEAR(phase.sin_amplitude, 20.0, 1.5);
  EXPECT_NEAR(phase.cos_amplitude, 40.0 * std::sin(std::numbers::pi / 3.0), 1.5);

  // Nothing to fit: no vibrato, or every point at one phase (rate 16000 / 256 Hz
  // puts each frame a whole cycle after the last).
  const Note steady = whole(TrackBuilder().hold(40, 220.0f).build());
  EXPECT_EQ(fit_vibrato_phase(steady, 16000), VibratoPhase{});
  Note one_phase = note;
  one_phase.expression.vibrato->rate_hz = 62.5f;
  EXPECT_EQ(fit_vibrato_phase(one_phase, 16000).rate_hz, 0.0);
  const std::vector<Note> both{note, steady};
  const auto phases = fit_vibrato_phases(both, 16000);
  ASSERT_EQ(phases.size(), 2u);
  EXPECT_EQ(phases[0], phase);
  EXPECT_EQ(phases[1], VibratoPhase{});
}

}  // namespace
}  // namespace pitch
