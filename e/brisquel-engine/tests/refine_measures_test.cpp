#include <gtest/gtest.h>

#include "brisquel/service/refinement.h"
#include "refine_fixtures.h"
#include "testing/signals.h"

namespace {

using namespace brisquel;
using refine_test::Take;

pcm::AudioBuffer mono48(std::vector<float> s) {
  return pcm::AudioBuffer(pcm::ChannelLayout::mono(), std::move(s), 48000);
}

TEST(RefineMeasures, PeriodicityTellsToneFromNoiseAndNeedsRoom) {
  const auto tone = mono48(testing_support::sine(440.0, 48000.0, 48000));
  const auto hiss = mono48(testing_support::noise(48000, 3));
  const auto v = periodicity(tone, 100, 69);
  ASSERT_TRUE(v);
  EXPECT_LT(*v, 0.01f);
  const auto n = periodicity(hiss, 100, 69);
  ASSERT_TRUE(n);
  EXPECT_GT(*n, 0.8f);
  EXPECT_LE(*n, 2.0f);
  // The window (24 ms) plus the longest lag must fit before the end (1000 ms).
  EXPECT_TRUE(periodicity(tone, 970, 69));
  EXPECT_FALSE(periodicity(tone, 980, 69));
  // Digital silence has no value either.
  EXPECT_FALSE(periodicity(mono48(std::vector<float>(48000)), 100, 69));
}

// The definition written out: lags round(r / 1.05 f0) .. round(1.05 r / f0), a
// window of 24..50 ms, and every sum over the even offsets of the window only.
TEST(RefineMeasures, PeriodicityMatchesItsDefinition) {
  const std::vector<float> s = testing_support::noise(48000, 5);
  const auto audio = mono48(s);
  for (std::uint8_t pitch : {45, 69, 90}) {
    const double f0 = 440.0 * std::exp2((pitch - 69.0) / 12.0);
    const long l1 = std::max(std::lround(48000.0 / (1.05 * f0)), 2L);
    const long l2 = std::lround(48000.0 * 1.05 / f0);
    const long w =
        std::lround(std::min(std::max(1.5 * 48000.0 / f0, 0.024 * 48000.0), 0.05 * 48000.0));
    const std::size_t start = 200 * 48;
    double e = 0.0;
    for (long i = 0; i < w; i += 2) e += double(s[start + i]) * s[start + i];
    double best = 1e300;
    for (long k = l1; k <= l2; ++k) {
      double num = 0.0, lag = 0.0;
      for (long i = 0; i < w; i += 2) {
        const double a = s[start + i], b = s[start + i + k];
        num += (a - b) * (a - b);
        lag += b * b;
      }
      best = std::min(best, num / (lag + e + 1e-12));
    }
    const auto v = periodicity(audio, 200, pitch);
    ASSERT_TRUE(v);
    EXPECT_FLOAT_EQ(*v, static_cast<float>(std::min(best, 2.0))) << int(pitch);
  }
}

TEST(RefineMeasures, RmsMapsMillisecondsToSamples) {
  Take t(100);
  t.samples[refine_test::at_ms(10)] = 1.0f;
  const auto audio = t.mono();
  // 10 ms at 16 kHz is 160 samples: the single sample lies in [10, 20), not [0, 10).
  EXPECT_FLOAT_EQ(rms(audio, 10, 10), std::sqrt(1.0f / 160.0f));
  EXPECT_EQ(rms(audio, 0, 10), 0.0f);
  EXPECT_EQ(rms(audio, 200, 10), 0.0f);  // past the end: empty range
}

// A single 1 ms step of DC makes exactly the probes that cover it count: the first
// probe sits at the margin, so a pulse just before it gives no value.
TEST(RefineMeasures, MedianPeriodicityProbesAtItsMargins) {
  struct Case {
    std::uint64_t span;
    double pulse_ms;
    bool value;
  } cases[] = {{100, 12, true}, {100, 11, false}, {100, 88, true},
               {400, 20, true}, {400, 19, false}, {400, 380, true}};
  const std::uint64_t a = 100;
  for (const Case& c : cases) {
    Take t(1000);
    for (std::size_t i = refine_test::at_ms(a + c.pulse_ms);
         i < refine_test::at_ms(a + c.pulse_ms + 1); ++i)
      t.samples[i] = 0.1f;
    const auto v = median_periodicity(t.mono(), a, a + c.span, 69);
    EXPECT_EQ(v.has_value(), c.value) << c.span << " ms span, pulse at +" << c.pulse_ms;
  }
  Take tone(1000);
  tone.sine(0, 1000, 69, 0.5);
  EXPECT_FALSE(median_periodicity(tone.mono(), 100, 129, 69));  // under 30 ms
  EXPECT_FALSE(median_periodicity(tone.mono(), 200, 100, 69));
  const auto v = median_periodicity(tone.mono(), 100, 400, 69);
  ASSERT_TRUE(v);
  EXPECT_LT(*v, 0.05f);
}

TEST(RefineFinalNotes, IdsFollowInputPositionAndBendsBecomeSemitones) {
  std::vector<TranscribedNote> in(4);
  in[0] = {{{1000, 50.0f}, {1100, std::nanf("")}}, 1000, 1500, 60, 0};
  in[1] = {{}, 200, 400, 62, 200};
  in[2] = {{}, 500, 500, 64, 90};   // empty span: dropped
  in[3] = {{}, 200, 300, 128, 90};  // no MIDI pitch: dropped
  in.push_back({{}, 100, 900, 65, 90});
  const std::vector<MidiNote> out = finish_notes(in);
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[0].id, 4u);
  EXPECT_EQ(out[1].id, 1u);
  EXPECT_EQ(out[1].velocity, 127);
  EXPECT_DOUBLE_EQ(out[1].startS, 0.2);
  EXPECT_EQ(out[2].id, 0u);
  EXPECT_EQ(out[2].velocity, 1);
  ASSERT_EQ(out[2].bend.size(), 1u);
  EXPECT_DOUBLE_EQ(out[2].bend[0].timeS, 1.0);
  EXPECT_FLOAT_EQ(out[2].bend[0].semitones, 0.5f);
}

TEST(RefineFinalNotes, DroppingTheThirdOfFourLeavesIdsZeroOneThree) {
  std::vector<TranscribedNote> in = {
      {{}, 0, 100, 60, 90}, {{}, 100, 200, 60, 90}, {{}, 300, 200, 60, 90}, {{}, 300, 400, 60, 90}};
  const std::vector<MidiNote> out = finish_notes(in);
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[0].id, 0u);
  EXPECT_EQ(out[1].id, 1u);
  EXPECT_EQ(out[2].id, 3u);
}

TEST(RefineBends, SalienceGivesWeightedCentsAndContourIsTheFallback) {
  // Two frames; frame 1 holds salience at the bins nearest 60.5 and 59.9.
  std::vector<float> matrix(2 * kSalienceBins, 0.0f);
  // Bin j lies at pitch (20 j + 1997.38) / 100 + 12 log2(10 / 440) + 69.
  const auto bin_of = [](double pitch) {
    const double cents_over_10hz = (pitch - 69.0 - 12.0 * std::log2(10.0 / 440.0)) * 100.0;
    return static_cast<std::size_t>(std::lround((cents_over_10hz - 1997.379408437619) / 20.0));
  };
  const std::size_t j = bin_of(60.4);
  matrix[kSalienceBins + j] = 0.5f;
  matrix[kSalienceBins + bin_of(70.0)] = 0.9f;   // more than 2 st away: ignored
  matrix[kSalienceBins + bin_of(60.0)] = 0.01f;  // too weak: ignored
  const double bin_pitch =
      69.0 + 12.0 * std::log2(10.0 * std::exp2((20.0 * j + 1997.379408437619) / 1200.0) / 440.0);
  PitchEvidence ev;
  ev.salience = SalienceView{matrix, [](std::uint64_t, std::uint64_t) { return FrameRange{0, 5}; }};
  ev.contour = [](std::uint8_t, std::uint64_t, std::uint64_t) {
    return std::vector<std::pair<std::uint64_t, float>>{{0, 3.0f}};
  };
  std::vector<DetectedNote> notes = {refine_test::note(0, 20, 60), refine_test::note(5, 5, 60)};
  notes[0].payload = std::vector<float>{1.0f};
  auto out = attach_bends(notes, ev);
  ASSERT_EQ(out.size(), 2u);
  ASSERT_EQ(out[0].bend.size(), 1u);
  EXPECT_EQ(out[0].bend[0].time_ms, 10u);
  EXPECT_NEAR(out[0].bend[0].cents, (bin_pitch - 60.0) * 100.0, 1e-3);
  EXPECT_TRUE(out[1].bend.empty());

  // Without the tracker's mapping: the frames whose time lies inside the span.
  PitchEvidence own = ev;
  own.salience->frames_for_span = nullptr;
  EXPECT_EQ(attach_bends({refine_test::note(5, 20, 60)}, own)[0].bend.size(), 1u);
  EXPECT_TRUE(attach_bends({refine_test::note(11, 20, 60)}, own)[0].bend.empty());

  ev.salience.reset();
  out = attach_bends(notes, ev);
  ASSERT_EQ(out[0].bend.size(), 1u);
  EXPECT_FLOAT_EQ(out[0].bend[0].cents, 200.0f);  // limited to 2 semitones
  EXPECT_TRUE(attach_bends(notes, PitchEvidence{})[0].bend.empty());
}

TEST(RefineModel, LocatorDecidesAndNoneWithoutIt) {
  const std::vector<std::filesystem::path> folders = {"/a", "/b"};
  EXPECT_FALSE(find_basic_pitch_model(folders, nullptr));
  const auto found = find_basic_pitch_model(
      folders,
      [](std::span<const std::filesystem::path> f) -> std::optional<std::filesystem::path> {
        return f.back() / "model.onnx";
      });
  EXPECT_EQ(found, std::filesystem::path("/b/model.onnx"));
}

}  // namespace
