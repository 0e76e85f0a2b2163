#pragma once
// YinDetector: the model-free ContourDetector. Each 16 ms frame is estimated by
// YIN on a window centred on it (zero-padded at the signal's ends), and the
// frame's confidence is the window's self-similarity at the estimated period.
// Stateless: every call owns its estimator and buffers.

#include <cstddef>
#include <span>

#include "pitch/contour/contour_detector.h"

namespace pitch {

// Window of three periods of `min_hz` at 16000 Hz, as a power of two of at least
// 512 samples: 16 Hz gives 4096, 60 Hz 1024, 100 Hz and above 512. [any thread]
std::size_t yin_window_size(float min_hz) noexcept;

// 1 - D / E of the window against itself delayed by one period of `frequency_hz`
// (linearly interpolated), clamped to 0..=1. [any thread]
float yin_self_similarity(std::span<const float> window, float frequency_hz) noexcept;

class YinDetector final : public ContourDetector {
 public:
  PitchDetector detector() const noexcept override { return PitchDetector::Yin; }

  // [worker]
  std::expected<PitchTrack, PitchAnalysisError> detect(
      const pcm::AudioBuffer& source, ContourThresholds thresholds, const pcm::CancelToken& cancel,
      const PitchProgress& progress) const override;
};

}  // namespace pitch
