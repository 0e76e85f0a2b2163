#pragma once
// StemStrip: the per-track strip of the studio mix: low-cut filter, pan, send
// level to the reverb and per-channel meters. Settings arrive through the
// track's strip CommandSlot and are applied between chunks.

#include "playback/biquad.h"

namespace playback {

struct StripSettings {
  float pan = 0.0f;         // -1 (left) .. 1 (right)
  float low_cut_hz = 0.0f;  // below 20 Hz the filter is off
  float send = 0.0f;        // send level to the reverb, linear
  friend bool operator==(const StripSettings&, const StripSettings&) = default;
};

inline constexpr float kPanGainCap = 1.18f;

struct StemStrip {
  float sample_rate = 48000.0f;
  // As last set, unchanged.
  float pan = 0.0f;
  float low_cut_hz = 0.0f;
  float send = 0.0f;
  float designed_low_cut_hz = 0.0f;  // frequency of the current low-cut design
  // Varispeed of what the strip hears: the low cut is designed at its frequency x
  // speed, which the pitch stage after the mix moves back to where it was set.
  float content_speed = 1.0f;
  BiquadCoefficientsF32 low_cut;
  float pan_left = 1.0f;
  float pan_right = 1.0f;
  BiquadMemoryF32 memory[2];
  float peak[2] = {0.0f, 0.0f};
  float mean_square[2] = {0.0f, 0.0f};
  float meter_coefficient = 0.0f;  // per-sample decay of peak and mean square

  static StemStrip create(float sample_rate, float meter_coefficient) noexcept;

  // Low-cut: below 20 Hz off; else designed (high-pass, Q 0.707) at
  // min(f, 0.44 x rate) when that moved by more than 0.25 Hz. Pan gains by the
  // constant-power law, capped at 1.18; a pan that is not a number counts as
  // centre and one outside -1..1 as the nearer end. [audio thread]
  void apply_settings(const StripSettings& settings) noexcept;
  // The low cut redesigned for material playing at `speed` (non-finite or not
  // positive: 1) when that speed differs from the designed one. [audio thread]
  void follow_content_speed(double speed) noexcept;
  // Filter memory and meters cleared; settings and coefficients kept. [audio thread]
  void reset() noexcept;

  bool low_cut_active() const noexcept { return low_cut_hz >= 20.0f; }
  // Designs the low cut for the set frequency at the content speed, when on and
  // moved by more than 0.25 Hz. [audio thread]
  void design_low_cut() noexcept;
};

}  // namespace playback
