#pragma once
// Optional compressor followed by a peak limiter, run per stereo sample pair.

#include "fx/compressor.h"
#include "fx/limiter.h"

namespace fx {

struct DynamicsStageSettings {
  bool compressor_enabled = false;
  CompressorSettings compressor;
  float ceiling = 0.95f;     // limiter ceiling, linear
  float release_ms = 60.0f;  // limiter release
};

class DynamicsStage {
 public:
  DynamicsStage(float sample_rate, const DynamicsStageSettings& settings) noexcept;

  // [audio thread]
  void process(float& left, float& right) noexcept;

  // New settings for a running stage: the compressor keeps its detector when it
  // stays enabled (built anew when it is switched on), the limiter its gain and
  // envelope. [audio thread]
  void update(const DynamicsStageSettings& settings) noexcept;
  // Limiter gain 1, envelopes and hold counters 0. [audio thread]
  void reset_state() noexcept;

  bool compressor_enabled() const noexcept { return enabled_; }
  const Compressor& compressor() const noexcept { return compressor_; }
  Compressor& compressor() noexcept { return compressor_; }
  const PeakLimiter& limiter() const noexcept { return limiter_; }
  PeakLimiter& limiter() noexcept { return limiter_; }

 private:
  bool enabled_;
  Compressor compressor_;
  PeakLimiter limiter_;
};

}  // namespace fx
