/*
 * Estimates the smooth spectral envelope of a frame and turns it into per-bin gains that move the
 * formants by some semitones. The constructor prepares the tables, which the later methods only
 * read, and scratch supplies the buffers they write to. estimate must run before warp_gains on the
 * same scratch, because it leaves the envelope there. Envelope values are natural logarithms, so
 * gains are differences between them.
 */
#include "fx/formant/envelope.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "base/saturate.h"
#include "fx/coefficient_tables.h"

namespace fx {

using fft::stft::StftError;

FormantEnvelopeOptions FormantEnvelopeOptions::defaults_for_rate(std::uint32_t rate) noexcept {
  FormantEnvelopeOptions options;
  // Stays below half the sample rate for low rates: 8000 Hz gives 3840, while rates from about
  // 13334 Hz up give 6400.
  options.max_frequency_hz = std::min(0.48f * static_cast<float>(rate), 6400.0f);
  return options;
}

void LifterWindow::assign_taper(std::size_t length) {
  low.clear();
  formant_taper_table(low, 0, static_cast<std::int64_t>(length), static_cast<std::int64_t>(length));
  high.clear();
  // Mirrors the taper without entry 0: for length 3, low uses entries 0, 1, 2, 3 and high holds
  // entries 3, 2, 1.
  for (std::size_t i = length; i >= 1; --i) high.push_back(low[i]);
}

namespace {

// (3 - 2x) x^2 of x clamped to 0 .. 1.
float smoothstep(float x) noexcept {
  x = std::clamp(x, 0.0f, 1.0f);
  return (3.0f - 2.0f * x) * x * x;
}

}  // namespace

FormantEnvelope::FormantEnvelope(std::uint32_t rate, std::size_t frame_size,
                                 const FormantEnvelopeOptions& options,
                                 fft::stft::CepstrumPlan cepstrum)
    : cepstrum_(std::move(cepstrum)), frame_size_(frame_size) {
  const float r = static_cast<float>(rate);
  const auto lifter_length = base::saturating_round<std::size_t>(options.smoothing_ms * r * 0.001f);
  default_lifter_.assign_taper(lifter_length);
  // The nearest integer to rate / 1200, halves up, in integer arithmetic.
  min_lag_ = std::max<std::size_t>(2, (static_cast<std::size_t>(rate) + 600) / 1200);
  // The end is exclusive for the search, but the peak test also reads the lag after the one it
  // tests, so lag_gains_ needs an entry at lag_end_ itself.
  lag_end_ = std::min(frame_size / 4, 2 * lifter_length) + 1;
  lag_floor_ = r / 1200.0f;
  formant_normaliser_table(lag_gains_, 0, static_cast<std::int64_t>(lag_end_),
                           static_cast<std::int64_t>(frame_size));

  const float lo = options.min_frequency_hz;
  const float hi = options.max_frequency_hz;
  // At most 45% of the band per side, so the two ramps cannot overlap: a band from 100 to 500 Hz
  // gets ramps of 180 Hz.
  const float taper = std::min(0.45f * (hi - lo), 300.0f);
  const float bin_hz = r / static_cast<float>(frame_size);
  std::vector<float> weights(frame_size / 2 + 1);
  std::optional<std::size_t> first, last;
  for (std::size_t k = 0; k < weights.size(); ++k) {
    const float f = static_cast<float>(k) * bin_hz;
    weights[k] = smoothstep((f - lo) / taper) * smoothstep((hi - f) / taper);
    if (weights[k] > 0.0f) {
      if (!first) first = k;
      last = k;
    }
  }
  // Only the span of bins with weight is kept. If there is none, band_weights_ stays empty and
  // warp_gains returns all zeros.
  if (first) {
    band_start_ = *first;
    band_weights_.assign(weights.begin() + static_cast<std::ptrdiff_t>(*first),
                         weights.begin() + static_cast<std::ptrdiff_t>(*last + 1));
  }
  // Converts decibels to a natural logarithm; 6 dB becomes about 0.69.
  gain_limit_ = options.gain_limit_db * 2.3025851f / 20.0f;
}

EnvelopeScratch FormantEnvelope::scratch() const {
  const std::size_t bins = frame_size_ / 2 + 1;
  EnvelopeScratch s{
      std::vector<float>(bins, 0.0f), std::vector<float>(bins, 0.0f), cepstrum_.buffers(), {}};
  // estimate builds only tapers shorter than the default one, so this room is enough for them.
  s.lifter.low.reserve(default_lifter_.low.size());
  s.lifter.high.reserve(default_lifter_.high.size());
  return s;
}

std::expected<void, StftError> FormantEnvelope::estimate(EnvelopeScratch& scratch,
                                                         std::span<const float> m) const {
  const std::size_t bins = frame_size_ / 2 + 1;
  if (m.size() != bins) return std::unexpected(StftError::invalid_geometry());
  float a = 0.0f;
  for (float x : m) {
    // Written as a negated comparison so that NaN is rejected along with negative values.
    if (!(x >= 0.0f) || !std::isfinite(x)) return std::unexpected(StftError::non_finite());
    a = std::max(a, x);
  }

  const LifterWindow* lifter = &default_lifter_;
  // A silent frame or an empty lag range keeps the default lifter.
  if (a != 0.0f && min_lag_ < lag_end_) {
    // The autocorrelation of the normalised spectrum without its DC bin, with the
    // main lobe's decay compensated, peaks at the frame's period.
    std::vector<float>& s = scratch.envelope;
    s[0] = 0.0f;
    for (std::size_t k = 1; k < bins; ++k) s[k] = m[k] / a;
    if (auto done = cepstrum_.transform(scratch.cepstrum_buffers, s); !done) return done;
    const std::span<const float> r = scratch.cepstrum_buffers.signal();
    const float threshold = 0.7f * r[0];
    const auto y = [&](std::size_t k) { return r[k] * lag_gains_[k]; };
    // The parabolic peak value at lag k, when k is a peak that reaches the threshold.
    const auto peak = [&](std::size_t k) -> std::optional<float> {
      const float ym = y(k - 1), y0 = y(k), yp = y(k + 1);
      // Strict on the left only, so a flat top counts once, at its left edge.
      if (!(ym < y0 && y0 >= yp)) return std::nullopt;
      // Fits a parabola through three points, where c is the curvature and slope the central
      // difference. Values 0.6, 0.9, 0.8 give c = -0.4, slope = 0.1, a vertex 0.25 to the right
      // and a height of 0.9125.
      const float c = (yp - y0) + (ym - y0);
      const float slope = (yp - ym) / 2.0f;
      const float floor_offset = lag_floor_ - static_cast<float>(k);
      const float vertex = -slope / c;
      // The vertex may not move to a lag below lag_floor_, the unrounded shortest period.
      const float delta = std::isnan(vertex) ? floor_offset : std::max(floor_offset, vertex);
      const float p = y0 + (slope + c * 0.5f * delta) * delta;
      if (!(p >= threshold)) return std::nullopt;
      return p;
    };
    float best = 0.0f;
    for (std::size_t k = min_lag_; k < lag_end_; ++k) {
      if (auto p = peak(k)) best = std::max(best, *p);
    }
    for (std::size_t k = min_lag_; k < lag_end_; ++k) {
      auto p = peak(k);
      // A periodic frame also peaks at multiples of its period, so the first lag within 90% of the
      // best wins. With 0.80 at lag 100 and 0.85 at lag 200, the bar is 0.765 and lag 100 is
      // taken.
      if (!p || !(*p >= 0.9f * best)) continue;
      // The period can only shorten the lifter, which keeps the harmonic ripple out of the
      // envelope. Longer periods leave the default in place.
      if (k < default_lifter_.length()) {
        // The taper left from an earlier frame is reused when the lag is the same.
        if (scratch.lifter.length() != k) scratch.lifter.assign_taper(k);
        lifter = &scratch.lifter;
      }
      break;
    }
  }

  const float q = 1.0f / std::max(a, 1e-20f);
  for (std::size_t k = 0; k < bins; ++k) {
    // Levels are relative to the loudest bin and cut off 80 dB below it, so log never sees 0. A
    // silent frame becomes a flat spectrum.
    scratch.log_spectrum[k] = std::log(std::max(m[k] * q, 1e-4f));
  }
  // log_spectrum stays untouched, since the passes below compare the smoothed envelope with it.
  std::copy(scratch.log_spectrum.begin(), scratch.log_spectrum.end(), scratch.envelope.begin());
  if (auto done =
          cepstrum_.lifter(scratch.cepstrum_buffers, scratch.envelope, lifter->low, lifter->high);
      !done) {
    return done;
  }
  // Up to two passes towards the upper envelope: peaks the smoothing cut off are
  // put back and smoothed again.
  for (int pass = 0; pass < 2; ++pass) {
    float most = -std::numeric_limits<float>::infinity();
    for (std::size_t k = 0; k < bins; ++k) {
      most = std::max(most, scratch.log_spectrum[k] - scratch.envelope[k]);
    }
    // A remaining excess under 0.01, about 0.09 dB, is not worth another transform.
    if (most < 0.01f) break;
    for (std::size_t k = 0; k < bins; ++k) {
      scratch.envelope[k] = std::max(scratch.envelope[k], scratch.log_spectrum[k]);
    }
    if (auto done =
            cepstrum_.lifter(scratch.cepstrum_buffers, scratch.envelope, lifter->low, lifter->high);
        !done) {
      return done;
    }
  }
  return {};
}

std::expected<void, StftError> FormantEnvelope::warp_gains(const EnvelopeScratch& scratch,
                                                           float semitones,
                                                           std::span<float> gains) const {
  const std::size_t half = frame_size_ / 2;
  if (gains.size() != half + 1 || scratch.envelope.size() != half + 1) {
    return std::unexpected(StftError::invalid_geometry());
  }
  const std::span<const float> e = scratch.envelope;
  // A shift of 12 semitones gives rho = 2, so bin 100 takes the envelope value of bin 50 and the
  // formants move up.
  const float rho = std::exp2(semitones / 12.0f);
  const float top = static_cast<float>(half);
  std::fill(gains.begin(), gains.end(), 0.0f);
  for (std::size_t i = 0; i < band_weights_.size(); ++i) {
    const std::size_t m = band_start_ + i;
    float r = std::min(static_cast<float>(m) / rho, top);
    // If rho underflows to 0, bin 0 divides 0 by 0.
    if (std::isnan(r)) r = top;
    const std::size_t l = std::min(base::saturating_floor<std::size_t>(r), half);
    // At the top bin the upper neighbour is the bin itself, which avoids reading past the end.
    const std::size_t l1 = std::min(l + 1, half);
    // The log envelope at the source position minus the one at this bin is the log gain, so the
    // scaling by the loudest bin cancels out.
    float u = e[l] + (e[l1] - e[l]) * (r - static_cast<float>(l)) - e[m];
    u = std::clamp(u, -gain_limit_, gain_limit_);
    // The weight scales the gain in the log domain, fading it to none at the band edges. expm1
    // yields the gain minus one directly and stays accurate when u is close to 0.
    gains[m] = std::expm1(u * band_weights_[i]);
  }
  return {};
}

}  // namespace fx
