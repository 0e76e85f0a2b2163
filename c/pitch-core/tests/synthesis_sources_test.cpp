// Resynthesis sources and geometry: preparation and epoch tracking, the render
// geometry, pitch change spans and changed render spans.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include "pitch/synthesis/prepared_source.h"
#include "pitch/synthesis/render_region.h"
#include "pitch_test/synthesis_fixtures.h"

namespace pitch {
namespace {

using namespace pitch_test;

// Checks how a recorded voice is prepared for resynthesis and how the stretches to render again
// are worked out. The tests wrap a buffer and a pitch curve in shared pointers, pass both to
// PreparedSource::prepare and read back epoch runs, which hold one mark per period of the voice.
// Others compare source and target curves through pitch_change_spans and changed_render_spans; the
// two paths meet where a prepared source limits the changes to its own runs. The last tests cover
// the frame arithmetic underneath: rate conversion geometry, bounded interpolation and blending by
// gain.
std::shared_ptr<const pcm::AudioBuffer> shared(pcm::AudioBuffer audio) {
  return std::make_shared<const pcm::AudioBuffer>(std::move(audio));
}
std::shared_ptr<const SourcePitchCurve> shared(SourcePitchCurve curve) {
  return std::make_shared<const SourcePitchCurve>(std::move(curve));
}

std::string text_of(const SynthesisError& e) {
  return error_text(e);
}

// The mono vowel and both stereo variants must give the same span and spacing, so the channel
// layout may not shift the tracking. A period of 320 frames at 48000 Hz is a 150 Hz voice.
TEST(PreparedSource, TracksOneEpochPerPeriodOfTheVowel) {
  for (const pcm::AudioBuffer& audio : {vowel_mono(), vowel_stereo(false), vowel_stereo(true)}) {
    auto prepared =
        PreparedSource::prepare(shared(audio), shared(flat_curve(kVoiced)), pcm::CancelToken());
    ASSERT_TRUE(prepared) << prepared.error();
    // One unbroken voiced stretch gives one run. This has to be an ASSERT, because the next line
    // indexes the first run.
    ASSERT_EQ(prepared->runs().size(), 1u) << audio.channels();
    const EpochRun& run = prepared->runs()[0];
    EXPECT_EQ(run.span_start, 2560u);
    EXPECT_EQ(run.span_end, 45824u);
    EXPECT_EQ(run.first, run.epochs.front());
    EXPECT_EQ(run.last, run.epochs.back());
    // 320 frames per period; the run covers the span but for its ends.
    EXPECT_LT(run.first, 2560u + 320u);
    // The last mark may fall short of the span's end by less than two periods, 640 frames; the
    // first must come within one period of its start.
    EXPECT_GT(run.last, 45824u - 2 * 320u);
    std::uint64_t largest = 0;
    for (std::size_t i = 1; i < run.epochs.size(); ++i) {
      // The subtraction is unsigned, so marks out of order would wrap to a huge step and fail the
      // check below. The loop therefore proves ascending order as well as spacing.
      const std::uint64_t step = run.epochs[i] - run.epochs[i - 1];
      EXPECT_NEAR(static_cast<double>(step), 320.0, 1.0) << i;
      largest = std::max(largest, step);
    }
    // max_interval is the widest gap between neighbouring marks of the run, not the average
    // period.
    EXPECT_EQ(run.max_interval, largest);
    // Without a region argument, prepare covers the whole source.
    EXPECT_EQ(prepared->region_start(), 0u);
    EXPECT_EQ(prepared->region_end(), kVowelFrames);
  }
}

TEST(PreparedSource, ASpanOpenedBeforeTheNoteSoundsStillMarksItsPulses) {
  // The vowel after 200 ms of silence, rising over 30 ms. Its marks keep one phase to the pulses
  // (320 frames apart); a span that opens 384 frames early, as pitch frames
  // centred on windows reaching the onset do, must find that phase too and
  // not one set by the silence or the first faint samples.
  constexpr std::uint64_t kOnset = 9600;
  // The silence and the shortened note add up to kVowelFrames again. The curve describes that many
  // frames, and prepare refuses a curve whose length differs from the audio's.
  std::vector<float> samples(kOnset, 0.0f);
  const pcm::AudioBuffer note = vowel_mono(kVowelFrames - kOnset);
  samples.insert(samples.end(), note.samples.begin(), note.samples.end());
  // A linear fade over 1440 frames, 30 ms at 48000 Hz. The first factor is 0, so the note's very
  // first sample is silent too.
  for (std::uint64_t i = 0; i < 1440; ++i) samples[kOnset + i] *= static_cast<float>(i) / 1440.0f;
  const auto audio = shared(pcm::AudioBuffer(pcm::ChannelLayout::mono(), samples, kVowelRate));
  // Gives the position of the marks within a 320-frame period counted from the onset, or nothing
  // when tracking did not yield exactly one run.
  const auto phase_from = [&](std::uint64_t span_start) -> std::optional<std::uint64_t> {
    auto prepared = PreparedSource::prepare(audio, shared(flat_curve({span_start, kVoiced.second})),
                                            pcm::CancelToken());
    if (!prepared || prepared->runs().size() != 1) return std::nullopt;
    // The eleventh mark lies about 3200 frames after the first. Even with a span that opens 384
    // frames early it is past both the onset and the fade, so the unsigned difference cannot wrap
    // and the phase is read from the settled note.
    return (prepared->runs()[0].epochs[10] - kOnset) % 320;
  };
  const auto settled = phase_from(kOnset + 1280);  // well inside the note
  const auto early = phase_from(kOnset - 384);
  ASSERT_TRUE(settled && early);
  // Phases lie on a circle of 320 frames, so the shorter way round counts. Phases 319 and 1 are
  // 318 apart in plain numbers but 2 on the circle, which passes.
  const std::uint64_t apart = *early > *settled ? *early - *settled : *settled - *early;
  EXPECT_LE(std::min(apart, 320 - apart), 2u) << *early << " vs " << *settled;
}

// Having nothing to track is not an error: prepare succeeds and returns no runs. The pitch limits
// are 25 Hz and a fifth of the sample rate, 9600 Hz at 48000 Hz, so the cases sit just outside at
// 24 and 9700 Hz.
TEST(PreparedSource, CurvesWithoutTrackablePitchGiveNoRuns) {
  const auto audio = shared(vowel_mono());
  struct Case {
    const char* name;
    SourcePitchCurve curve;
  } cases[] = {
      {"no voiced point", flat_curve({0, 0})},
      {"voiced below 25 Hz", flat_curve(kVoiced, 24.0f)},
      {"voiced above a fifth of the rate", flat_curve(kVoiced, 9700.0f)},
      {"no points", *SourcePitchCurve::create({}, kVowelRate, kVowelFrames)},
      // Three periods leave at most three epochs.
      {"too short a voiced stretch", flat_curve({10240, 10240 + 3 * 256})},
  };
  for (Case& c : cases) {
    // Moves the curve out of the case, which is why the loop takes the cases by non-const
    // reference; only the name may be used afterwards.
    auto prepared = PreparedSource::prepare(audio, shared(std::move(c.curve)), pcm::CancelToken());
    ASSERT_TRUE(prepared) << c.name;
    EXPECT_TRUE(prepared->runs().empty()) << c.name;
  }
  // Silence where the curve says voiced: the templates have no energy.
  auto silent = PreparedSource::prepare(
      shared(pcm::AudioBuffer(pcm::ChannelLayout::mono(), std::vector<float>(kVowelFrames, 0.0f),
                              kVowelRate)),
      shared(flat_curve(kVoiced)), pcm::CancelToken());
  ASSERT_TRUE(silent);
  EXPECT_TRUE(silent->runs().empty());
}

// A region selects spans but does not cut them. 10000 .. 12000 lies inside the first span, and the
// run still reports that span's start at 2560.
TEST(PreparedSource, RegionsTrackOnlyTheSpansTheyMeetAndEachWhole) {
  const auto audio = shared(vowel_mono());
  // Two voiced spans: 2560 .. 20224 and 25600 .. 45824.
  std::vector<PitchPoint> points = flat_curve(kVoiced).points();
  // Clearing the pitch of the points from 20224 up to, but not including, 25600 splits the single
  // voiced stretch in two.
  for (PitchPoint& p : points) {
    if (p.position >= 20224 && p.position < 25600) p.pitch.reset();
  }
  const auto curve = shared(*SourcePitchCurve::create(points, kVowelRate, kVowelFrames));
  // Regions are half open: 0 .. 2560 only touches the first span and gives no run. Empty and
  // reversed regions are accepted and also give none.
  struct Case {
    FrameSpan region;
    std::vector<std::uint64_t> span_starts;
  } cases[] = {
      {{0, kVowelFrames}, {2560, 25600}},
      {{10000, 12000}, {2560}},
      {{20224, 25600}, {}},
      {{20000, 30000}, {2560, 25600}},
      {{30000, 30000}, {}},
      {{30000, 10000}, {}},
      {{0, 2560}, {}},
  };
  for (const Case& c : cases) {
    auto prepared = PreparedSource::prepare(audio, curve, c.region, pcm::CancelToken());
    ASSERT_TRUE(prepared) << c.region.first;
    std::vector<std::uint64_t> starts;
    for (const EpochRun& run : prepared->runs()) starts.push_back(run.span_start);
    EXPECT_EQ(starts, c.span_starts) << c.region.first << ".." << c.region.second;
    // The region comes back as it was passed, even when it is empty or reversed.
    EXPECT_EQ(prepared->region_start(), c.region.first);
    EXPECT_EQ(prepared->region_end(), c.region.second);
  }
}

TEST(PreparedSource, RefusesBadInputInOrder) {
  const auto audio = shared(vowel_mono());
  const auto curve = shared(flat_curve(kVoiced));
  pcm::CancelToken cancelled;
  cancelled.cancel();
  std::vector<float> with_nan = testing_support::vowel(kVowelRate, kVowelFrames);
  // Frame 100 lies before the voiced span begins at 2560, yet the sample is refused, so the check
  // for finite audio reaches beyond the voiced frames.
  with_nan[100] = std::numeric_limits<float>::quiet_NaN();
  const auto nan_audio = shared(pcm::AudioBuffer(pcm::ChannelLayout::mono(), with_nan, kVowelRate));
  // The short buffer and its curve agree in length and rate, which leaves the rate of 7999 Hz, one
  // below the minimum, as the only fault.
  const auto slow =
      shared(pcm::AudioBuffer(pcm::ChannelLayout::mono(), std::vector<float>(1000), 7999));
  const auto slow_curve = shared(flat_curve({0, 0}, 150.0f, 1000, 7999));
  struct Case {
    const char* name;
    std::shared_ptr<const pcm::AudioBuffer> audio;
    std::shared_ptr<const SourcePitchCurve> curve;
    FrameSpan region;
    // Null stands for the token that was never cancelled, chosen in the loop below.
    const pcm::CancelToken* cancel;
    std::string text;
  } cases[] = {
      {"cancelled", audio, curve, {0, kVowelFrames}, &cancelled, "synthesis cancelled"},
      {"rate",
       slow,
       slow_curve,
       {0, 1000},
       nullptr,
       "invalid synthesis input: sample rate must be 8000 to 192000 Hz"},
      {"curve of another length",
       audio,
       shared(flat_curve(kVoiced, 150.0f, kVowelFrames - 1)),
       {0, 10},
       nullptr,
       "invalid synthesis input: pitch curve does not match the PCM time base"},
      {"curve of another rate",
       audio,
       shared(flat_curve(kVoiced, 150.0f, kVowelFrames, 44100)),
       {0, 10},
       nullptr,
       "invalid synthesis input: pitch curve does not match the PCM time base"},
      {"region past the source",
       audio,
       curve,
       {0, kVowelFrames + 1},
       nullptr,
       "invalid synthesis input: preparation region is outside the source"},
      {"nonfinite audio",
       nan_audio,
       curve,
       {0, kVowelFrames},
       nullptr,
       "PCM contains a nonfinite sample"},
  };
  const pcm::CancelToken open;
  for (const Case& c : cases) {
    auto prepared =
        PreparedSource::prepare(c.audio, c.curve, c.region, c.cancel ? *c.cancel : open);
    ASSERT_FALSE(prepared) << c.name;
    EXPECT_EQ(text_of(prepared.error()), c.text) << c.name;
  }
  // The plain audio and curve that the cases share do succeed, so each refusal comes from the one
  // thing its case changes.
  EXPECT_TRUE(PreparedSource::prepare(audio, curve, {0, kVowelFrames}, open));
}

// Positions scale by out / in and round to the nearest frame, halves up: from 44100 to 48000 Hz,
// 1000 becomes 1088.4, so 1088, and 2000 becomes 2176.9, so 2177. From 48000 to 44100 Hz, 2000
// becomes 1837.5, so 1838.
TEST(RenderGeometry, MapsSelectionsAndAddsTheInterpolationTaps) {
  struct Case {
    // An output rate of 0 keeps the source rate.
    std::uint32_t in, out;
    std::uint64_t frames;
    // No selection means the whole source.
    std::optional<FrameSpan> selection;
    // Three half-open spans, then the output rate: source frames to read, selection, output
    // frames. At 44100 to 48000 Hz, output frame 1088 falls at source 999.6 and reads from 999 -
    // 15 = 984. The last one, 2176, falls at 1999.2 and reads up to 1999 + 17 = 2016. The span is
    // clamped to the source, and equal rates add no margin.
    RenderGeometry expected;
  } cases[] = {
      {48000, 0, 100000, FrameSpan{1000, 2000}, {1000, 2000, 1000, 2000, 1000, 2000, 48000}},
      {48000, 48000, 100000, std::nullopt, {0, 100000, 0, 100000, 0, 100000, 48000}},
      {44100, 48000, 100000, FrameSpan{1000, 2000}, {984, 2016, 1000, 2000, 1088, 2177, 48000}},
      {44100, 48000, 100000, std::nullopt, {0, 100000, 0, 100000, 0, 108844, 48000}},
      {44100, 48000, 100000, FrameSpan{5, 99990}, {0, 100000, 5, 99990, 5, 108833, 48000}},
      {48000, 44100, 100000, FrameSpan{1000, 2000}, {985, 2016, 1000, 2000, 919, 1838, 44100}},
      // An empty output span keeps the selection as the context.
      {48000, 16000, 100000, FrameSpan{3, 4}, {3, 4, 3, 4, 1, 1, 16000}},
      {48000,
       16000,
       100000,
       FrameSpan{100000, 100000},
       {100000, 100000, 100000, 100000, 33333, 33333, 16000}},
  };
  for (const Case& c : cases) {
    auto g = render_geometry(c.in, c.frames, c.selection, c.out);
    ASSERT_TRUE(g) << c.in << " -> " << c.out;
    EXPECT_EQ(*g, c.expected) << c.in << " -> " << c.out;
  }
  // A reversed selection that lies within the source is reported as a size failure, not as a
  // bounds failure. In the last case the length times 192000 / 8000 = 24 no longer fits in 64
  // bits.
  struct Bad {
    std::uint32_t in, out;
    std::uint64_t frames;
    FrameSpan selection;
    std::string text;
  } bad[] = {
      {48000,
       7999,
       100,
       {0, 100},
       "invalid synthesis input: output sample rate must be 8000 to "
       "192000 Hz"},
      {48000,
       192001,
       100,
       {0, 100},
       "invalid synthesis input: output sample rate must be 8000 "
       "to 192000 Hz"},
      {48000, 0, 100, {0, 101}, "invalid synthesis input: render selection is outside the source"},
      {48000, 0, 100, {50, 40}, "synthesis result is too large to allocate"},
      {8000,
       192000,
       std::numeric_limits<std::uint64_t>::max(),
       {0, std::numeric_limits<std::uint64_t>::max()},
       "synthesis result is too large to allocate"},
  };
  for (const Bad& c : bad) {
    auto g = render_geometry(c.in, c.frames, c.selection, c.out);
    ASSERT_FALSE(g) << c.text;
    EXPECT_EQ(text_of(g.error()), c.text);
  }
  EXPECT_TRUE(render_geometry(48000, 100, FrameSpan{0, 100}, 0));
}

TEST(PitchChangeSpans, FindWhereBothCurvesAreVoicedAndDiffer) {
  const SourcePitchCurve source = flat_curve(kVoiced);
  // The two offsets bracket the tolerance: 0.004 cents counts as the same pitch, 0.006 cents as a
  // change. Dividing by 100 turns cents into semitones.
  const double tiny = 0.004 / 100.0, small = 0.006 / 100.0;  // in semitones
  struct Case {
    const char* name;
    SourcePitchCurve target;
    // Curve points are 256 frames apart and the pitch glides between them. Shifting 10240 .. 20480
    // therefore changes the sound from the unshifted point before it, 10240 - 256 = 9984. Changes
    // that touch become one span, even when one goes up and the other down.
    std::vector<FrameSpan> spans;
  } cases[] = {
      {"identical", source, {}},
      {"0.004 cents apart", shifted(source, {0, kVowelFrames}, tiny), {}},
      {"0.006 cents apart", shifted(source, {0, kVowelFrames}, small), {{2560, 45824}}},
      // The glides into and out of the shifted points belong to the change.
      {"one note up", shifted(source, {10240, 20480}, 3.0), {{9984, 20480}}},
      {"two notes side by side",
       shifted(shifted(source, {10240, 15360}, 3.0), {15360, 20480}, -2.0),
       {{9984, 20480}}},
      {"two notes apart",
       shifted(shifted(source, {10240, 15360}, 3.0), {30720, 35840}, -2.0),
       {{9984, 15360}, {30464, 35840}}},
      // Where only the target is voiced nothing changes.
      {"voiced only in the target", flat_curve({0, kVowelFrames}, 150.0f), {}},
      {"unvoiced target", flat_curve({0, 0}), {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pitch_change_spans(source, c.target), c.spans) << c.name;
  }
}

// Changes are compared as whole spans. When a shift grows from 20480 to 25600 the answer is all of
// 9984 .. 25600, not just the new tail, while a span that is the same in both targets is left out.
TEST(ChangedRenderSpans, CompareTwoTargetsOverTheSourceOrInsideRuns) {
  const SourcePitchCurve source = flat_curve(kVoiced);
  const SourcePitchCurve up = shifted(source, {10240, 20480}, 3.0);
  const SourcePitchCurve more = shifted(source, {10240, 20480}, 4.0);
  const SourcePitchCurve wider = shifted(source, {10240, 25600}, 3.0);
  const SourcePitchCurve both = shifted(up, {30720, 35840}, 1.0);
  struct Case {
    const char* name;
    // The cases refer to the curves declared above, so those have to stay alive for as long as the
    // table is used.
    const SourcePitchCurve& old_target;
    const SourcePitchCurve& new_target;
    std::vector<FrameSpan> spans;
  } cases[] = {
      {"identical targets", up, up, {}},
      {"identical but the source", source, source, {}},
      {"same span, other pitch", up, more, {{9984, 20480}}},
      {"a span longer at one end", up, wider, {{9984, 25600}}},
      {"a span added", up, both, {{30464, 35840}}},
      {"a span removed", both, up, {{30464, 35840}}},
      {"from no change", source, up, {{9984, 20480}}},
  };
  for (const Case& c : cases) {
    auto spans = changed_render_spans(source, c.old_target, c.new_target, std::nullopt);
    ASSERT_TRUE(spans) << c.name;
    EXPECT_EQ(*spans, c.spans) << c.name;
  }
  // Inside runs: only the runs' windows count.
  EpochRun run{{12000, 12320, 12640, 16000}, 12000, 16000, 2560, 45824, 3360};
  // Built by hand, so max_interval must match the marks: 33000 - 32000 = 1000 here, and 16000 -
  // 12640 = 3360 in the run before.
  EpochRun later{{31000, 31500, 32000, 33000}, 31000, 33000, 2560, 45824, 1000};
  const std::vector<EpochRun> runs = {run, later};
  // The change over 9984 .. 20480 is cut to the first run, 12000 .. 16000. The second run lies
  // outside the change and adds nothing.
  EXPECT_EQ(*changed_render_spans(source, up, more, runs),
            (std::vector<FrameSpan>{{12000, 16000}}));
  EXPECT_EQ(*changed_render_spans(source, up, both, runs),
            (std::vector<FrameSpan>{{31000, 33000}}));
  // A change that no run covers vanishes. A supplied list of runs is a limit, whereas nullopt in
  // the calls above applies none.
  EXPECT_EQ(*changed_render_spans(source, up, both, std::span(runs).first(1)),
            std::vector<FrameSpan>{});
  // Three clocks must agree.
  const SourcePitchCurve shorter = flat_curve(kVoiced, 150.0f, kVowelFrames - 256);
  const SourcePitchCurve other_rate = flat_curve(kVoiced, 150.0f, kVowelFrames, 44100);
  for (const SourcePitchCurve* odd : {&shorter, &other_rate}) {
    auto spans = changed_render_spans(source, up, *odd, std::nullopt);
    ASSERT_FALSE(spans);
    EXPECT_EQ(text_of(spans.error()), "invalid synthesis input: mismatched pitch change clocks");
    // The odd curve is refused as the old target just as it is as the new one.
    EXPECT_FALSE(changed_render_spans(source, *odd, up, std::nullopt));
  }
}

TEST(ChangedRenderSpans, PreparedSourcesPassTheirRunsOnlyWhenPreparedWhole) {
  const auto audio = shared(vowel_mono());
  const auto curve = shared(flat_curve(kVoiced));
  const SourcePitchCurve up = shifted(*curve, {0, 8000}, 3.0);
  // The first epoch run starts a little after the voiced span does; the shifted
  // points end at 7936, and the glide back reaches 8192.
  auto whole = PreparedSource::prepare(audio, curve, pcm::CancelToken());
  auto part = PreparedSource::prepare(audio, curve, {0, 30000}, pcm::CancelToken());
  ASSERT_TRUE(whole && part);
  const std::uint64_t first = whole->runs()[0].first;
  // Without this gap the two expectations below would name the same span and could not tell the
  // two sources apart.
  ASSERT_GT(first, 2560u);
  EXPECT_EQ(*whole->changed_spans(*curve, up), (std::vector<FrameSpan>{{first, 8192}}));
  // A source prepared for part of the audio applies no run limits, so the change starts at the
  // voiced span itself, 2560.
  EXPECT_EQ(*part->changed_spans(*curve, up), (std::vector<FrameSpan>{{2560, 8192}}));
}

TEST(InterpolateFrame, KeepsReadsInsideTheBounds) {
  // 100 outside frames 10 .. 19, 1 inside: reads bounded to 10 .. 20 see only ones.
  std::vector<float> x(30, 100.0f);
  for (std::size_t i = 10; i < 20; ++i) x[i] = 1.0f;
  const auto kernel = *resample::SincInterpolator::create(1.0);
  const pcm::AudioBuffer mono(pcm::ChannelLayout::mono(), x, 48000);
  const pcm::AudioBuffer stereo(pcm::ChannelLayout::stereo(), testing_support::interleave({x, x}),
                                48000);
  // Indices 0, 9 and 25 lie outside the bounds themselves and must still read only ones. A single
  // sample of 100 leaking in with any real weight would break the tolerance.
  for (std::uint64_t index : {0u, 9u, 10u, 14u, 19u, 25u}) {
    for (double fraction : {0.0, 0.3, 0.99}) {
      const auto a = interpolate_frame(mono, kernel, index, fraction, 10, 20);
      EXPECT_NEAR(a.first, 1.0f, 1e-5f) << index << " " << fraction;
      // Mono leaves the second value at zero instead of repeating the first.
      EXPECT_EQ(a.second, 0.0f);
      const auto b = interpolate_frame(stereo, kernel, index, fraction, 10, 20);
      EXPECT_NEAR(b.first, 1.0f, 1e-5f);
      EXPECT_NEAR(b.second, 1.0f, 1e-5f);
    }
  }
  // A slow sine is read back at fractional positions.
  const auto sine = testing_support::sine(440.0, 48000, 400, 0.5);
  const pcm::AudioBuffer tone(pcm::ChannelLayout::mono(), sine, 48000);
  for (double at : {100.25, 200.5, 333.75}) {
    // The position is split into a whole frame and a fraction: 200.5 becomes 200 and 0.5.
    const auto v = interpolate_frame(tone, kernel, static_cast<std::uint64_t>(at),
                                     at - std::floor(at), 0, 400);
    EXPECT_NEAR(v.first, 0.5 * std::sin(2 * M_PI * 440.0 * at / 48000.0), 1e-3) << at;
  }
}

TEST(RenderRegion, BlendsByGainAndCountsInsideTheSelection) {
  const pcm::AudioBuffer frames(pcm::ChannelLayout::stereo(), std::vector<float>(20, 1.0f), 48000,
                                true);
  // Frames are numbered in absolute terms: the buffer's first frame is 100 and the selection is
  // 102 .. 108, end excluded.
  RenderRegion region(frames, 100, 102, 108);
  ASSERT_TRUE(region.blend(100, 5.0, 5.0, 0.0, true));    // no gain: untouched
  ASSERT_TRUE(region.blend(101, 3.0, -1.0, 1.0, false));  // outside the selection
  // A blend mixes old and new by gain: 1 * 0.75 + 3 * 0.25 = 1.5 on the left and 1 * 0.75 - 1 *
  // 0.25 = 0.5 on the right.
  ASSERT_TRUE(region.blend(103, 3.0, -1.0, 0.25, true));  // counted, limited
  ASSERT_TRUE(region.blend(104, 2.0, 2.0, -1.0, true));   // negative gain: untouched
  ASSERT_TRUE(region.blend(107, 0.0, 0.0, 0.5, false));
  // The channels lie one after the other, ten samples each, so frame 103 is s[3] on the left and
  // s[13] on the right.
  const auto& s = region.buffer().samples;
  EXPECT_EQ(s[0], 1.0f);
  EXPECT_EQ(s[1], 3.0f);
  EXPECT_EQ(s[11], -1.0f);
  EXPECT_EQ(s[3], 1.5f);
  EXPECT_EQ(s[13], 0.5f);
  EXPECT_EQ(s[7], 0.5f);
  // Only 103 and 107 count: 101 is written but lies outside the selection, and 100 and 104 have no
  // positive gain. For the same reason the limited flag on 100 and 104 is not counted.
  EXPECT_EQ(region.stats().changed_frames, 2u);
  EXPECT_EQ(region.stats().limited_frames, 1u);
  // 1e39 is finite as a double but beyond the largest float, about 3.4e38, so the check has to
  // hold for the stored value.
  auto overflow = region.blend(105, 1e39, 0.0, 1.0, false);
  ASSERT_FALSE(overflow);
  EXPECT_EQ(text_of(overflow.error()), "synthesis produced nonfinite PCM");
  EXPECT_FALSE(region.blend(105, 0.0, std::numeric_limits<double>::quiet_NaN(), 1.0, false));
  // Refused blends leave the count as it was.
  EXPECT_EQ(region.stats().changed_frames, 2u);
}

}  // namespace
}  // namespace pitch
