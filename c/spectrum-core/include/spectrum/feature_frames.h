#pragma once
// Feature frames: a mono signal cut into frames, each described by 48
// spectral and level values (mel bands, chroma, loudness, brightness, bass
// share, roll-off, flux, tuning and onset strength), and the one-shot
// magnitude spectrum of a short window that the keyboard tests use. [worker]

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "fft/stft_spectrum.h"

namespace spectrum {

struct FrameSpec {
  std::uint64_t frame_size = 0;  // samples per frame and FFT length
  std::uint64_t hop = 0;         // samples between frame starts
  std::uint32_t sample_rate = 0;
};

inline constexpr std::size_t kFeatureSlots = 48;

// Slots, addressed by position: 0-15 mel bands, 16-27 chroma (C first), 28-31
// onset vector (flux_norm, level, bass, onset_strength), 32-35 shape vector
// (level, brightness, bass, rolloff), then the single values below.
struct FeatureFrame {
  std::array<float, kFeatureSlots> v{};

  static constexpr std::size_t kBands = 0;
  static constexpr std::size_t kChroma = 16;
  static constexpr std::size_t kOnsetVector = 28;
  static constexpr std::size_t kShapeVector = 32;
  static constexpr std::size_t kTonalContrast = 36;
  static constexpr std::size_t kTilt = 37;
  static constexpr std::size_t kTime = 38;
  static constexpr std::size_t kRms = 39;
  static constexpr std::size_t kCentroid = 40;
  static constexpr std::size_t kFlux = 41;
  static constexpr std::size_t kFluxNorm = 42;
  static constexpr std::size_t kBassRatio = 43;
  static constexpr std::size_t kRolloff = 44;
  static constexpr std::size_t kTuning = 45;
  static constexpr std::size_t kContrast = 46;
  static constexpr std::size_t kOnsetStrength = 47;

  float operator[](std::size_t i) const noexcept { return v[i]; }
  float time_s() const noexcept { return v[kTime]; }
  float rms() const noexcept { return v[kRms]; }
  std::span<const float, 12> chroma() const noexcept {
    return std::span<const float, 12>(v.data() + kChroma, 12);
  }
};

// The failed transform's message; shown as "analysis failed: {text}".
struct FeatureError {
  std::string text;
  bool operator==(const FeatureError&) const = default;
};
std::string error_text(const FeatureError& e);
std::ostream& operator<<(std::ostream& os, const FeatureError& e);

class FeatureExtractor {
 public:
  // A zero frame size is a caller bug: the process stops with "feature
  // extraction requires a nonzero FFT frame size: ZeroFrameSize".
  explicit FeatureExtractor(const FrameSpec& spec);

  // Frames starting every hop while inside the signal, zero-padded, in order,
  // flux normalised over the sequence; empty for an empty signal or a zero hop.
  std::expected<std::vector<FeatureFrame>, FeatureError> extract(
      std::span<const float> samples) const;

 private:
  FrameSpec spec_;
  std::optional<fft::StftSpectrum> plan_;
  std::string plan_error_;  // the planner's text when there is no plan
};

// One frame's values before the sequence normalisation (flux_norm and
// onset_strength 0). [any thread]
FeatureFrame frame_features(float time_s, std::span<const float> samples,
                            std::span<const float> magnitudes,
                            std::optional<std::span<const float>> previous,
                            std::uint32_t sample_rate, std::size_t fft_size);

// Pitch-class sums of the bins k >= 1 within lo_hz..hi_hz (inclusive), scaled
// to sum to 1 when the total exceeds 2^-23. [any thread]
std::array<float, 12> chroma_vector(std::span<const float> magnitudes, std::uint32_t sample_rate,
                                    std::size_t fft_size, float lo_hz, float hi_hz);

// Magnitude-weighted deviation in cents of the bins within 50..5000 Hz from
// the nearest equal-tempered pitch, held in -50..50; none without energy.
// [any thread]
std::optional<float> tuning_offset_cents(std::span<const float> magnitudes,
                                         std::uint32_t sample_rate, std::size_t fft_size);

// n / 2 + 1 magnitudes (n the power of two >= max(requested, 2)) of the first
// min(n, size) samples, mean removed and Hann-weighted, zero-padded. [any thread]
std::vector<float> frame_magnitude_spectrum(std::span<const float> samples, std::size_t requested);

}  // namespace spectrum
