// The clip gain curve: per-note gain and leveling, silence over deleted notes,
// ramped application and the spans that changed between two curves.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "ludmark/service/render/gain.h"

namespace {

using ludmark::ClipGainInputs;
using ludmark::FrameRange;
using ludmark::GainCurve;
using ludmark::GainSpan;

// Checks how a gain curve is built, compared and applied, with small note lists and audio whose
// expected numbers can be worked out by hand. Note edits and leveling offsets, both in dB, become
// linear gains on half-open frame spans; analysed notes missing from the edited list become spans
// of gain 0. Applying a curve multiplies a buffer, with ramps inside the edges of a span, and two
// curves can be compared for the ranges where they differ. Frames outside the spans have gain 1.
pitch::Note note(std::uint64_t id, std::uint64_t start, std::uint64_t end) {
  return pitch::Note{
      pitch::NoteId{id}, {start, end}, *pitch::PitchHz::from_hz(220.0f), 0.9f, {}, {}};
}

pitch::NoteSequence sequence(std::vector<pitch::Note> notes) {
  pitch::NoteSequence s;
  s.rate = 8000;
  s.notes = std::move(notes);
  s.next_id = 100;
  return s;
}

pitch::NoteEdit gain_edit(std::uint64_t id, float gain_db) {
  pitch::NoteEdit e;
  e.id = pitch::NoteId{id};
  e.gain_db = gain_db;
  return e;
}

// Mono audio whose note i (100 frames each from 0) has amplitude levels[i].
pcm::AudioBuffer stepped_audio(const std::vector<float>& levels, std::uint32_t rate = 8000) {
  std::vector<float> samples;
  for (float level : levels) {
    samples.insert(samples.end(), 100, level);
  }
  return pcm::AudioBuffer(pcm::ChannelLayout::mono(), std::move(samples), rate);
}

TEST(GainCurve, RmsRangeReadsBothStorageOrdersAndClampsTheRange) {
  const pcm::AudioBuffer interleaved(pcm::ChannelLayout::stereo(), {3, 4, 3, 4, 0, 0}, 8000);
  const pcm::AudioBuffer planar(pcm::ChannelLayout::stereo(), {3, 3, 0, 4, 4, 0}, 8000, true);
  for (const auto* buffer : {&interleaved, &planar}) {
    // The mean square runs over both channels: (9 + 16 + 9 + 16) / 4 = 12.5. Reading either buffer
    // in the other's storage order would mix in a zero from the silent last frame.
    EXPECT_FLOAT_EQ(ludmark::rms_range(*buffer, 0, 2), std::sqrt(12.5f));
    EXPECT_FLOAT_EQ(ludmark::rms_range(*buffer, 2, 99), 0.0f);
    EXPECT_EQ(ludmark::rms_range(*buffer, 2, 1), 0.0f);
  }
  EXPECT_EQ(ludmark::rms_range(pcm::AudioBuffer{}, 0, 10), 0.0f);
}

TEST(GainCurve, LevelingBelowThresholdKeepsOnlyNotesWithAnAudibleEditGain) {
  const auto notes = sequence({note(1, 0, 100), note(2, 100, 200), note(3, 200, 300)});
  const auto audio = stepped_audio({0.1f, 0.5f, 0.9f});
  const std::vector<pitch::NoteEdit> edits{gain_edit(1, 0.019f), gain_edit(2, -0.02f),
                                           gain_edit(3, std::numeric_limits<float>::quiet_NaN())};
  ClipGainInputs inputs{&notes, nullptr, edits, {}, &audio};
  // This amount is too small to count, so the unequal note levels add nothing and the edit gains
  // decide alone: 0.019 dB is dropped, -0.02 dB makes a span, and NaN is treated as no gain.
  inputs.params.leveling = 0.0099f;
  const GainCurve curve = ludmark::build_gain_curve(inputs);
  ASSERT_EQ(curve.spans.size(), 1u);
  EXPECT_EQ(curve.spans[0].start, 100u);
  EXPECT_FLOAT_EQ(curve.spans[0].gain, std::pow(10.0f, -0.02f / 20.0f));
}

TEST(GainCurve, EditGainBeyondTheRangeIsClamped) {
  const auto n = note(7, 10, 20);
  const std::vector<pitch::NoteEdit> edits{gain_edit(7, 40.0f)};
  // The edit is matched by note id, the offset by the note's index, here 0. An edit of 40 dB is
  // held to 12 (a gain of about 3.98), and an offset of -30 dB to -24 (about 0.063).
  const auto span = ludmark::note_gain_lookup({edits, {}}, 0, n);
  ASSERT_TRUE(span);
  EXPECT_FLOAT_EQ(span->gain, std::pow(10.0f, 12.0f / 20.0f));
  const std::vector<float> offsets{-30.0f};
  EXPECT_FLOAT_EQ(ludmark::note_gain_lookup({{}, offsets}, 0, n)->gain,
                  std::pow(10.0f, -24.0f / 20.0f));
}

TEST(GainCurve, LevelingPullsNotesTowardsTheMedianWithinTheLimit) {
  const auto audio = stepped_audio({0.01f, 0.1f, 0.2f, 0.00001f});
  const auto one = sequence({note(1, 100, 200)});
  EXPECT_EQ(ludmark::leveling_offsets(one.notes, audio, 1.0f), std::vector<float>{0.0f});

  const auto all =
      sequence({note(1, 0, 100), note(2, 100, 200), note(3, 200, 300), note(4, 300, 400)});
  // The fourth note is too quiet to count towards the median but still gets an offset. For the
  // first, 0.425 * 20 * log10(0.1 / 0.018) is about 6.3 dB, cut to 4.25; the third gets about -2.6
  // dB.
  const auto offsets = ludmark::leveling_offsets(all.notes, audio, 0.5f);
  ASSERT_EQ(offsets.size(), 4u);
  const float limit = 4.25f;
  // Median of {0.01, 0.1, 0.2} is 0.1; floor 0.018.
  EXPECT_FLOAT_EQ(offsets[0], limit);
  EXPECT_FLOAT_EQ(offsets[1], 0.0f);
  EXPECT_FLOAT_EQ(offsets[2], 0.425f * 20.0f * std::log10(0.1f / 0.2f));
  EXPECT_FLOAT_EQ(offsets[3], limit);  // silent: measured against the floor, still bounded
  EXPECT_EQ(ludmark::leveling_offsets(all.notes, audio, -1.0f), std::vector<float>(4, 0.0f));
}

TEST(GainCurve, DeletedNotesFallSilentBeyondTheMinimumGap) {
  const auto analysed = sequence({note(1, 0, 1000)});
  struct Case {
    std::vector<pitch::Note> kept;
    std::vector<FrameRange> regions;
  };
  // A region is a stretch that an analysed note covers and no kept note does. In the last row the
  // hole [200, 240) is 40 frames long, under min_gap, and is dropped.
  const std::vector<Case> cases{
      {{note(2, 79, 1000)}, {}},         // 79 frames < min_gap 80 at 8000 Hz
      {{note(2, 80, 1000)}, {{0, 80}}},  // exactly min_gap
      {{note(2, 0, 500)}, {{500, 1000}}},
      {{note(2, 100, 200), note(3, 240, 300)}, {{0, 100}, {300, 1000}}},
  };
  for (const auto& c : cases) {
    const auto edited = sequence(c.kept);
    EXPECT_EQ(ludmark::removed_note_regions(&edited, &analysed, 8000), c.regions);
  }
  // Two regions 40 frames apart (min_gap / 2) become one; 41 apart stay two.
  const auto two = sequence({note(1, 0, 100), note(2, 140, 300)});
  // An empty edited sequence means that all the notes were deleted, whereas a null one, as in the
  // last check, means there are no edits and gives no regions.
  const auto none = sequence({});
  EXPECT_EQ(ludmark::removed_note_regions(&none, &two, 8000), (std::vector<FrameRange>{{0, 300}}));
  const auto apart = sequence({note(1, 0, 100), note(2, 141, 300)});
  EXPECT_EQ(ludmark::removed_note_regions(&none, &apart, 8000),
            (std::vector<FrameRange>{{0, 100}, {141, 300}}));
  EXPECT_TRUE(ludmark::removed_note_regions(nullptr, &analysed, 8000).empty());
}

TEST(GainCurve, CurveHoldsNoteSpansAndSilenceSortedByStart) {
  const auto analysed = sequence({note(1, 0, 100), note(2, 100, 200), note(3, 200, 300)});
  const auto edited = sequence({note(2, 100, 200), note(3, 200, 300)});
  const auto audio = stepped_audio({0.5f, 0.5f, 0.5f});
  const std::vector<pitch::NoteEdit> edits{gain_edit(3, -6.0f)};
  const ClipGainInputs inputs{&edited, &analysed, edits, {}, &audio};
  const GainCurve curve = ludmark::build_gain_curve(inputs);
  // Note 1 is gone and becomes silence, note 3 gets its -6 dB, and note 2, at unity, makes no
  // span.
  ASSERT_EQ(curve.spans.size(), 2u);
  EXPECT_EQ(curve.spans[0], (GainSpan{0, 100, 0.0f}));
  EXPECT_EQ(curve.spans[1].start, 200u);
  EXPECT_EQ(ludmark::removed_region_curve(inputs).spans, (std::vector<GainSpan>{{0, 100, 0.0f}}));
  // Without edited notes the analysis is never silenced.
  const ClipGainInputs unedited{nullptr, &analysed, edits, {}, &audio};
  EXPECT_TRUE(ludmark::removed_region_curve(unedited).spans.empty());
}

TEST(GainCurve, GainAtTreatsTheEndAsOutside) {
  const GainCurve curve{{{10, 20, 0.5f}, {20, 30, 2.0f}}};
  EXPECT_EQ(GainCurve{}.gain_at(5), 1.0f);
  EXPECT_EQ(curve.gain_at(9), 1.0f);
  EXPECT_EQ(curve.gain_at(10), 0.5f);
  EXPECT_EQ(curve.gain_at(20), 2.0f);
  EXPECT_EQ(curve.gain_at(30), 1.0f);
}

TEST(GainCurve, ApplyRampsIntoAndOutOfASilentSpan) {
  pcm::AudioBuffer buffer(pcm::ChannelLayout::mono(), std::vector<float>(10000, 1.0f), 48000);
  GainCurve{{{0, 10000, 0.0f}}}.apply(buffer, 0, 48000);
  // The ramp takes 288 frames at 48000 Hz (6 ms) and lies inside the span: frame 0 is still 1,
  // frames 288 to 9711 are silent, and the way back starts at 10000 - 288 = 9712.
  EXPECT_EQ(buffer.samples[0], 1.0f);
  EXPECT_GT(buffer.samples[287], 0.0f);
  EXPECT_EQ(buffer.samples[288], 0.0f);
  EXPECT_EQ(buffer.samples[9711], 0.0f);
  EXPECT_GT(buffer.samples[9712], 0.0f);
  EXPECT_EQ(buffer.samples[9999], 1.0f);
  for (std::size_t i = 1; i < 288; ++i) {
    EXPECT_LT(buffer.samples[i], buffer.samples[i - 1]);
  }
}

TEST(GainCurve, ApplyMeetsAdjacentSpansHalfwayAndShortSpansRampOverHalf) {
  pcm::AudioBuffer adjacent(pcm::ChannelLayout::mono(), std::vector<float>(2000, 1.0f), 48000);
  GainCurve{{{0, 1000, 0.5f}, {1000, 2000, 1.5f}}}.apply(adjacent, 0, 48000);
  // At the shared edge both ramps aim for (0.5 + 1.5) / 2 = 1. Frame 500 is more than 288 frames
  // from either edge, so it has the exact span gain.
  EXPECT_NEAR(adjacent.samples[999], 1.0f, 1e-2f);
  EXPECT_NEAR(adjacent.samples[1000], 1.0f, 1e-2f);
  EXPECT_EQ(adjacent.samples[500], 0.5f);

  // Two ramps of 288 frames don't fit into 100, so each is held to 50 and the gain comes close to
  // 0 just around the middle.
  pcm::AudioBuffer short_span(pcm::ChannelLayout::mono(), std::vector<float>(100, 1.0f), 48000);
  GainCurve{{{0, 100, 0.0f}}}.apply(short_span, 0, 48000);
  EXPECT_GT(short_span.samples[49], 0.0f);
  EXPECT_GT(short_span.samples[50], 0.0f);  // the ramp back out over the last 50
  EXPECT_LT(short_span.samples[49], 0.01f);

  pcm::AudioBuffer one(pcm::ChannelLayout::stereo(), std::vector<float>(6, 1.0f), 48000);
  // The buffer starts at frame 10, so span frame 11 is its second frame, in both channels. A
  // single frame leaves no room for a ramp and takes the full gain.
  GainCurve{{{11, 12, 0.25f}}}.apply(one, 10, 48000);
  EXPECT_EQ(one.samples, (std::vector<float>{1, 1, 0.25f, 0.25f, 1, 1}));
}

TEST(GainCurve, ApplyInPiecesEqualsApplyingWhole) {
  const GainCurve curve{{{100, 900, 0.5f}, {900, 1500, 0.0f}, {2000, 2600, 1.5f}}};
  pcm::AudioBuffer whole(pcm::ChannelLayout::stereo(), std::vector<float>(6000, 1.0f), 8000);
  curve.apply(whole, 0, 8000);
  std::vector<float> pieces;
  // The inner cuts 450, 1200 and 2300 all fall inside a span. Ramps must come from the span's own
  // edges; taken from the edges of a piece, they would disturb the samples at the cuts and break
  // the exact match.
  const std::uint64_t cuts[] = {0, 450, 1200, 2300, 3000};
  for (std::size_t p = 0; p + 1 < std::size(cuts); ++p) {
    const std::uint64_t first = cuts[p];
    const std::uint64_t last = cuts[p + 1];
    pcm::AudioBuffer piece(pcm::ChannelLayout::stereo(),
                           std::vector<float>(2 * (last - first), 1.0f), 8000);
    curve.apply(piece, first, 8000);
    pieces.insert(pieces.end(), piece.samples.begin(), piece.samples.end());
  }
  EXPECT_EQ(pieces, whole.samples);
  for (std::uint64_t f = 0; f < 3000; ++f) {
    if (curve.gain_at(f) == 1.0f) {
      EXPECT_EQ(whole.samples[2 * f], 1.0f) << f;
    }
  }
}

TEST(GainCurve, ApplyStoresAnOverflowingProductAsZero) {
  // 3e38 * 4 exceeds the largest float, about 3.4e38, and would become infinite. The second frame
  // lies past the span and keeps its value.
  pcm::AudioBuffer buffer(pcm::ChannelLayout::mono(), {3e38f, 1.0f}, 48000);
  GainCurve{{{0, 1, 4.0f}}}.apply(buffer, 0, 48000);
  EXPECT_EQ(buffer.samples, (std::vector<float>{0.0f, 1.0f}));
}

TEST(GainCurve, ChangedSpansIgnoreTinyDifferencesAndNeverMerge) {
  const GainCurve old_curve{{{0, 100, 0.5f}, {200, 300, 2.0f}}};
  EXPECT_TRUE(ludmark::changed_gain_spans(old_curve, old_curve).empty());
  EXPECT_TRUE(ludmark::changed_gain_spans(old_curve, {{{0, 100, 0.5f + 0.9e-4f}, {200, 300, 2.0f}}})
                  .empty());
  const GainCurve moved{{{50, 100, 0.5f}, {200, 300, 2.0f}}};
  EXPECT_EQ(ludmark::changed_gain_spans(old_curve, moved), (std::vector<FrameRange>{{0, 50}}));
  // [0, 100) goes from 0.5 to 0.7 and [100, 200) from no span, which is gain 1, to 2; they touch
  // but stay two ranges. [200, 300) has gain 2 in both curves and is left out.
  const GainCurve louder{{{0, 100, 0.7f}, {100, 300, 2.0f}}};
  EXPECT_EQ(ludmark::changed_gain_spans(old_curve, louder),
            (std::vector<FrameRange>{{0, 100}, {100, 200}}));
  // eq compares the gains as floats, so a curve that holds a NaN differs even from itself.
  const GainCurve nan{{{0, 100, std::numeric_limits<float>::quiet_NaN()}}};
  EXPECT_FALSE(nan.eq(nan));
}

}  // namespace
