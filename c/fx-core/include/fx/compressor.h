#pragma once
// The dynamics compressor of the effects library: six settings, a detector with
// smoothed gain reduction, optional range, release blend and hold. A second,
// mono path levels one sample at a time from a 100 ms RMS window.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <vector>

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

// Why a compressor with an RMS window could not be made.
enum class CompressorError : std::uint8_t { WindowAllocation };

// Mode of the mono path: 2 gates, 3 expands, any other value compresses.
inline constexpr std::uint8_t kCompressorGateMode = 2;
inline constexpr std::uint8_t kCompressorExpanderMode = 3;

struct Compressor {
  CompressorSettings settings;
  CompressorDetector detector;
  float envelope_coefficient = 0.0f;  // fixed 120 ms
  float alternate_release = 0.0f;     // four times the release time
  float sample_rate = 1000.0f;
  float attack = 0.0f;
  float release = 0.0f;
  float makeup = 1.0f;  // linear
  std::uint32_t counter = 0;

  // Mono path only; the stereo path never reads these. The window holds the
  // squares of the last samples (empty: no RMS term), `sum` their running sum.
  std::vector<double> window;
  std::size_t position = 0;
  double sum = 0.0;
  std::uint8_t mode = 0;
  float fast_release_floor_db = -40.0f;  // in mode 0 a deeper target releases 1.5x faster

  // Sanitises `settings` in place (the caller sees the clamped values). Never fails.
  static Compressor create(float sample_rate, CompressorSettings& settings) noexcept;
  // Rewrites the settings and coefficients of a running compressor; the detector stays.
  void update(CompressorSettings& settings) noexcept;
  void reset_detector() noexcept { detector = CompressorDetector{}; }

  // Gain for one stereo pair (linear, makeup included). [audio thread]
  float gain_for(float left, float right) noexcept;

  // As create, with a window of max(round(0.1 x rate), 1) squares for the mono
  // path; fails only when the window cannot be allocated; it allocates, so never on
  // the audio path. [any thread]
  static std::expected<Compressor, CompressorError> with_rms_window(
      float sample_rate, CompressorSettings& settings) noexcept;
  // One sample leveled by max(0.7 |x|, RMS of the window); the knee is the
  // settings' full width. A non-finite sample counts as 0. [audio thread]
  float process_mono(float x) noexcept;
  // A linked pair leveled by max(|left|, |right|) with the mono path's gain
  // computer and smoothing; both get the same gain. [audio thread]
  void process_linked(float& left, float& right) noexcept;

 private:
  // The mono path's target, smoothing and output gain for a detected level (linear).
  float mono_gain(float detected) noexcept;
};

}  // namespace fx
