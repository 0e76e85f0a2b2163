// Contour preparation: the checked 16 kHz mono signal, frames built from
// estimates (level, silence, voicing, positions) and the isolated-error repair.

#include "pitch/contour/analysis_pcm.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "pitch_test/fixtures.h"
#include "resample/convert.h"
#include "testing/signals.h"

namespace pitch {
namespace {

using pitch_test::mono;
using pitch_test::open_thresholds;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

TEST(PrepareAnalysisPcm, Mono16kIsBorrowedAndFramesCountWholeHops) {
  // The count is the number of whole hops of 256 but at least 1: 255 samples give 1, 511 still
  // give 1, and 512 give 2.
  struct Case {
    std::size_t samples;
    std::uint64_t frames;
  } cases[] = {{1, 1}, {100, 1}, {255, 1}, {256, 1}, {511, 1}, {512, 2}, {1000, 3}};
  for (const Case& c : cases) {
    // Must outlive the prepared signal, which reads these samples in place.
    const pcm::AudioBuffer source = mono(std::vector<float>(c.samples, 0.25f));
    auto pcm = prepare_analysis_pcm(source);
    ASSERT_TRUE(pcm) << c.samples;
    EXPECT_TRUE(pcm->is_borrowed());
    EXPECT_EQ(pcm->samples().data(), source.samples.data());  // no copy
    EXPECT_EQ(pcm->frame_count(), c.frames) << c.samples;
    EXPECT_EQ(pcm->source_frames(), c.samples);
    EXPECT_EQ(pcm->analysis_rate(), 16000u);
  }
  // 1000 samples: frames at 0, 256 and 512; samples 768..999 start no frame.
  const pcm::AudioBuffer source = mono(std::vector<float>(1000, 0.25f));
  auto pcm = prepare_analysis_pcm(source);
  ASSERT_TRUE(pcm);
  std::vector<std::uint64_t> positions;
  for (std::uint64_t k = 0; k < pcm->frame_count(); ++k) {
    positions.push_back(
        build_pitch_frame(*pcm, k, 220.0, 0.9f, open_thresholds())->analysis_position);
  }
  EXPECT_EQ(positions, (std::vector<std::uint64_t>{0, 256, 512}));
}

TEST(PrepareAnalysisPcm, OtherSourcesAreDownmixedAndConverted) {
  // Stereo 44.1 kHz: one second, left and right in opposite phase plus a shared tone,
  // so that the mono mix is exactly the shared tone.
  const auto tone = testing_support::sine(440.0, 44100, 44100, 0.4);
  const auto other = testing_support::sine(1000.0, 44100, 44100, 0.3);
  std::vector<float> left(44100), right(44100);
  for (std::size_t i = 0; i < 44100; ++i) {
    left[i] = tone[i] + other[i];
    right[i] = tone[i] - other[i];
  }
  const pcm::AudioBuffer stereo(pcm::ChannelLayout::stereo(),
                                testing_support::interleave({left, right}), 44100);
  auto pcm = prepare_analysis_pcm(stereo);
  ASSERT_TRUE(pcm);
  EXPECT_FALSE(pcm->is_borrowed());
  EXPECT_EQ(pcm->source_frames(), 44100u);
  EXPECT_EQ(pcm->source_rate(), 44100u);
  // Mixing to mono before the rate conversion is part of the expected result; the samples are
  // compared exactly, without a tolerance.
  const auto expected = resample::convert_rate(stereo.to_mono(), 16000);
  ASSERT_TRUE(expected);
  EXPECT_EQ(std::vector<float>(pcm->samples().begin(), pcm->samples().end()), expected->samples);

  // A 16 kHz stereo source is converted too (downmixed, same rate).
  const pcm::AudioBuffer stereo16(pcm::ChannelLayout::stereo(), {0.5f, 0.25f, -0.5f, 0.0f}, 16000);
  auto downmixed = prepare_analysis_pcm(stereo16);
  ASSERT_TRUE(downmixed);
  // Each output sample is the mean of a stereo pair: (0.5 + 0.25) / 2 = 0.375 and (-0.5 + 0) / 2 =
  // -0.25.
  EXPECT_EQ(std::vector<float>(downmixed->samples().begin(), downmixed->samples().end()),
            (std::vector<float>{0.375f, -0.25f}));
  EXPECT_EQ(downmixed->source_frames(), 2u);
}

// Separates the two refusals. A rate of 0 counts as malformed PCM, while 7999 Hz is well formed
// but out of range; a two-channel multi layout is refused although stereo is accepted.
TEST(PrepareAnalysisPcm, RefusesBadSources) {
  const char* kFormat = "expected finite mono or stereo PCM with complete frames";
  const char* kRange = "expected nonempty audio at 8000 to 192000 Hz";
  struct Case {
    const char* name;
    pcm::AudioBuffer source;
    const char* message;
  } cases[] = {
      {"NaN sample", mono({0.0f, kNaN}), kFormat},
      {"odd stereo", pcm::AudioBuffer(pcm::ChannelLayout::stereo(), {1, 2, 3}, 16000), kFormat},
      {"multi", pcm::AudioBuffer(pcm::ChannelLayout::multi(2), {1, 2}, 16000), kFormat},
      {"rate 0", mono({0.1f}, 0), kFormat},
      {"empty", mono({}), kRange},
      {"7999 Hz", mono({0.1f}, 7999), kRange},
      {"192001 Hz", mono({0.1f}, 192001), kRange},
  };
  for (const Case& c : cases) {
    auto pcm = prepare_analysis_pcm(c.source);
    ASSERT_FALSE(pcm) << c.name;
    EXPECT_EQ(pcm.error(), PitchAnalysisError::invalid_input(c.message)) << c.name;
  }
  // The limits themselves are accepted, each one hertz inside a refused case above.
  EXPECT_TRUE(prepare_analysis_pcm(mono({0.1f}, 8000)));
  EXPECT_TRUE(prepare_analysis_pcm(mono(std::vector<float>(10, 0.1f), 192000)));
  // One sample at 48 kHz converts to no analysis sample at all.
  auto none = prepare_analysis_pcm(mono({0.1f}, 48000));
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error(),
            PitchAnalysisError::invalid_input("no finite analysis PCM after rate conversion"));
  // Finite steps at the float limit overshoot it when converted.
  std::vector<float> steps(400, std::numeric_limits<float>::max());
  for (std::size_t i = 200; i < 400; ++i) steps[i] = -steps[i];
  // The rate has to differ from 16 kHz, because a mono source at 16 kHz is borrowed without any
  // conversion and could not overshoot.
  auto overflow = prepare_analysis_pcm(mono(steps, 44100));
  ASSERT_FALSE(overflow);
  EXPECT_EQ(overflow.error(),
            PitchAnalysisError::invalid_input("no finite analysis PCM after rate conversion"));
}

ContourThresholds voicing(float min_hz, float max_hz, float confidence, float level) {
  return {min_hz, max_hz, confidence, level, false};
}

TEST(BuildPitchFrame, LevelIsTheRmsOverFiveHundredTwelveSamples) {
  // 100 samples of 0.5: the level window holds them all, divided by 512.
  const pcm::AudioBuffer short_source = mono(std::vector<float>(100, 0.5f));
  auto pcm = prepare_analysis_pcm(short_source);
  ASSERT_TRUE(pcm);
  auto frame = build_pitch_frame(*pcm, 0, 220.0, 0.9f, open_thresholds());
  ASSERT_TRUE(frame);
  // The squares sum to 100 * 0.25 = 25, and the divisor stays 512 for a short signal, which gives
  // about -13.1 dBFS.
  EXPECT_FLOAT_EQ(frame->level_dbfs, static_cast<float>(20.0 * std::log10(std::sqrt(25.0 / 512))));
  EXPECT_EQ(frame->analysis_position, 0u);

  // Frame 2 of 1000 samples: window [256, 768) of a signal that is 1 only in [700, 800).
  std::vector<float> x(1000, 0.0f);
  for (std::size_t i = 700; i < 800; ++i) x[i] = 1.0f;
  const pcm::AudioBuffer source = mono(x);
  auto long_pcm = prepare_analysis_pcm(source);
  ASSERT_TRUE(long_pcm);
  auto f2 = build_pitch_frame(*long_pcm, 2, 220.0, 0.9f, open_thresholds());
  ASSERT_TRUE(f2);
  EXPECT_EQ(f2->analysis_position, 512u);
  // Of the 100 ones only those from 700 to 767 lie inside the window, so 68 squares are summed,
  // for about -8.8 dBFS.
  EXPECT_FLOAT_EQ(f2->level_dbfs, static_cast<float>(20.0 * std::log10(std::sqrt(68.0 / 512))));
  // Frame 0 peaks over [0, 256) only: silent although the level window is not empty.
  auto f0 = build_pitch_frame(*long_pcm, 0, 220.0, 0.9f, open_thresholds());
  ASSERT_TRUE(f0);
  EXPECT_FALSE(f0->pitch);
  // Silence clears the pitch and the confidence together, while the raw pair keeps what the
  // detector reported.
  EXPECT_EQ(f0->confidence, 0.0f);
  EXPECT_EQ(f0->raw_confidence, 0.9f);
  EXPECT_EQ(f0->raw_pitch_hz, 220.0);
  EXPECT_FLOAT_EQ(f0->level_dbfs, -140.0f);  // zero RMS, floored at 1e-7
}

TEST(BuildPitchFrame, VoicingNeedsEveryCondition) {
  const pcm::AudioBuffer source = mono(std::vector<float>(512, 0.1f));  // -20 dBFS, not silent
  auto pcm = prepare_analysis_pcm(source);
  ASSERT_TRUE(pcm);
  // Each unvoiced row breaks a single condition and otherwise passes like the first row, so a
  // failure names the rule at fault. The inclusive row puts pitch and confidence exactly on their
  // limits, but leaves the level half a decibel of room.
  struct Case {
    const char* name;
    std::optional<double> raw_pitch;
    float raw_confidence;
    ContourThresholds thresholds;
    bool voiced;
  } cases[] = {
      {"all pass", 220.0, 0.8f, voicing(100, 300, 0.5f, -30), true},
      {"bounds are inclusive", 300.0, 0.5f, voicing(100, 300, 0.5f, -20.5f), true},
      {"no estimate", std::nullopt, 0.8f, voicing(100, 300, 0.5f, -30), false},
      {"below min", 99.0, 0.8f, voicing(100, 300, 0.5f, -30), false},
      {"above max", 301.0, 0.8f, voicing(100, 300, 0.5f, -30), false},
      {"confidence too low", 220.0, 0.49f, voicing(100, 300, 0.5f, -30), false},
      {"level too low", 220.0, 0.8f, voicing(100, 300, 0.5f, -19), false},
  };
  for (const Case& c : cases) {
    // Frame 1 has the level window [0, 512), which the signal fills completely. Frame 0 would have
    // just 256 samples in its window and read about 3 dB lower, which would upset the level rows.
    auto frame = build_pitch_frame(*pcm, 1, c.raw_pitch, c.raw_confidence, c.thresholds);
    ASSERT_TRUE(frame) << c.name;
    EXPECT_EQ(frame->pitch.has_value(), c.voiced) << c.name;
    if (c.voiced) {
      // The voiced pitch is the estimate rounded to float; the raw value stays a double.
      EXPECT_EQ(frame->pitch->hz(), static_cast<float>(*c.raw_pitch)) << c.name;
    }
    EXPECT_EQ(frame->raw_pitch_hz, c.raw_pitch) << c.name;  // kept either way
    // An unvoiced frame keeps its confidence here, unlike a silent one, whose confidence is set to
    // 0.
    EXPECT_EQ(frame->confidence, c.raw_confidence) << c.name;
  }
}

TEST(BuildPitchFrame, RefusesEstimatesThatBreakTheFrameRules) {
  const pcm::AudioBuffer source = mono(std::vector<float>(256, 0.1f));
  auto pcm = prepare_analysis_pcm(source);
  ASSERT_TRUE(pcm);
  // The confidence rows use a valid pitch and the pitch rows a valid confidence, so each message
  // can come from one rule only.
  struct Case {
    std::optional<double> pitch;
    float confidence;
    const char* message;
  } cases[] = {
      {220.0, kNaN, "nonfinite or invalid confidence"},
      {220.0, -0.01f, "nonfinite or invalid confidence"},
      {220.0, 1.01f, "nonfinite or invalid confidence"},
      {0.0, 0.5f, "detector returned an invalid pitch"},
      {-5.0, 0.5f, "detector returned an invalid pitch"},
      {std::numeric_limits<double>::quiet_NaN(), 0.5f, "detector returned an invalid pitch"},
      {1e39, 0.5f, "detector returned an invalid pitch"},      // beyond the float range
      {0x1p-150, 0.5f, "detector returned an invalid pitch"},  // rounds to float zero
  };
  for (const Case& c : cases) {
    auto frame = build_pitch_frame(*pcm, 0, c.pitch, c.confidence, open_thresholds());
    ASSERT_FALSE(frame) << c.message;
    // Bad estimates are reported as inference errors, whereas a bad source is invalid input.
    EXPECT_EQ(frame.error(), PitchAnalysisError::inference(c.message));
  }
  // Half of the smallest subnormal, 2^-150, is a tie that rounds to zero and is refused above.
  // This value is one and a half times as large, so it rounds up to 2^-149 and counts as a
  // positive pitch.
  auto tiny = build_pitch_frame(*pcm, 0, 0x1.8p-150, 0.5f, open_thresholds());
  ASSERT_TRUE(tiny);  // the nearest float is the smallest subnormal
  EXPECT_EQ(tiny->raw_pitch_hz, 0x1.8p-150);
}

TEST(BuildPitchFrame, SourcePositionsOfA44kStereoSource) {
  const pcm::AudioBuffer stereo(pcm::ChannelLayout::stereo(), std::vector<float>(88200, 0.1f),
                                44100);
  auto pcm = prepare_analysis_pcm(stereo);
  ASSERT_TRUE(pcm);
  EXPECT_EQ(pcm->source_frames(), 44100u);
  for (std::uint64_t k : {0u, 1u, 2u, 61u}) {
    auto frame = build_pitch_frame(*pcm, k, 220.0, 0.9f, open_thresholds());
    ASSERT_TRUE(frame);
    // Maps the frame's position at 16 kHz back to source frames. Adding 8000, half the divisor,
    // rounds to the nearest frame: for k = 1 the exact value is 705.6 and the result 706.
    // Positions count stereo frames, not interleaved samples.
    EXPECT_EQ(frame->source_position, (256 * k * 44100 + 8000) / 16000) << k;
  }
}

// Frames with the given pitches (confidence `confidence`) on a loud 16 kHz signal.
std::vector<PitchFrame> frames_with(const AnalysisPcm& pcm, std::vector<double> pitches,
                                    float confidence) {
  std::vector<PitchFrame> frames;
  for (std::size_t i = 0; i < pitches.size(); ++i) {
    // Pitch i goes to frame i, so the signal needs at least as many frames as there are pitches.
    auto f = build_pitch_frame(pcm, i, pitches[i], confidence, open_thresholds());
    EXPECT_TRUE(f);
    frames.push_back(*f);
  }
  return frames;
}

TEST(FinishPitchTrack, RepairsIsolatedOctaveErrorsAndOutliers) {
  // Five hops make five frames, enough for the longest case; the shorter ones use the first three.
  const pcm::AudioBuffer source = mono(std::vector<float>(256 * 5, 0.1f));
  // Each case is a row of pitches with one confidence for them all. In these rows a jump of an
  // octave is halved or doubled back, as 401 becomes 200.5 and 100.5 becomes 201, and another
  // outlier takes the geometric mean of its neighbours, sqrt(200 * 202) = 200.9975. The first and
  // last pitches come out unchanged in each row.
  struct Case {
    const char* name;
    std::vector<double> pitches;
    float confidence;
    bool repair;
    float min_hz, max_hz;
    std::vector<float> expected;
  } cases[] = {
      {"octave up", {200, 401, 202}, 0.9f, true, 16, 8000, {200, 200.5f, 202}},
      {"octave up, repair off", {200, 401, 202}, 0.9f, false, 16, 8000, {200, 401, 202}},
      {"octave down", {200, 100.5, 202}, 0.9f, true, 16, 8000, {200, 201, 202}},
      {"156 cents: left alone", {200, 220, 202}, 0.5f, true, 16, 8000, {200, 220, 202}},
      {"307 cents, unsure: midpoint",
       {200, 240, 202},
       0.5f,
       true,
       16,
       8000,
       {200, 200.997512f, 202}},
      {"307 cents, sure: kept", {200, 240, 202}, 0.78f, true, 16, 8000, {200, 240, 202}},
      {"outlier of 260 Hz", {200, 260, 202}, 0.7f, true, 16, 8000, {200, 200.997512f, 202}},
      {"neighbours 165 cents apart", {200, 400, 220}, 0.9f, true, 16, 8000, {200, 400, 220}},
      {"repaired pitch outside the range",
       {200, 401, 202},
       0.9f,
       true,
       16,
       200.4f,
       {200, 401, 202}},
      // Each frame is judged against the original neighbours: frame 2 still sees 401
      // and 404 around it (an octave below both), not the repaired 200.5.
      {"decisions use the pitches before the pass",
       {200, 401, 202, 404, 203},
       0.9f,
       true,
       16,
       8000,
       {200, 200.5f, 404, 202, 203}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Prepared anew for each case because finish_pitch_track takes the signal by move.
    auto pcm = prepare_analysis_pcm(source);
    ASSERT_TRUE(pcm);
    auto frames = frames_with(*pcm, c.pitches, c.confidence);
    // The case's pitch limits reach only the finishing step, since frames_with builds the frames
    // with open thresholds. That is how 401 Hz can be voiced under a limit of 200.4 Hz, where the
    // repaired 200.5 Hz would fall outside and is not applied.
    ContourThresholds t = open_thresholds(c.repair);
    t.min_hz = c.min_hz;
    t.max_hz = c.max_hz;
    const PitchTrack track = finish_pitch_track(std::move(*pcm), frames, PitchDetector::Yin, t);
    // Has to stop the test on a mismatch, as the loop indexes both lists.
    ASSERT_EQ(track.frames.size(), c.expected.size());
    for (std::size_t i = 0; i < c.expected.size(); ++i) {
      ASSERT_TRUE(track.frames[i].pitch);
      // The tolerance covers float rounding of the geometric mean, yet is far smaller than any
      // repair in the table.
      EXPECT_NEAR(track.frames[i].pitch->hz(), c.expected[i], 1e-3) << i;
      EXPECT_EQ(track.frames[i].raw_pitch_hz, c.pitches[i]) << i;  // never changed
    }
  }
}

TEST(FinishPitchTrack, AssemblesTheTrackFromTheSignal) {
  const pcm::AudioBuffer stereo(pcm::ChannelLayout::stereo(), std::vector<float>(2 * 4410, 0.1f),
                                44100);
  auto pcm = prepare_analysis_pcm(stereo);
  ASSERT_TRUE(pcm);
  // Read before the signal is moved into finish_pitch_track below.
  const std::uint64_t count = pcm->frame_count();
  std::vector<PitchFrame> frames;
  for (std::uint64_t k = 0; k < count; ++k) {
    // No estimate and zero confidence leave each frame unvoiced, so the repair, which is switched
    // on below, has nothing to act on.
    frames.push_back(*build_pitch_frame(*pcm, k, std::nullopt, 0.0f, open_thresholds()));
  }
  const PitchTrack track =
      finish_pitch_track(std::move(*pcm), frames, PitchDetector::SwiftF0, open_thresholds(true));
  EXPECT_EQ(track.detector, PitchDetector::SwiftF0);
  EXPECT_EQ(track.source_rate, 44100u);
  EXPECT_EQ(track.analysis_rate, 16000u);
  EXPECT_EQ(track.analysis_hop, 256u);
  // The 8820 interleaved samples are 4410 stereo frames, and the track counts frames.
  EXPECT_EQ(track.source_frames, 4410u);
  EXPECT_EQ(track.frames, frames);  // nothing voiced, nothing repaired
  EXPECT_TRUE(track.validate());
}

}  // namespace
}  // namespace pitch
