#include "nattle/service/tracks/track_analysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace nattle {
namespace {

constexpr std::uint32_t kRate = 48000;

SharedTrack track_of(std::vector<float> samples, std::uint32_t rate = kRate) {
  auto t = TrackAudio::create(rate, std::move(samples));
  EXPECT_TRUE(t.has_value());
  return t ? *t : nullptr;
}

// Left: sine of `hz`; right: the same at half level, so the channels differ.
std::vector<float> sine_pair(std::uint64_t frames, double hz, double amplitude) {
  std::vector<float> s(2 * frames);
  for (std::uint64_t i = 0; i < frames; ++i) {
    const double v = amplitude * std::sin(2 * std::numbers::pi * hz * i / kRate);
    s[2 * i] = static_cast<float>(v);
    s[2 * i + 1] = static_cast<float>(0.5 * v);
  }
  return s;
}

std::unique_ptr<TrackAnalysis> analyse(const TrackAudio& track) {
  ProgressCell cell;
  ProgressThrottle throttle;
  auto a = analyse_track(track, cell, throttle, [](float f) { return f; });
  EXPECT_TRUE(a.has_value());
  EXPECT_EQ(cell.progress(), 1.0f);
  return a ? std::move(*a) : nullptr;
}

TEST(TrackAnalysis, ShortTrackIsOneZeroPaddedWindow) {
  for (std::uint64_t frames : {1u, 1000u, 4096u}) {
    auto samples = sine_pair(frames, 1000, 0.5);
    auto track = track_of(samples);
    auto a = analyse(*track);
    ASSERT_EQ(a->segment_spectra.size(), 1u) << frames;
    // The pass's averages are then exactly the snapshot of that one window.
    std::vector<float> l(frames), r(frames);
    for (std::uint64_t i = 0; i < frames; ++i) l[i] = samples[2 * i], r[i] = samples[2 * i + 1];
    SpectrumAnalyzer analyzer;
    const auto w = analyze_spectrum(analyzer, kRate, l, r, 0);
    for (std::size_t k = 0; k < kSpectrumBands; ++k) {
      EXPECT_FLOAT_EQ(a->bands[k].power_left, w.bands[k].power_left) << frames << " band " << k;
      EXPECT_FLOAT_EQ(a->bands[k].cross, w.bands[k].cross) << frames << " band " << k;
    }
    for (std::size_t k = 0; k < kCurvePoints; ++k) {
      EXPECT_NEAR(a->spectrum[k], w.curve[k], 1e-4) << frames << " point " << k;
      EXPECT_NEAR(a->segment_spectra[0][k], w.curve[k], 1e-4) << frames << " point " << k;
    }
    for (std::size_t g = 0; g < kTonalGroups; ++g)
      EXPECT_NEAR(a->range_levels[g], w.tonal[g], 1e-4) << frames;
  }
}

TEST(TrackAnalysis, OverviewBins) {
  // 768 frames: one frame per bin, each bin holding exactly its frame.
  std::vector<float> s(2 * 768);
  for (std::size_t i = 0; i < 768; ++i) {
    s[2 * i] = static_cast<float>(i) / 1000.0f;
    s[2 * i + 1] = -static_cast<float>(i) / 2000.0f;
  }
  auto a = analyse(*track_of(s));
  for (std::size_t b = 0; b < kOverviewBins; ++b) {
    const float l = s[2 * b], r = s[2 * b + 1];
    ASSERT_FLOAT_EQ(a->bin_peaks[b].left, std::fabs(l)) << b;
    ASSERT_FLOAT_EQ(a->bin_peaks[b].right, std::fabs(r)) << b;
    ASSERT_FLOAT_EQ(a->bin_peaks[b].mid, std::fabs((l + r) / 2)) << b;
    ASSERT_FLOAT_EQ(a->peak_overview[b], std::fabs(l)) << b;
    ASSERT_NEAR(a->rms_overview[b], std::sqrt((l * l + r * r) / 2), 1e-7) << b;
  }
  // 100 frames reach bins 0, 7, 15, ... and leave the others at 0.
  std::vector<float> shortish(200, 0.5f);
  auto b = analyse(*track_of(shortish));
  EXPECT_EQ(b->peak_overview[7], 0.5f);
  EXPECT_EQ(b->peak_overview[8], 0.0f);
  EXPECT_EQ(b->rms_overview[8], 0.0f);
}

TEST(TrackAnalysis, SilenceSitsAtTheFloors) {
  auto a = analyse(*track_of(std::vector<float>(2 * 5 * kRate)));
  EXPECT_EQ(a->integrated_loudness, -120.0f);
  EXPECT_FLOAT_EQ(a->true_peak, -120.0f);
  EXPECT_EQ(a->typical_peak, a->true_peak);
  EXPECT_FALSE(a->loud_passage.has_value());
  EXPECT_FALSE(a->quiet_passage.has_value());
  EXPECT_EQ(a->correlation, 0.0f);
  EXPECT_EQ(a->bands[20].power_left, 0.0f);
  EXPECT_FLOAT_EQ(a->spectrum[100], -120.0f);
  EXPECT_FLOAT_EQ(a->range_levels[2], -120.0f);
  // 50 blocks, stride 1; the first points read the floor.
  ASSERT_EQ(a->loudness_curve.size(), 50u);
  EXPECT_EQ(a->loudness_curve.front().momentary, -120.0f);
}

TEST(TrackAnalysis, ThreeMinutesAt48kHz) {
  auto a = analyse(*track_of(sine_pair(180 * kRate, 440, 0.25)));
  EXPECT_EQ(a->loudness_curve.size(), 600u);
  EXPECT_FLOAT_EQ(a->curve_step, 0.3f);
  EXPECT_FLOAT_EQ(a->block_length, 0.1f);
  EXPECT_EQ(a->segment_spectra.size(), 16u);
  EXPECT_EQ(a->field_points.size(), 2048u);
  // The first point is taken at the end of the first block; momentary needs four.
  EXPECT_EQ(a->loudness_curve[0].momentary, -120.0f);
  EXPECT_GT(a->loudness_curve[1].momentary, -120.0f);  // the fourth block
  // A steady sine: right channel half the left, fully correlated.
  EXPECT_NEAR(a->correlation, 1.0f, 1e-6);
  EXPECT_NEAR(a->true_peak, 20 * std::log10(0.25), 0.05);
  EXPECT_NEAR(a->typical_peak, a->true_peak, 0.5);
  ASSERT_TRUE(a->loud_passage.has_value());
  EXPECT_NEAR(a->loud_passage->loudness, a->integrated_loudness, 0.05);
}

TEST(TrackAnalysis, FieldPoints) {
  // Fewer than 2048 frames: every frame once, in order.
  std::vector<float> s(2 * 1500);
  for (std::size_t i = 0; i < s.size(); ++i) s[i] = static_cast<float>(i) * 1e-4f;
  auto a = analyse(*track_of(s));
  ASSERT_EQ(a->field_points.size(), 1500u);
  for (std::size_t k = 0; k < 1500; ++k) {
    ASSERT_EQ(a->field_points[k].left, s[2 * k]) << k;
    ASSERT_EQ(a->field_points[k].right, s[2 * k + 1]) << k;
  }
  // Longer: one frame from each stratum, the same every run.
  std::vector<float> ramp(2 * 100000);
  for (std::size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<float>(i / 2) * 1e-6f;
  auto track = track_of(ramp);
  auto first = analyse(*track);
  auto second = analyse(*track);
  ASSERT_EQ(first->field_points.size(), 2048u);
  for (std::size_t k = 0; k < 2048; ++k) {
    ASSERT_EQ(first->field_points[k].left, second->field_points[k].left) << k;
    const auto frame = static_cast<std::uint64_t>(std::lround(first->field_points[k].left * 1e6));
    ASSERT_GE(frame, k * 100000 / 2048) << k;
    ASSERT_LT(frame, (k + 1) * 100000 / 2048) << k;
  }
}

TEST(TrackAnalysis, TypicalPeakFollowsTheLoudBlocks) {
  // Loud clicks in 10 % of the blocks over a quiet bed: more than 5 % of the
  // block peaks sit at the click level, so typical is near the true peak; with
  // clicks in 2 % of the blocks typical falls to the bed.
  struct Case {
    std::size_t every_blocks;
    float want_db;
  };
  const Case cases[] = {{10, 20 * std::log10(0.9f)}, {50, 20 * std::log10(0.1f)}};
  for (const auto& c : cases) {
    const std::uint64_t frames = 30 * kRate;
    std::vector<float> s = sine_pair(frames, 200, 0.1);
    for (std::uint64_t blk = 0; blk < frames / 4800; blk += c.every_blocks)
      s[2 * (blk * 4800 + 2400)] = 0.9f;
    auto a = analyse(*track_of(s));
    EXPECT_NEAR(a->typical_peak, c.want_db, 1.0) << c.every_blocks;
    EXPECT_LE(a->typical_peak, a->true_peak);
  }
}

TEST(TrackAnalysis, CancelReturnsNothing) {
  auto track = track_of(sine_pair(100000, 440, 0.3));
  ProgressCell cell;
  ProgressThrottle throttle;
  cell.set_cancel(true);
  auto a = analyse_track(*track, cell, throttle, [](float f) { return 0.2f + 0.8f * f; });
  ASSERT_FALSE(a.has_value());
  EXPECT_EQ(a.error(), FailureKind::Cancelled);
  EXPECT_EQ(cell.progress(), 0.2f);
}

}  // namespace
}  // namespace nattle
