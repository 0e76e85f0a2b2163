#pragma once
// Nothing throws out of a detector: a failure escaping a detection (memory
// exhausted while frames or tensors grow) becomes an Inference error.

#include <exception>
#include <expected>

#include "base/panic_message.h"
#include "pitch/contour/analysis_error.h"
#include "pitch/contour/pitch_track.h"

namespace pitch::detail {

template <class F>
std::expected<PitchTrack, PitchAnalysisError> guard_detect(F&& detect) noexcept {
  try {
    return detect();
  } catch (...) {
    return std::unexpected(
        PitchAnalysisError::inference(base::panic_message(std::current_exception())));
  }
}

}  // namespace pitch::detail
