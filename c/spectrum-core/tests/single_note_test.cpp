/*
 * Checks is_single_note against synthetic peak lists built from harmonic series, then altered by
 * mistuning, adding or removing peaks. Lists whose additions break ascending frequency order are
 * sorted before the call. Paired cases sit on either side of a decision limit, so a small change
 * of a threshold flips one of them.
 */
#include "spectrum/single_note.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace spectrum {
namespace {

void sort_by_frequency(std::vector<SpectralPeak>& peaks) {
  std::sort(peaks.begin(), peaks.end(),
            [](const SpectralPeak& a, const SpectralPeak& b) { return a.frequency < b.frequency; });
}

// Peak k lies at f0 * k with both level fields at gain / k, so the result is already in ascending
// order for a positive f0.
std::vector<SpectralPeak> harmonic_series(float f0, int count, float gain = 1.0f) {
  std::vector<SpectralPeak> peaks;
  for (int k = 1; k <= count; ++k) peaks.push_back({f0 * k, gain / k, gain / k});
  return peaks;
}

TEST(IsSingleNote, NothingToExplainIsNotANote) {
  EXPECT_FALSE(is_single_note({}, 1.0f));
  const std::vector<SpectralPeak> silent{{110, 0, 0}, {220, 0, 0}};
  EXPECT_FALSE(is_single_note(silent, 1.0f));
}

TEST(IsSingleNote, DecayingHarmonicSeriesIsOneNote) {
  EXPECT_TRUE(is_single_note(harmonic_series(110, 16), 1.0f));
}

TEST(IsSingleNote, TriadIsNotOneNote) {
  std::vector<SpectralPeak> peaks;
  for (float f : {261.63f, 329.63f, 392.0f}) {
    const auto notes = harmonic_series(f, 4);
    peaks.insert(peaks.end(), notes.begin(), notes.end());
  }
  // The appended series overlap: 523.26 Hz from the first note precedes 329.63 Hz from the second.
  sort_by_frequency(peaks);
  EXPECT_FALSE(is_single_note(peaks, 1.0f));
}

TEST(IsSingleNote, PeaksFarFromAHarmonicDoNotCount) {
  for (const auto& [cents, single] : {std::pair{37.0f, true}, {39.0f, false}}) {
    auto peaks = harmonic_series(110, 16);
    // Moves the second harmonic from 220 Hz to about 224.75 (37 cents) or 225.01 (39 cents),
    // pinning the tolerance between them.
    peaks[1].frequency *= std::exp2(cents / 1200.0f);
    EXPECT_EQ(is_single_note(peaks, 1.0f), single) << cents << " cents";
  }
}

TEST(IsSingleNote, ResidualsNeedTwoPitchClassesToRuleOutACandidate) {
  struct Case {
    std::vector<int> extra_harmonics;
    bool single;
  };
  // 500 and 1000 Hz are an octave apart and share one pitch class; 500 and 600 Hz do not.
  const Case cases[] = {{{5, 10}, true}, {{5, 6}, false}};
  for (const Case& c : cases) {
    auto peaks = harmonic_series(100, 3);
    for (int k : c.extra_harmonics) peaks.push_back({100.0f * k, 1.0f, 1.0f});
    sort_by_frequency(peaks);
    EXPECT_EQ(is_single_note(peaks, 1.0f), c.single) << c.extra_harmonics[1];
  }
}

TEST(IsSingleNote, OnlyTheEightLowestPeaksAreTried) {
  auto peaks = harmonic_series(110, 16);
  std::vector<SpectralPeak> weak;
  // These land at 50 to 57 Hz, below the 110 Hz fundamental, making it the ninth peak.
  for (int i = 0; i < 8; ++i) weak.push_back({50.0f + i, 0.01f, 0.01f});
  peaks.insert(peaks.begin(), weak.begin(), weak.end());
  EXPECT_FALSE(is_single_note(peaks, 1.0f));
  peaks.erase(peaks.begin());  // now the fundamental is the eighth peak
  EXPECT_TRUE(is_single_note(peaks, 1.0f));
}

}  // namespace
}  // namespace spectrum

#include "testing/allocation_counter.h"

namespace spectrum {
namespace {

TEST(IsSingleNote, AllocatesNothing) {
  const auto peaks = harmonic_series(110, 16);
  // Starts after the peaks are built, since their vector allocates.
  testing_support::AllocationCounter counter;
  const bool single = is_single_note(peaks, 1.0f);
  // Stops counting before the assertions, whose own allocations must not count.
  counter.pause();
  EXPECT_TRUE(single);
  EXPECT_EQ(counter.allocations(), 0u);
}

}  // namespace
}  // namespace spectrum
