/*
 * Builds the smoothers for the six compressor values and pushes settings into a compressor;
 * ChannelStage uses both.
 */
#include "playback/smoothed_value.h"

#include <algorithm>
#include <cmath>

#include "fx/setting_rules.h"

namespace playback {

std::array<SmoothedValue, 6> compressor_setting_smoothers(const fx::CompressorSettings& s,
                                                          float sample_rate) noexcept {
  // The time constant is in samples, 576 at 48000 Hz.
  const float coefficient = fx::one_pole_coefficient(std::max(sample_rate, 1.0f) * 0.012f);
  const float values[6] = {s.threshold_db, s.ratio,   s.attack_ms,
                           s.release_ms,   s.knee_db, s.makeup_db};
  std::array<SmoothedValue, 6> out;
  for (int i = 0; i < 6; ++i) out[i] = SmoothedValue{values[i], values[i], coefficient};
  return out;
}

void update_compressor_settings(fx::Compressor& compressor,
                                fx::CompressorSettings& settings) noexcept {
  compressor.update(settings);
  // Written after update so that this value is the one that stands. At 48000 Hz the time constant
  // is 0.12 * 48000 = 5760 samples, giving a coefficient of about 0.00017.
  compressor.envelope_coefficient = 1.0f - std::exp(-1.0f / (0.12f * compressor.sample_rate));
}

}  // namespace playback
