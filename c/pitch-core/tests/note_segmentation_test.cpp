// Note segmentation on synthetic tracks: steady notes, pitch steps, slides,
// vibrato, re-attacks by level dips and by onsets in the audio, short runs and
// selections; the settings, track and spectrum checks.

#include "pitch/notes/analysis/note_segmentation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

#include "notes/analysis/run_stages.h"
#include "pitch/notes/analysis/note_spectrum.h"
#include "pitch_test/note_tracks.h"

namespace pitch {
namespace {

using pitch_test::at_frame;
using pitch_test::TrackBuilder;

// The engine's default split settings.
constexpr NoteSplitSettings kDefaults{3, 75.0f, 7.0f};

// Keeps just the sample ranges, in sequence order, so a test can compare where notes were cut
// without also fixing ids, curves or confidence.
std::vector<SampleSpan> ranges_of(const NoteSequence& s) {
  std::vector<SampleSpan> out;
  for (const Note& n : s.notes) out.push_back(n.range);
  return out;
}

// Runs the analysis with both optional inputs null, so the cuts come from the pitch track alone. A
// failure is recorded with EXPECT, not ASSERT, because ASSERT returns without a value and cannot
// be used in a function that returns a sequence. The caller then gets an empty sequence.
NoteSequence analyze(const PitchTrack& track, std::optional<SampleSpan> selection = std::nullopt,
                     NoteSplitSettings settings = kDefaults) {
  auto s = analyze_notes(track, nullptr, nullptr, selection, settings, pcm::CancelToken());
  // The streamed error() is evaluated just when the check fails, which matters because error() may
  // not be called on a result that holds a value.
  EXPECT_TRUE(s) << s.error();
  return s ? *s : NoteSequence{};
}

// 1200 cents make an octave, so 200 cents above 220 Hz is 220 * 2^(1/6), about 246.9 Hz, and -120
// cents from 330 Hz gives about 307.9 Hz. The same arguments give the same float, which lets a
// test compare a note centre for exact equality.
float hz_above(float hz, double cents) {
  return static_cast<float>(hz * std::exp2(cents / 1200.0));
}

// Each row pairs a synthetic track with the ranges it must split into. The rows sit close to the
// limits: with a change threshold of 75 cents a 120-cent step splits and a 60-cent one does not,
// and a dip splits when it equals the re-attack threshold (7 dB at 7, 10 dB at 10) but not at 6
// dB.
TEST(NoteSegmentation, SplitsAtStepsGlidesAndDipsButNotInVibrato) {
  struct Case {
    const char* name;
    TrackBuilder track;
    std::vector<SampleSpan> notes;  // empty: see the slide check below
    // Two rows override this: one lowers the pitch-change threshold to 60, the other raises the
    // re-attack threshold to 10.
    NoteSplitSettings settings = kDefaults;
  };
  // Shared by the two tracks that are 80 frames long, the steady one and the one with 16 steady
  // frames followed by 64 of vibrato.
  const std::uint64_t end80 = at_frame(80);
  // Ranges are half-open, so a cut at frame 20 ends one note and starts the next at the same
  // sample. A dip at frame 25 belongs to the note it starts. In the row with a two-frame opening,
  // a cut at frame 2 would leave a piece shorter than the minimum of 3, so the 32 frames stay
  // together.
  Case cases[] = {
      {"steady pitch", TrackBuilder().hold(80, 220.0f), {{0, end80}}},
      {"200-cent step between two 20-frame levels",
       TrackBuilder().hold(20, 220.0f).hold(20, hz_above(220.0f, 200.0)),
       {{0, at_frame(20)}, {at_frame(20), at_frame(40)}}},
      {"120-cent step down",
       TrackBuilder().hold(20, 330.0f).hold(20, hz_above(330.0f, -120.0)),
       {{0, at_frame(20)}, {at_frame(20), at_frame(40)}}},
      {"a step below the change threshold stays one note",
       TrackBuilder().hold(20, 220.0f).hold(20, hz_above(220.0f, 60.0)),
       {{0, at_frame(40)}}},
      {"6 Hz vibrato of 150 cents swing after a steady start",
       TrackBuilder().hold(16, 220.0f).vibrato(64, 220.0f, 6.0, 75.0),
       {{0, end80}}},
      // At this threshold every half cycle scores as a pitch step: only the
      // vibrato test keeps the note whole.
      {"6 Hz vibrato of 150 cents swing, change threshold 60",
       TrackBuilder().vibrato(63, 220.0f, 6.0, 75.0),
       {{0, at_frame(63)}},
       {3, 60.0f, 7.0f}},
      {"repeated pitch, one-frame dip of 7 dB",
       TrackBuilder().hold(50, 220.0f).level(25, -27.0f),
       {{0, at_frame(25)}, {at_frame(25), at_frame(50)}}},
      {"a 6 dB dip is no re-attack without an onset",
       TrackBuilder().hold(50, 220.0f).level(25, -26.0f),
       {{0, at_frame(50)}}},
      {"a dip of the re-attack threshold 10 dB",
       TrackBuilder().hold(50, 220.0f).level(25, -30.0f),
       {{0, at_frame(25)}, {at_frame(25), at_frame(50)}},
       {3, 75.0f, 10.0f}},
      {"an unvoiced gap ends a run",
       TrackBuilder().hold(20, 220.0f).silence(5).hold(20, 220.0f),
       {{0, at_frame(20)}, {at_frame(25), at_frame(45)}}},
      {"a step too close to the run's start for the minimum length",
       TrackBuilder().hold(2, 220.0f).hold(30, hz_above(220.0f, 300.0)),
       {{0, at_frame(32)}}},
      {"a slide between two levels splits inside the slide",
       TrackBuilder()
           .hold(24, 220.0f)
           .slide(6, 220.0f, hz_above(220.0f, 300.0))
           .hold(24, hz_above(220.0f, 300.0)),
       {}},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    const NoteSequence s = analyze(c.track.build(), std::nullopt, c.settings);
    // Ids are handed out from 1 without gaps, so two notes carry ids 1 and 2 and the counter
    // stands at 3.
    EXPECT_EQ(s.next_id, s.notes.size() + 1);
    for (std::size_t k = 0; k < s.notes.size(); ++k) EXPECT_EQ(s.notes[k].id, NoteId{k + 1});
    EXPECT_TRUE(s.validate());
    // The exact cut inside a slide is left open. The slide covers frames 24 to 29, so the second
    // note may start after frame 24 and no later than frame 30, the first frame of the upper
    // level.
    if (c.notes.empty()) {
      // Must be an ASSERT, since the next lines index notes[1].
      ASSERT_EQ(s.notes.size(), 2u);
      EXPECT_GT(s.notes[1].range.start, at_frame(24));
      EXPECT_LE(s.notes[1].range.start, at_frame(30));
      // Skips the range comparison, which would otherwise test the two notes against the empty
      // list that marks this row.
      continue;
    }
    EXPECT_EQ(ranges_of(s), c.notes);
  }
}

// Checks what is stored in a note besides its range. The 200-cent step gives two notes of 20
// frames, each with a constant pitch, so the expected centres are known exactly.
TEST(NoteSegmentation, NotesCarryTheBuildersContent) {
  const PitchTrack track =
      TrackBuilder().hold(20, 220.0f).hold(20, hz_above(220.0f, 200.0)).build();
  const NoteSequence s = analyze(track);
  ASSERT_EQ(s.notes.size(), 2u);
  EXPECT_EQ(s.rate, 16000u);
  EXPECT_EQ(s.source_frames, track.source_frames);
  // Exact comparison works because the 20 frames of the note share one pitch, and the centre is
  // expected to be that value with no rounding on the way.
  EXPECT_EQ(s.notes[0].center.hz(), 220.0f);
  EXPECT_EQ(s.notes[1].center.hz(), hz_above(220.0f, 200.0));
  // One curve point for each of the note's 20 frames.
  EXPECT_EQ(s.notes[1].source_curve.size(), 20u);
  // Curve positions are counted from the start of the source, not from the start of the note. The
  // second note's first point is therefore at frame 20, not at 0.
  EXPECT_EQ(s.notes[1].source_curve.front().position, at_frame(20));
  // Confidence is compared with a tolerance, unlike the centres, so rounding in its calculation
  // does not fail the test.
  EXPECT_NEAR(s.notes[0].confidence, 0.95f, 1e-6f);
}

// A run shorter than the minimum length of 3 can still become a note, but it needs two frames and
// a confidence of at least 0.88. The limit is inclusive: 0.88 passes and 0.87 does not. At the
// minimum length confidence no longer counts, so three frames at 0.1 are kept, while a single
// frame is dropped even at 1.0.
TEST(NoteSegmentation, ShortRunsNeedTwoFramesOfHighConfidence) {
  struct Case {
    const char* name;
    std::size_t frames;
    float confidence;
    bool note;
  } cases[] = {
      {"two frames at 0.88", 2, 0.88f, true},
      {"two frames just below 0.88", 2, 0.87f, false},
      {"one frame", 1, 1.0f, false},
      {"the minimum length needs no confidence", 3, 0.1f, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TrackBuilder b;
    // Silence on both sides isolates the run, so its length is exactly c.frames and a note found
    // must cover frames 4 to 4 + c.frames.
    b.silence(4).hold(c.frames, 300.0f, c.confidence).silence(4);
    const NoteSequence s = analyze(b.build());
    // ASSERT guards the index into notes below.
    ASSERT_EQ(s.notes.size(), c.note ? 1u : 0u);
    if (c.note) {
      EXPECT_EQ(s.notes[0].range, (SampleSpan{at_frame(4), at_frame(4 + c.frames)}));
    }
  }
  // One frame below the threshold anywhere in the run is enough to drop it.
  const NoteSequence mixed = analyze(TrackBuilder().hold(2, 300.0f).confidence(1, 0.5f).build());
  EXPECT_TRUE(mixed.notes.empty());
}

// The voiced run covers frames 20 to 60. The three blocks place the selection before it, across
// its start and across its end, and check how each selection edge becomes a note edge.
TEST(NoteSegmentation, SelectionsCutNotesAndNumberFromOne) {
  const PitchTrack track = TrackBuilder().silence(20).hold(40, 220.0f).build();
  {
    SCOPED_TRACE("no voiced frame in the selection");
    // A selection without voiced frames is a success with no notes, not an error, and the id
    // counter still starts at 1.
    const NoteSequence s = analyze(track, SampleSpan{0, at_frame(10)});
    EXPECT_TRUE(s.notes.empty());
    EXPECT_EQ(s.next_id, 1u);
  }
  {
    SCOPED_TRACE("selection ending inside a run");
    // The cut lies 100 samples past a frame position, so a result rounded to a frame would show up
    // as a wrong range end.
    const std::uint64_t cut = at_frame(40) + 100;
    const NoteSequence s = analyze(track, SampleSpan{0, cut});
    ASSERT_EQ(s.notes.size(), 1u);
    // The note ends at the exact sample where the selection ends.
    EXPECT_EQ(s.notes[0].range, (SampleSpan{at_frame(20), cut}));
    EXPECT_EQ(s.notes[0].id, NoteId{1});
  }
  {
    SCOPED_TRACE("selection starting inside a run");
    // Starting one sample after frame 30 leaves that frame outside. The note then starts at frame
    // 31, the first frame position inside the selection, and not at the selection's own start.
    // Starts follow frames while ends follow the selection.
    const NoteSequence s = analyze(track, SampleSpan{at_frame(30) + 1, track.source_frames});
    ASSERT_EQ(s.notes.size(), 1u);
    EXPECT_EQ(s.notes[0].range, (SampleSpan{at_frame(31), track.source_frames}));
  }
}

// A 220 Hz tone whose timbre changes at `frame` (a strong third and fifth
// harmonic join in), 16 kHz mono, as long as the track's source.
pcm::AudioBuffer timbre_change(const PitchTrack& track, std::size_t frame) {
  // The buffer has to be exactly as long as the track's source, because a spectrum is refused when
  // the lengths differ.
  std::vector<float> x(track.source_frames);
  for (std::size_t i = 0; i < x.size(); ++i) {
    // Phase of the 220 Hz fundamental at sample i. The harmonics use whole multiples of it, so
    // they stay locked to the fundamental.
    const double w = 2.0 * std::numbers::pi * 220.0 * static_cast<double>(i) / 16000.0;
    double v = 0.4 * std::sin(w);
    // Adds 660 Hz and 1100 Hz from the chosen frame on. The fundamental is untouched, so the
    // change is one of spectrum and not of pitch.
    if (i >= at_frame(frame)) v += 0.4 * std::sin(3.0 * w) + 0.3 * std::sin(5.0 * w);
    x[i] = static_cast<float>(v);
  }
  return pcm::AudioBuffer(pcm::ChannelLayout::mono(), std::move(x), 16000);
}

// Runs one track three ways: without audio, with audio and with a spectrum computed beforehand.
// The last two must agree in full.
TEST(NoteSegmentation, OnsetsInTheAudioTurnSmallDipsIntoReattacks) {
  // A 4 dB dip is below the 7 dB re-attack threshold on its own; the timbre change
  // at the same frame makes it a note start.
  const PitchTrack track = TrackBuilder().hold(50, 220.0f).level(25, -24.0f).build();
  const pcm::AudioBuffer audio = timbre_change(track, 25);
  const pcm::CancelToken cancel;
  // The control: without audio the 4 dB dip leaves one note, so the cut found below has to come
  // from the audio.
  EXPECT_EQ(ranges_of(analyze(track)), (std::vector<SampleSpan>{{0, at_frame(50)}}));

  auto with_audio = analyze_notes_with_audio(track, audio, std::nullopt, kDefaults, cancel);
  ASSERT_TRUE(with_audio) << with_audio.error();
  EXPECT_EQ(ranges_of(*with_audio),
            (std::vector<SampleSpan>{{0, at_frame(25)}, {at_frame(25), at_frame(50)}}));

  // The cached spectrum gives the same notes, also for a selection whose context
  // frame lies before it.
  auto spectrum = NoteSpectrum::analyze(track, audio, cancel);
  ASSERT_TRUE(spectrum) << spectrum.error();
  auto with_spectrum =
      analyze_notes_with_spectrum(track, *spectrum, std::nullopt, kDefaults, cancel);
  ASSERT_TRUE(with_spectrum) << with_spectrum.error();
  // Compares whole sequences, so ids, centres, curves and confidences must match as well as the
  // ranges.
  EXPECT_EQ(*with_spectrum, *with_audio);
  // Starts at frame 5, inside the note, so both routes must treat the start of a selection in the
  // same way.
  const SampleSpan later{at_frame(5), at_frame(50)};
  auto part_audio = analyze_notes_with_audio(track, audio, later, kDefaults, cancel);
  auto part_spectrum = analyze_notes_with_spectrum(track, *spectrum, later, kDefaults, cancel);
  ASSERT_TRUE(part_audio && part_spectrum);
  EXPECT_EQ(*part_audio, *part_spectrum);
  // Without this count the equality above would also hold if both routes had missed the onset at
  // frame 25.
  EXPECT_EQ(part_audio->notes.size(), 2u);
}

// Each row spoils one input and leaves the others valid, so the expected text identifies the check
// that refused it.
TEST(NoteSegmentation, RefusesBadSettingsTracksSelectionsAndSpectra) {
  const PitchTrack track = TrackBuilder().hold(30, 220.0f).build();
  const pcm::CancelToken cancel;
  // NaN compares false with everything, so a plain test for too small or too large would let it
  // through. It has rows of its own for that reason.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const char* kSettings =
      "invalid vocal note input: invalid minimum length, pitch-change or attack threshold";
  const char* kSelection =
      "invalid vocal note input: note analysis selection is outside the source";
  auto spectrum = NoteSpectrum::analyze(track, timbre_change(track, 10), cancel);
  ASSERT_TRUE(spectrum);
  // The three bad spectra are copies of a valid one, each changed in a single field. That shows
  // voicing, hop and flux length are each compared with the track.
  NoteSpectrum revoiced = *spectrum;
  // The track is voiced throughout, so one unvoiced frame is enough to disagree with it.
  revoiced.voiced[3] = false;
  NoteSpectrum other_hop = *spectrum;
  other_hop.analysis_hop = 128;
  NoteSpectrum short_flux = *spectrum;
  short_flux.flux.pop_back();
  PitchTrack broken = track;
  // One non-finite level in one frame makes the whole track invalid.
  broken.frames[4].level_dbfs = nan;

  struct Case {
    const char* name;
    // The rows point at the locals above, so those must outlive the table.
    const PitchTrack* track;
    const NoteSpectrum* spectrum;
    std::optional<SampleSpan> selection;
    NoteSplitSettings settings;
    const char* text;
  } cases[] = {
      {"minimum length 1", &track, nullptr, {}, {1, 75.0f, 7.0f}, kSettings},
      {"minimum length 33", &track, nullptr, {}, {33, 75.0f, 7.0f}, kSettings},
      {"change 29", &track, nullptr, {}, {3, 29.0f, 7.0f}, kSettings},
      {"change 401", &track, nullptr, {}, {3, 401.0f, 7.0f}, kSettings},
      {"change NaN", &track, nullptr, {}, {3, nan, 7.0f}, kSettings},
      {"re-attack 1.9", &track, nullptr, {}, {3, 75.0f, 1.9f}, kSettings},
      {"re-attack NaN", &track, nullptr, {}, {3, 75.0f, nan}, kSettings},
      {"track level NaN",
       &broken,
       nullptr,
       {},
       kDefaults,
       "invalid vocal note input: invalid source pitch track"},
      {"selection past the source", &track, nullptr, SampleSpan{0, track.source_frames + 1},
       kDefaults, kSelection},
      {"empty selection", &track, nullptr, SampleSpan{100, 100}, kDefaults, kSelection},
      {"reversed selection", &track, nullptr, SampleSpan{200, 100}, kDefaults, kSelection},
      {"spectrum with other voicing",
       &track,
       &revoiced,
       {},
       kDefaults,
       "invalid vocal note input: note spectrum differs from the pitch track's voiced grid"},
      {"spectrum with another hop",
       &track,
       &other_hop,
       {},
       kDefaults,
       "invalid vocal note input: note spectrum differs from the pitch track's voiced grid"},
      {"spectrum one flux value short",
       &track,
       &short_flux,
       {},
       kDefaults,
       "invalid vocal note input: note spectrum differs from the pitch track's voiced grid"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto s = analyze_notes(*c.track, nullptr, c.spectrum, c.selection, c.settings, cancel);
    // Stops before error() is read on a result that holds a value.
    ASSERT_FALSE(s);
    EXPECT_EQ(error_text(s.error()), c.text);
  }
  // A selection ending exactly at the source end is inside it.
  EXPECT_TRUE(analyze_notes(track, nullptr, nullptr, SampleSpan{0, track.source_frames}, kDefaults,
                            cancel));
  // Audio of another length: the spectrum's own error, unchanged.
  pcm::AudioBuffer longer = timbre_change(track, 10);
  // The audio is mono, so one more sample makes it exactly one frame longer than the track's
  // source.
  longer.samples.push_back(0.0f);
  auto s = analyze_notes_with_audio(track, longer, std::nullopt, kDefaults, cancel);
  ASSERT_FALSE(s);
  EXPECT_EQ(error_text(s.error()),
            "invalid vocal note input: note spectrum source differs from pitch analysis");
}

// The token is cancelled before the calls, so the outcome does not depend on timing.
TEST(NoteSegmentation, CancelledTokenStopsEveryEntry) {
  const PitchTrack track = TrackBuilder().hold(30, 220.0f).build();
  pcm::CancelToken cancel;
  cancel.cancel();
  const auto cancelled = NoteAnalysisError::cancelled();
  EXPECT_EQ(analyze_notes(track, nullptr, nullptr, std::nullopt, kDefaults, cancel).error(),
            cancelled);
  // Calls the run-level function directly, to show that it checks the token itself and does not
  // rely on analyze_notes having done so. The zero vector has one value for each of the 30 frames.
  EXPECT_EQ(
      segment_voiced_run(track.frames, std::vector<float>(30, 0.0f), 0.016f, kDefaults, cancel)
          .error(),
      cancelled);
  // Settings are checked before the token.
  EXPECT_EQ(
      analyze_notes(track, nullptr, nullptr, std::nullopt, {0, 75.0f, 7.0f}, cancel).error().kind,
      NoteAnalysisError::Kind::Invalid);
}

// Tests the choice of cuts on hand-made candidates, each a frame and a score. The first and last
// candidates are the ends of the run and score 0. In the first row frames 3 and 4 are too close to
// use together with a minimum of 3, so frame 4 wins with 2.0 against 1.0.
TEST(NotePartition, PiecesKeepTheMinimumLengthAndTiesFollowTheRules) {
  using run_stages::BoundaryCandidate;
  const std::vector<float> flat(40, 6000.0f);
  std::vector<float> blip = flat;  // a wide pitch spread inside frames 5..10
  // Two of the five frames in the piece 5..10 lie 300 cents off. Cutting at 5 then costs between
  // 1.0 and 1.5: a score of 1.0 loses to no cut at all, while 1.5 keeps the cut.
  blip[7] = blip[8] = 6300.0f;
  std::vector<float> outlier = flat;  // one frame off among five
  // Only frame 7 is off here, one of five, and the cut at 5 survives with a score of 1.0. A single
  // stray frame therefore does not count as a wide spread.
  outlier[7] = 6300.0f;
  struct Case {
    const char* name;
    std::vector<BoundaryCandidate> candidates;
    const std::vector<float>* cents;
    // Includes both ends of the run, so {0, 10} means one piece with no cut inside.
    std::vector<std::uint64_t> boundaries;
  } cases[] = {
      {"candidates closer than the minimum are never both used",
       {{0, 0.0f}, {3, 1.0f}, {4, 2.0f}, {10, 0.0f}},
       &flat,
       {0, 4, 10}},
      {"equal totals: a near predecessor beats a far one",
       {{0, 0.0f}, {5, 1.5f}, {10, 0.0f}},
       &blip,
       {0, 5, 10}},
      {"equal near predecessors: the nearest wins",
       {{0, 0.0f}, {4, 1.0f}, {5, 1.0f}, {10, 0.0f}},
       &flat,
       {0, 5, 10}},
      {"equal far predecessors: the earliest wins",
       {{0, 0.0f}, {8, 1.0f}, {9, 1.0f}, {30, 0.0f}},
       &flat,
       {0, 8, 30}},
      {"a short piece with a wide spread is charged",
       {{0, 0.0f}, {5, 1.0f}, {10, 0.0f}},
       &blip,
       {0, 10}},
      {"one outlying frame of five is not charged",
       {{0, 0.0f}, {5, 1.0f}, {10, 0.0f}},
       &outlier,
       {0, 5, 10}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The same minimum length and pitch-change threshold as the default settings, so the rows show
    // the behaviour under those defaults.
    auto b = run_stages::optimal_partition(c.candidates, *c.cents, 3, 75.0f, pcm::CancelToken());
    ASSERT_TRUE(b);
    EXPECT_EQ(*b, c.boundaries);
  }
}

}  // namespace
}  // namespace pitch
