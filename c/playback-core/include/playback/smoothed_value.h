#pragma once
// One-pole glides of control values on the audio thread.

#include <array>

#include "fx/compressor.h"

namespace playback {

struct SmoothedValue {
  float current = 0.0f;
  float target = 0.0f;
  float coefficient = 1.0f;  // share of the remaining distance covered per sample
};

// Six 12 ms smoothers in the settings' order, each resting at its value.
std::array<SmoothedValue, 6> compressor_setting_smoothers(const fx::CompressorSettings& settings,
                                                          float sample_rate) noexcept;

// New settings for a running compressor: clamped (also in the caller's record),
// coefficients derived again from its own rate; the detector state stays. [audio thread]
void update_compressor_settings(fx::Compressor& compressor, fx::CompressorSettings& settings) noexcept;

}  // namespace playback
