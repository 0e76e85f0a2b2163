#pragma once
// The dynamics compressor of the effects library: six settings, a detector with
// smoothed gain reduction, optional range, release blend and hold.

#include <cstdint>

namespace fx {

struct CompressorSettings {
  float threshold_db = -20.0f;
  float ratio = 4.0f;
  float attack_ms = 10.0f;
  float release_ms = 120.0f;
  float knee_db = 6.0f;
  float makeup_db = 0.0f;

  // Non-finite values take the defaults above, then each is clamped to its range
  // (-120..0 dB, 1..100, 0.01..1000 ms, 1..5000 ms, 0..48 dB, -24..48 dB).
  void sanitize() noexcept;

  friend bool operator==(const CompressorSettings&, const CompressorSettings&) = default;
};

// Detector state; all zero at construction. Range, release blend and hold are
// off (0) unless an owner switches them on.
struct CompressorDetector {
  float gain_reduction_db = 0.0f;  // smoothed, never positive
  float envelope = 0.0f;           // release-blend envelope 0..1
  float hold_counter = 0.0f;       // samples left in the hold
  float hold_length = 0.0f;        // samples
  float range_db = 0.0f;           // largest reduction when > 0
  float release_blend = 0.0f;      // 0..1 blend toward the slower release
  float level_db = 0.0f;           // last detected level
};

struct Compressor {
  CompressorSettings settings;
  CompressorDetector detector;
  float envelope_coefficient = 0.0f;   // fixed 120 ms
  float alternate_release = 0.0f;      // four times the release time
  float sample_rate = 1000.0f;
  float attack = 0.0f;
  float release = 0.0f;
  float makeup = 1.0f;                 // linear
  std::uint32_t counter = 0;

  // Sanitises `settings` in place (the caller sees the clamped values). Never fails.
  static Compressor create(float sample_rate, CompressorSettings& settings) noexcept;
  // Rewrites the settings and coefficients of a running compressor; the detector stays.
  void update(CompressorSettings& settings) noexcept;
  void reset_detector() noexcept { detector = CompressorDetector{}; }

  // Gain for one stereo pair (linear, makeup included). [audio thread]
  float gain_for(float left, float right) noexcept;
};

}  // namespace fx
