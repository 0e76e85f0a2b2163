/*
 * Checks the onset tempo estimator's lag search range for several signal lengths, then its
 * refusals and its estimate on synthetic click trains.
 */
#include "bpm/onset_tempo.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace bpm {
namespace {

constexpr std::uint32_t kRate = 44100;

std::vector<float> clicks(std::size_t samples, double period_s) {
  std::vector<float> x(samples, 0.0f);
  for (double t = 0.05; t * kRate < samples; t += period_s) {
    const auto start = static_cast<std::size_t>(t * kRate);
    for (std::size_t i = 0; i < 800 && start + i < samples; ++i)
      x[start + i] = 0.8f * std::exp(-static_cast<float>(i) / 150.0f);
  }
  return x;
}

TEST(OnsetTempo, SearchRangeAndEstimates) {
  struct Case {
    std::size_t samples;
    std::size_t novelty, first, last;
  };
  // In the two shorter signals the last lag is one less than the novelty count; in the longest it
  // stops at 86. With 13000 samples the last lag, 23, falls below the first, 26, so there is
  // nothing to search and the estimate below must be empty.
  const Case cases[] = {{40000, 77, 26, 76}, {13000, 24, 26, 23}, {441000, 860, 26, 86}};
  for (const Case& c : cases) {
    const OnsetTempoSearch s = onset_tempo_search(c.samples, kRate);
    EXPECT_EQ(s.novelty_count, c.novelty) << c.samples;
    EXPECT_EQ(s.first_lag, c.first) << c.samples;
    EXPECT_EQ(s.last_lag, c.last) << c.samples;
  }
  EXPECT_FALSE(estimate_onset_tempo(clicks(13000, 0.1), kRate));
  EXPECT_FALSE(estimate_onset_tempo(std::vector<float>(441000, 0.0f), kRate));
  EXPECT_FALSE(estimate_onset_tempo(clicks(441000, 0.5), 0));
  const auto tempo = estimate_onset_tempo(clicks(441000, 0.5), kRate);
  ASSERT_TRUE(tempo);
  EXPECT_NEAR(tempo->bpm, 120.0f, 1.0f);
  EXPECT_GT(tempo->confidence, 0.0f);
  EXPECT_LE(tempo->confidence, 1.0f);
}

}  // namespace
}  // namespace bpm
