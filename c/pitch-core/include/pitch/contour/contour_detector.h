#pragma once
// ContourDetector: what both pitch detectors offer, so that the engine holds
// either behind one shared handle (std::shared_ptr<const ContourDetector>).

#include <cstdint>
#include <expected>
#include <functional>

#include "pcm/audio_buffer.h"
#include "pcm/cancel_token.h"
#include "pitch/contour/analysis_error.h"
#include "pitch/contour/contour_thresholds.h"
#include "pitch/contour/pitch_track.h"

namespace pitch {

// (frames done, frames total); called on the detecting thread.
using PitchProgress = std::function<void(std::uint64_t done, std::uint64_t total)>;

class ContourDetector {
 public:
  virtual ~ContourDetector() = default;

  virtual PitchDetector detector() const noexcept = 0;

  // The whole contour of `source`, or the first failure (no partial track). Polls
  // `cancel`; `progress` may be empty. [worker]
  virtual std::expected<PitchTrack, PitchAnalysisError> detect(
      const pcm::AudioBuffer& source, ContourThresholds thresholds, const pcm::CancelToken& cancel,
      const PitchProgress& progress) const = 0;
};

}  // namespace pitch
