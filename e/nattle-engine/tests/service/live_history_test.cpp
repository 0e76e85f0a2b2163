#include "nattle/service/scope/live_history.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

#include "mix_frames.h"

namespace nattle {
namespace {

// A 1 kHz sine in both input channels (the output pair is left at 0, the history must
// not read it), or silence, whole blocks at a time. The sine is quiet enough that the
// K-weighting's tail after it leaves the next block silent.
struct Feeder {
  LiveHistory& history;
  bool capture = true;
  StereoBands bands{};
  std::uint64_t n = 0;  // frames fed so far

  static constexpr float kAmplitude = 0.03f;
  static float sine(std::uint64_t i, std::uint32_t rate) {
    return kAmplitude * static_cast<float>(std::sin(2.0 * std::numbers::pi * 1000.0 *
                                                    static_cast<double>(i) / rate));
  }
  void feed(std::size_t blocks, bool active) {
    std::vector<ScopeFrame> frames(blocks * history.block_frames());
    for (auto& f : frames) {
      const float x = active ? sine(n, history.rate()) : 0.0f;
      f = {x, x, 0.0f, 0.0f};
      ++n;
    }
    history.push(frames, bands, capture);
  }
};

TEST(LiveHistory, BlockLengthIsATenthOfTheRate) {
  struct Case {
    std::uint32_t rate, frames;
  } cases[] = {{44100, 4410}, {48000, 4800}, {8000, 800}, {384000, 38400}, {5, 1}};
  for (const Case& c : cases) EXPECT_EQ(LiveHistory(c.rate).block_frames(), c.frames) << c.rate;
}

TEST(LiveHistory, PiecesNeverCrossABlockAndBandsAreTimeWeighted) {
  LiveHistory history(48000);
  StereoBands bands{};
  for (std::size_t k = 0; k < kSpectrumBands; ++k) bands[k] = {2.0f, 4.0f, -1.0f};
  std::vector<ScopeFrame> frames(10000, ScopeFrame{0.25f, -0.5f, 9.0f, 9.0f});
  frames[7000].input_left = 0.75f;  // in the second block
  history.push(frames, bands, false);

  ASSERT_EQ(history.blocks().size(), 2u);
  EXPECT_EQ(history.current().frames, 400u);
  const struct {
    const LiveBlock& block;
    float weight, peak;
  } expected[] = {{history.blocks()[0], 1.0f, 0.5f},
                  {history.blocks()[1], 1.0f, 0.75f},
                  {history.current(), 400.0f / 4800.0f, 0.5f}};
  for (const auto& e : expected) {
    for (std::size_t k = 0; k < kSpectrumBands; ++k) {
      EXPECT_FLOAT_EQ(e.block.bands[k].power_left, 2.0f * e.weight);
      EXPECT_FLOAT_EQ(e.block.bands[k].power_right, 4.0f * e.weight);
      EXPECT_FLOAT_EQ(e.block.bands[k].cross, -e.weight);
    }
    EXPECT_EQ(e.block.peak, e.peak);  // the output pair (9.0) is ignored
    EXPECT_FALSE(e.block.capture);
  }
  EXPECT_DOUBLE_EQ(history.blocks()[0].sum_ll, 4800 * 0.0625);
  EXPECT_DOUBLE_EQ(history.blocks()[0].sum_lr, 4800 * -0.125);
}

TEST(LiveHistory, NonFiniteSamplesCountAsSilenceInTheLoudness) {
  LiveHistory history(8000);
  Feeder feeder{history};
  feeder.feed(28, true);
  std::vector<ScopeFrame> bad(800, ScopeFrame{0.1f, 0.1f, 0, 0});
  bad[10].input_left = std::numeric_limits<float>::quiet_NaN();
  bad[11].input_right = std::numeric_limits<float>::infinity();
  history.push(bad, StereoBands{}, false);
  ASSERT_EQ(history.blocks().size(), 29u);
  EXPECT_TRUE(std::isfinite(history.blocks().back().energy));
  feeder.feed(2, true);  // the filters' state stayed finite too
  EXPECT_TRUE(std::isfinite(history.blocks().back().energy));
  EXPECT_TRUE(history.blocks().back().active());
}

TEST(LiveHistory, ReportNeedsEnoughActiveBlocksAndNoLongTrailingSilence) {
  struct Case {
    std::size_t active, trailing_silent;
    bool report;
  } cases[] = {{27, 0, false}, {28, 0, true}, {48, 11, true}, {48, 12, false}, {60, 0, true}};
  for (const Case& c : cases) {
    LiveHistory history(8000);
    Feeder feeder{history};
    feeder.feed(c.active, true);
    feeder.feed(c.trailing_silent, false);
    EXPECT_EQ(live_report(history).has_value(), c.report) << c.active << "/" << c.trailing_silent;
    EXPECT_EQ(live_capture_source(history).has_value(), c.report)
        << c.active << "/" << c.trailing_silent;
  }
}

TEST(LiveHistory, ReportMeasuresTheActiveBlocksOnly) {
  LiveHistory history(48000);
  Feeder feeder{history, false, test::frame_with_groups(test::kTypicalGroupsDb).bands};
  feeder.feed(10, false);  // silence must not pull the loudness down
  feeder.feed(30, true);
  const auto report = live_report(history);
  ASSERT_TRUE(report);
  EXPECT_NE(report->state, MixReportState::Unusable);
  EXPECT_EQ(report->rate, 48000u);
  // A 1 kHz sine of amplitude a in both channels reads about 20 log10(a) LUFS.
  const float a_db = 20.0f * std::log10(Feeder::kAmplitude);
  EXPECT_NEAR(report->loudness, a_db, 0.2f);
  // Peaks are read +0.8 dB above the sample peak.
  EXPECT_NEAR(report->peak, a_db + 0.8f, 0.01f);
  EXPECT_LE(report->typical_peak, report->peak);
}

TEST(LiveHistory, CaptureOffStillReportsButGivesNoSource) {
  LiveHistory history(8000);
  Feeder feeder{history, false};
  feeder.feed(30, true);
  EXPECT_TRUE(live_report(history));
  EXPECT_FALSE(live_capture_source(history));
}

TEST(LiveHistory, BlocksOfAnotherLengthThanATenthOfTheRateGiveNoSource) {
  // Below 10 Hz a block still holds one frame, but a tenth of the rate is 0 frames.
  LiveHistory history(5);
  history.push(std::vector<ScopeFrame>(40, ScopeFrame{0.5f, 0.5f, 0, 0}), StereoBands{}, true);
  ASSERT_GE(history.active_blocks(), 28u);
  ASSERT_TRUE(live_report(history));
  EXPECT_FALSE(live_capture_source(history));
}

TEST(LiveHistory, CaptureSpansInnerSilenceButNotLeadingOrTrailing) {
  LiveHistory history(8000);
  Feeder feeder{history};
  feeder.feed(2, false);
  feeder.feed(14, true);
  feeder.feed(3, false);
  feeder.feed(14, true);
  feeder.feed(2, false);
  const auto source = live_capture_source(history);
  ASSERT_TRUE(source);
  EXPECT_EQ(source->length, 31u * 800u);
  ASSERT_EQ(source->captured.blocks.size(), 31u);
  // Frame 0 of the source is the first active frame fed (frame 1600).
  for (std::uint64_t i : {0u, 1u, 800u * 14 + 5, 800u * 17 + 3, 31u * 800 - 1}) {
    const float expected = (i >= 800 * 14 && i < 800 * 17) ? 0.0f : Feeder::sine(1600 + i, 8000);
    EXPECT_EQ(source->frame_at(i).left, expected) << i;
    EXPECT_EQ(source->frame_at(i).right, expected) << i;
  }

  // The source is a snapshot: later audio, and blocks dropped from the ring, leave it as it was.
  const float before = source->frame_at(100).left;
  feeder.feed(60, false);
  EXPECT_EQ(source->frame_at(100).left, before);
  EXPECT_EQ(source->captured.blocks.front()->size(), 800u);
}

}  // namespace
}  // namespace nattle
