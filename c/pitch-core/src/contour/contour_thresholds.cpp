/*
 * Tests the pitch range, confidence and level limits as one condition, so a single bad value
 * rejects the whole set with one shared message; equal bounds fail too, as min_hz must lie
 * strictly below max_hz.
 */
#include "pitch/contour/contour_thresholds.h"

#include <cmath>

namespace pitch {

std::expected<void, PitchAnalysisError> ContourThresholds::validate() const {
  // Written so that NaN fails every comparison.
  const bool ok = std::isfinite(min_hz) && std::isfinite(max_hz) && min_hz >= 16.0f &&
                  min_hz < max_hz && max_hz <= 8000.0f && confidence_threshold >= 0.0f &&
                  confidence_threshold <= 1.0f && min_level_dbfs >= -140.0f &&
                  min_level_dbfs <= 0.0f;
  if (!ok) {
    return std::unexpected(
        PitchAnalysisError::invalid_input("invalid pitch range, confidence or level threshold"));
  }
  return {};
}

}  // namespace pitch
