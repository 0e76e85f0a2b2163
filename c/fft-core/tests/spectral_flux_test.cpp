/*
 * Runs spectral_flux over a table of magnitude pairs, expecting the summed increases divided by
 * the number of bins both spectra have, and zero when they share none.
 */
#include "fft/spectral_flux.h"

#include <gtest/gtest.h>

#include <vector>

namespace fft {
namespace {

TEST(SpectralFlux, MeanGrowthOverTheCommonBins) {
  // In the third case (1+1)/2 gives 1; counting the two nines would change it.
  struct Case {
    const char* name;
    std::vector<float> previous, current;
    float flux;
  } cases[] = {
      {"only growth counts", {1, 1, 1, 1}, {2, 0, 1, 3}, (1.0f + 2.0f) / 4.0f},
      {"from silence: the mean level", {0, 0}, {0.25f, 0.75f}, 0.5f},
      {"bins past the shorter ignored", {0, 0}, {1, 1, 9, 9}, 1.0f},
      {"decay only", {3, 2}, {1, 0}, 0.0f},
      {"empty previous", {}, {1, 2}, 0.0f},
      {"both empty", {}, {}, 0.0f},
  };
  for (const Case& c : cases) {
    EXPECT_FLOAT_EQ(spectral_flux(c.previous, c.current), c.flux) << c.name;
  }
}

}  // namespace
}  // namespace fft
