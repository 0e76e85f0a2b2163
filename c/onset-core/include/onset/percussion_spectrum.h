#pragma once
// The percussive spectrum: one PercussionFrame of band values per 256-sample hop
// of mono drum audio (1024-sample frames, zero-padded to a 2048-point FFT, 1025
// magnitude bins). The results are fixed to the bit: every step is single
// precision except where a comment says double. [worker]

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "fft/radix2.h"

namespace onset {

inline constexpr std::size_t kPercussionFrameSize = 1024;
inline constexpr std::size_t kPercussionHop = 256;
inline constexpr std::size_t kPercussionFftSize = 2048;
inline constexpr std::size_t kPercussionBins = kPercussionFftSize / 2 + 1;

// The transform of one frame: the periodic Hann window and the radix-2 plan.
// Built once per analysis pass; immutable after.
class PercussionFft {
 public:
  PercussionFft();
  std::span<const float> window() const noexcept { return window_; }
  const fft::Radix2Plan& plan() const noexcept { return plan_; }

 private:
  std::vector<float> window_;
  fft::Radix2Plan plan_;
};

// An inclusive bin range, 1 <= lo <= hi <= 1024.
struct BinRange {
  std::size_t lo = 1;
  std::size_t hi = 1;
  std::size_t width() const noexcept { return hi - lo + 1; }
  friend bool operator==(const BinRange&, const BinRange&) = default;
};

// The twelve bands at one sample rate, in their fixed order.
struct PercussionBands {
  enum Band : std::size_t {
    deep,         // 35..84 Hz
    low,          // 84..156 Hz
    low_mid,      // 156..320 Hz
    upper_mid,    // 1150..3600 Hz
    presence,     // 2800..6500 Hz
    air,          // 7500..16500 Hz
    kick_flux,    // 35..115 Hz
    body_flux,    // 100..340 Hz
    sizzle_flux,  // 5000..16500 Hz
    pitch,        // 40..320 Hz
    top_air,      // 11000..16500 Hz
    sheen,        // 16000..20000 Hz
    count,
  };
  std::array<BinRange, count> ranges;
  float bin_width_hz = 0.0f;  // sample rate / 2048

  // `sample_rate` must not be 0.
  static PercussionBands make(std::uint32_t sample_rate);
  const BinRange& operator[](Band b) const noexcept { return ranges[b]; }
};

// The 29 values of one hop.
struct PercussionFrame {
  float deep_mag = 0, low_mag = 0, low_mid_mag = 0, upper_mid_mag = 0, presence_mag = 0,
        air_mag = 0;
  float low_mid_rms = 0, upper_mid_rms = 0, presence_rms = 0, air_rms = 0;
  // max(0, this hop's value - the previous hop's); 0 on the first frame.
  float deep_rise = 0, low_rise = 0, low_mid_rise = 0, upper_mid_rise = 0, presence_rise = 0,
        air_rise = 0;
  float low_mid_rms_rise = 0, upper_mid_rms_rise = 0, air_rms_rise = 0;
  // Log-compressed one-sided spectral fluxes per bin; 0 on the first frame.
  float kick_flux = 0, snare_flux = 0, hat_flux = 0;
  float frame_rms = 0;    // of the raw samples
  float centroid_hz = 0;  // Hz
  float upper_mid_flatness = 0, presence_flatness = 0;
  float pitch_hz = 0, pitch_peakiness = 0;  // peak of the 40..320 Hz band
  // The air band's top (11-16.5 kHz): a stick's tick on a hi-hat reaches it, where a
  // kick's click mostly stops below it.
  float top_air_mag = 0;
  // The very top of the spectrum (16-20 kHz): a cymbal's highest partials die first, so
  // a crash's wash has lost them a few hundred ms on, where a fresh stick brings them.
  float sheen_mag = 0;
  friend bool operator==(const PercussionFrame&, const PercussionFrame&) = default;
};

// The mean of `band` over frames `from..=to` (`from <= to < frames.size()`).
inline float mean_band(std::span<const PercussionFrame> frames, std::size_t from, std::size_t to,
                       float PercussionFrame::*band) {
  float sum = 0.0f;
  for (std::size_t i = from; i <= to; ++i) sum += frames[i].*band;
  return sum / static_cast<float>(to - from + 1);
}

// One frame per hop of at least 1024 mono samples: (count - 1024) / 256 + 1.
// `sample_rate` must not be 0 (the caller checks both).
std::vector<PercussionFrame> compute_percussion_frames(std::span<const float> samples,
                                                       std::uint32_t sample_rate);

// The 1025 magnitudes of one 1024-sample frame (mean removed, windowed, scaled by
// 1/512) into `magnitudes`, using `re` and `im` (2048 values each) as scratch.
void frame_spectrum(const PercussionFft& plan, std::span<const float> frame, std::span<float> re,
                    std::span<float> im, std::span<float> magnitudes);
// The same into a new array.
std::vector<float> frame_spectrum(const PercussionFft& plan, std::span<const float> frame);

// The band functions over magnitudes[lo..=hi].
float band_magnitude(std::span<const float> m, BinRange band);
float band_rms(std::span<const float> m, BinRange band);
float band_flatness(std::span<const float> m, BinRange band);  // in double, 0..1
struct BandPeak {
  float frequency_hz = 0;
  float peakiness = 0;  // largest over mean magnitude
};
BandPeak band_peak(std::span<const float> m, BinRange band, float bin_width_hz);
float spectral_centroid(std::span<const float> m, float bin_width_hz);
float band_log_flux(std::span<const float> current, std::span<const float> previous, BinRange band,
                    float gamma);

}  // namespace onset
