#pragma once
// ContourThresholds: what a pitch detector accepts as a voiced frame. The engine
// keeps these five values in its analysis request beside its detector choice.

#include <expected>

#include "pitch/contour/analysis_error.h"

namespace pitch {

struct ContourThresholds {
  float min_hz = 0.0f;                // lowest voiced pitch: finite, >= 16, below max_hz
  float max_hz = 0.0f;                // highest voiced pitch: finite, <= 8000
  float confidence_threshold = 0.0f;  // minimum frame confidence, 0..=1
  float min_level_dbfs = 0.0f;        // minimum frame level, -140..=0 dBFS
  bool repair_isolated_errors = false;

  // InvalidInput "invalid pitch range, confidence or level threshold" for any value
  // outside its range, NaN included. [any thread]
  std::expected<void, PitchAnalysisError> validate() const;

  friend bool operator==(const ContourThresholds&, const ContourThresholds&) = default;
};

}  // namespace pitch
