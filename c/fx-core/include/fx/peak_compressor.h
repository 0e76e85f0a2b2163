#pragma once
// A stereo-linked feed-forward compressor on the louder channel's instantaneous
// magnitude: gain reduction above a threshold for a ratio, smoothed in dB with
// attack and release, one gain and a makeup for both channels. (The six-setting
// dynamics compressor with knee and detector options is `Compressor`.)

namespace fx {

struct PeakCompressor {
  float threshold_db = -20.0f;
  float ratio = 4.0f;    // at least 1
  float attack = 0.0f;   // coefficient per sample
  float release = 0.0f;  // coefficient per sample
  float makeup = 1.0f;   // linear
  float gain_db = 0.0f;  // smoothed gain, never above 0 in steady use
  float sample_rate = 48000.0f;

  // Rate raised to 1 (NaN or infinite -> 48000). A finite threshold and ratio
  // (raised to 1) replace the defaults; a finite time sets its coefficient
  // 1 - exp(-1 / max(max(ms, 0.01) x rate / 1000, 1)), a non-finite one leaves it 0.
  // [any thread]
  PeakCompressor(float sample_rate, float threshold_db, float ratio, float attack_ms,
                 float release_ms) noexcept;

  // Non-finite values are ignored. [audio thread]
  void set_threshold(float db) noexcept;
  void set_ratio(float value) noexcept;   // raised to 1
  void set_makeup_db(float db) noexcept;  // clamped to -120 .. 60 dB

  // One frame; non-finite samples count as 0. [audio thread]
  void process(float& left, float& right) noexcept;
  void reset() noexcept { gain_db = 0.0f; }
};

}  // namespace fx
