#pragma once
// The per-frame spectral envelope of the formant shifter: a cepstrally smoothed
// log-magnitude envelope whose lifter follows the frame's detected period, pulled
// towards the upper envelope, and the warp that turns a shift in semitones into
// per-bin gains.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <vector>

#include "fft/stft/cepstrum.h"
#include "fx/formant/settings.h"

namespace fx {

struct FormantEnvelopeOptions {
  float min_frequency_hz = 100.0f;   // >= 0 and below max_frequency_hz
  float max_frequency_hz = 6400.0f;  // >= 0 and at most half the rate
  float smoothing_ms = 3.5f;         // 0.25 ..= 5, the default lifter's length
  float gain_limit_db = 15.0f;       // 0.5 ..= 24, the largest change of one bin

  // The defaults for a rate: 100 Hz, min(0.48 rate, 6400) Hz, 3.5 ms, 15 dB.
  static FormantEnvelopeOptions defaults_for_rate(std::uint32_t rate) noexcept;
};

// A symmetric lifter of length L: low = L + 1 weights for quefrencies 0 .. L, flat
// then a raised cosine over the last 45 %; high = low[L], low[L - 1], .., low[1].
struct LifterWindow {
  std::vector<float> low;
  std::vector<float> high;

  // Rebuilds both lists for length L, within their capacity when it suffices.
  void assign_taper(std::size_t length);
  std::size_t length() const noexcept { return high.size(); }
};

// What one batch of frames works in (never shared between threads).
struct EnvelopeScratch {
  std::vector<float> log_spectrum;  // N/2 + 1, ln magnitude relative to the frame's peak
  std::vector<float> envelope;      // N/2 + 1, the smoothed log envelope
  fft::stft::CepstrumBuffers cepstrum_buffers;
  LifterWindow lifter;  // the period-adapted lifter (empty until a frame needs one)
};

class FormantEnvelope {
 public:
  // A fresh scratch for one batch of frames. [any thread]
  EnvelopeScratch scratch() const;

  // The envelope of one frame of N/2 + 1 magnitudes into scratch.envelope.
  // InvalidGeometry for another count; NonFinite for a NaN, infinite or negative
  // magnitude (-0 is accepted). [worker]
  std::expected<void, fft::stft::StftError> estimate(EnvelopeScratch& scratch,
                                                     std::span<const float> magnitudes) const;

  // Per-bin gains minus one that move the envelope in `scratch` by `semitones`
  // (positive: formants up); exactly 0 outside the band and for a shift of 0.
  // InvalidGeometry unless gains holds N/2 + 1 entries. [worker]
  std::expected<void, fft::stft::StftError> warp_gains(const EnvelopeScratch& scratch,
                                                       float semitones,
                                                       std::span<float> gains) const;

  const LifterWindow& default_lifter() const noexcept { return default_lifter_; }
  std::size_t min_lag() const noexcept { return min_lag_; }  // shortest period searched
  std::size_t lag_end() const noexcept { return lag_end_; }  // exclusive end of the search
  float lag_floor() const noexcept { return lag_floor_; }    // rate / 1200, fractional
  std::span<const float> lag_gains() const noexcept { return lag_gains_; }
  std::span<const float> band_weights() const noexcept { return band_weights_; }
  std::size_t band_start() const noexcept { return band_start_; }  // first bin of the band
  std::size_t frame_size() const noexcept { return frame_size_; }
  float gain_limit() const noexcept { return gain_limit_; }  // natural-log units

 private:
  friend class FormantPlan;
  FormantEnvelope(std::uint32_t rate, std::size_t frame_size, const FormantEnvelopeOptions& options,
                  fft::stft::CepstrumPlan cepstrum);

  LifterWindow default_lifter_;
  std::size_t min_lag_ = 2;
  std::size_t lag_end_ = 0;
  float lag_floor_ = 0.0f;
  std::vector<float> lag_gains_;  // lag_end + 1 compensation gains of the autocorrelation
  fft::stft::CepstrumPlan cepstrum_;
  std::vector<float> band_weights_;
  std::size_t band_start_ = 0;
  std::size_t frame_size_ = 0;
  float gain_limit_ = 0.0f;
};

}  // namespace fx
