/*
 * Turns audio samples into one feature vector per frame, in two passes. extract slices the signal,
 * transforms each slice and hands its magnitudes, with those of the frame before, to
 * frame_features, which fills the slots that need no more than that. A second loop then fills the
 * normalised flux and onset slots, which depend on the largest flux of the whole signal and so are
 * settled only when extract returns its frames. frame_magnitude_spectrum is a separate route from
 * samples to magnitudes, which extract does not use.
 */
#include "spectrum/feature_frames.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>

#include "base/invariant.h"
#include "fft/frame_slicing.h"
#include "fft/mel_bands.h"
#include "fft/radix2.h"
#include "fft/rms.h"
#include "fft/spectral_flux.h"
#include "fft/spectral_shape.h"

namespace spectrum {

namespace {

// Sums, levels and fluxes at or below this count as zero, which keeps near-zero divisors out of
// the normalising steps.
constexpr float kEpsilon = 1.1920929e-7f;

float clamp01(float x) {
  return std::clamp(x, 0.0f, 1.0f);
}

float bin_hz(std::size_t k, std::uint32_t rate, std::size_t size) {
  return static_cast<float>(k) * static_cast<float>(rate) / static_cast<float>(size);
}

// 440 Hz gives 69 and each octave adds 12. Zero hertz would give minus infinity, so the loops that
// call this start at bin 1.
float midi_of(float hz) {
  return 12.0f * std::log2(hz / 440.0f) + 69.0f;
}

}  // namespace

std::string error_text(const FeatureError& e) {
  return "analysis failed: " + e.text;
}
std::ostream& operator<<(std::ostream& os, const FeatureError& e) {
  return os << error_text(e);
}

FeatureExtractor::FeatureExtractor(const FrameSpec& spec) : spec_(spec) {
  auto plan = fft::StftSpectrum::create(static_cast<std::size_t>(spec.frame_size));
  if (!plan) {
    // A zero size ends the process here; any other refusal leaves plan_ empty.
    if (plan.error().kind == fft::StftErrorKind::ZeroFrameSize) {
      base::fail_invariant("feature extraction requires a nonzero FFT frame size: ZeroFrameSize");
    }
    // A planner refusal is reported by extract, like a failing transform.
    plan_error_ = fft::error_text(plan.error());
    return;
  }
  plan_.emplace(std::move(*plan));
}

std::expected<std::vector<FeatureFrame>, FeatureError> FeatureExtractor::extract(
    std::span<const float> samples) const {
  const auto size = static_cast<std::size_t>(spec_.frame_size);
  if (!plan_) return std::unexpected(FeatureError{plan_error_});
  if (plan_->frame_size() < size) {
    return std::unexpected(
        FeatureError{fft::error_text(fft::StftError::input_limit(size, plan_->frame_size()))});
  }
  std::vector<FeatureFrame> frames;
  const auto slices = fft::slice_frames(
      samples, fft::FrameParams{size, static_cast<std::size_t>(spec_.hop), spec_.sample_rate});
  frames.reserve(slices.size());
  // Empty only until the first frame is done, so that frame gets no predecessor and a flux of 0.
  std::vector<float> previous;
  for (const fft::FrameSlice& slice : slices) {
    auto mags = plan_->magnitudes(slice.samples, size);
    // One failing transform drops the frames already built: the caller gets either the full list
    // or an error.
    if (!mags) return std::unexpected(FeatureError{fft::error_text(mags.error())});
    std::optional<std::span<const float>> prev;
    if (!previous.empty()) prev = std::span<const float>(previous);
    frames.push_back(
        frame_features(slice.time, slice.samples, *mags, prev, spec_.sample_rate, size));
    // Must follow frame_features, which still reads both the old and the new magnitudes through
    // spans.
    previous = std::move(*mags);
  }
  // Second pass: fluxes 0, 2 and 4 become 0, 0.5 and 1. With a contrast of 0.5 the middle frame's
  // onset is (1 - 0.225) * 0.5 = 0.3875, so tonal frames get weaker onsets.
  float largest = 0.0f;
  for (const FeatureFrame& f : frames) largest = std::max(largest, f.v[FeatureFrame::kFlux]);
  for (FeatureFrame& f : frames) {
    float norm = 0.0f, onset = 0.0f;
    // In a steady or silent signal the largest flux is near zero, and both values stay 0 instead
    // of dividing by it.
    if (largest > kEpsilon) {
      norm = clamp01(f.v[FeatureFrame::kFlux] / largest);
      onset = clamp01((1.0f - 0.45f * f.v[FeatureFrame::kContrast]) * norm);
    }
    f.v[FeatureFrame::kFluxNorm] = norm;
    f.v[FeatureFrame::kOnsetVector] = norm;
    f.v[FeatureFrame::kOnsetStrength] = onset;
    f.v[FeatureFrame::kOnsetVector + 3] = onset;
  }
  return frames;
}

// Leaves the normalised flux and onset slots to extract, since one frame cannot know the largest
// flux.
FeatureFrame frame_features(float time_s, std::span<const float> samples,
                            std::span<const float> magnitudes,
                            std::optional<std::span<const float>> previous,
                            std::uint32_t sample_rate, std::size_t fft_size) {
  FeatureFrame f;
  const float rms = fft::rms(samples);
  const float centroid = fft::spectral_centroid(magnitudes, sample_rate, fft_size);
  const float bass_ratio = fft::low_band_energy_ratio(magnitudes, sample_rate, fft_size, 250.0f);
  const float rolloff = fft::spectral_rolloff(magnitudes, sample_rate, fft_size, 0.85f);
  const float flux = previous ? fft::spectral_flux(*previous, magnitudes) : 0.0f;
  // A frame without a tuning estimate stores 0, the same value as a frame exactly in tune.
  const float tuning = tuning_offset_cents(magnitudes, sample_rate, fft_size).value_or(0.0f);
  const auto chroma = chroma_vector(magnitudes, sample_rate, fft_size, 20.0f, 5000.0f);
  const auto bands = fft::mel_bands(magnitudes, sample_rate, fft_size);

  float chroma_sum = 0.0f, chroma_max = 0.0f;
  for (float c : chroma) {
    chroma_sum += c;
    chroma_max = std::max(chroma_max, c);
  }
  // How far the strongest pitch class stands above the mean, as a share of itself. Chroma sums to
  // 1, so the mean is 1/12: a single class gives 0.917, an even spread 0.
  float contrast = 0.0f;
  if (rms > kEpsilon && chroma_sum > kEpsilon) {
    const float mean = chroma_sum / 12.0f;
    contrast = clamp01(std::max(chroma_max - mean, 0.0f) / std::max(chroma_max, kEpsilon));
  }
  float low = 0.0f, high = 0.0f;
  for (std::size_t b = 0; b < 4; ++b) {
    low += bands[b];
    high += bands[12 + b];
  }
  // The absolute difference of the two four-band means, so the slot does not tell which end is
  // stronger: means of 0.6 and 0.1 give 0.5 either way round.
  const float tilt = std::min(std::abs(high / 4.0f - low / 4.0f), 1.0f);

  // The vector slots take clamped copies, while kRms and kBassRatio below keep the raw values.
  const float level = clamp01(rms);
  const float bass = clamp01(bass_ratio);
  std::copy(bands.begin(), bands.end(), f.v.begin() + FeatureFrame::kBands);
  std::copy(chroma.begin(), chroma.end(), f.v.begin() + FeatureFrame::kChroma);
  f.v[FeatureFrame::kOnsetVector + 1] = level;
  f.v[FeatureFrame::kOnsetVector + 2] = bass;
  f.v[FeatureFrame::kShapeVector] = level;
  f.v[FeatureFrame::kShapeVector + 1] = clamp01(centroid / 8000.0f);
  f.v[FeatureFrame::kShapeVector + 2] = bass;
  f.v[FeatureFrame::kShapeVector + 3] = clamp01(rolloff / 16000.0f);
  f.v[FeatureFrame::kTonalContrast] = contrast;
  f.v[FeatureFrame::kTilt] = tilt;
  f.v[FeatureFrame::kTime] = time_s;
  f.v[FeatureFrame::kRms] = rms;
  f.v[FeatureFrame::kCentroid] = centroid;
  f.v[FeatureFrame::kFlux] = flux;
  f.v[FeatureFrame::kBassRatio] = bass_ratio;
  f.v[FeatureFrame::kRolloff] = rolloff;
  f.v[FeatureFrame::kTuning] = tuning;
  f.v[FeatureFrame::kContrast] = contrast;
  return f;
}

// Adds each bin's magnitude to its nearest pitch class, then scales the twelve sums to a total of
// 1. Unusable input gives twelve zeros.
std::array<float, 12> chroma_vector(std::span<const float> magnitudes, std::uint32_t sample_rate,
                                    std::size_t fft_size, float lo_hz, float hi_hz) {
  std::array<float, 12> chroma{};
  if (sample_rate == 0 || fft_size == 0 || magnitudes.empty()) return chroma;
  for (std::size_t k = 1; k < magnitudes.size(); ++k) {
    const float f = bin_hz(k, sample_rate, fft_size);
    if (f < lo_hz || f > hi_hz) continue;
    const long note = std::lround(midi_of(f));
    // The remainder keeps the sign of a negative note, so 12 is added: 6.875 Hz is note -3, which
    // becomes class 9, an A.
    const long pc = ((note % 12) + 12) % 12;
    chroma[static_cast<std::size_t>(pc)] += std::max(magnitudes[k], 0.0f);
  }
  float total = 0.0f;
  for (float c : chroma) total += c;
  if (total > kEpsilon)
    for (float& c : chroma) c /= total;
  return chroma;
}

// Averages each bin's distance in cents from its nearest semitone, weighted by magnitude. A bin at
// 452 Hz lies at 69.466 and counts as +46.6 cents.
std::optional<float> tuning_offset_cents(std::span<const float> magnitudes,
                                         std::uint32_t sample_rate, std::size_t fft_size) {
  if (sample_rate == 0 || fft_size == 0 || magnitudes.empty()) return std::nullopt;
  float weighted = 0.0f, total = 0.0f;
  for (std::size_t k = 1; k < magnitudes.size(); ++k) {
    const float f = bin_hz(k, sample_rate, fft_size);
    if (f < 50.0f || f > 5000.0f) continue;
    const float p = midi_of(f);
    const float deviation = (p - std::round(p)) * 100.0f;
    const float w = std::max(magnitudes[k], 0.0f);
    weighted += deviation * w;
    total += w;
  }
  // Written as a negation so that a NaN total also ends here.
  if (!(total > kEpsilon)) return std::nullopt;
  return std::clamp(weighted / total, -50.0f, 50.0f);
}

// Rounds the requested size up to a power of two, at least 2: 1000 becomes 1024 and gives 513
// bins. Samples past that size are ignored and a shorter input is padded with zeros.
std::vector<float> frame_magnitude_spectrum(std::span<const float> samples, std::size_t requested) {
  const std::size_t n = std::bit_ceil(std::max<std::size_t>(requested, 2));
  const std::size_t len = std::min(n, samples.size());
  std::vector<float> result(n / 2 + 1, 0.0f);
  if (len == 0) return result;
  // The mean goes before the window is applied; otherwise a constant offset would spread into the
  // lowest bins.
  float sum = 0.0f;
  for (std::size_t j = 0; j < len; ++j) sum += samples[j];
  const float mean = sum / static_cast<float>(len);
  // A single sample would otherwise divide 0 by 0 in the window.
  const float divisor = len == 1 ? 1.0f : static_cast<float>(len - 1);
  std::vector<float> re(n, 0.0f), im(n, 0.0f);
  for (std::size_t j = 0; j < len; ++j) {
    const float w =
        0.5f - 0.5f * std::cos(2.0f * std::numbers::pi_v<float> * static_cast<float>(j) / divisor);
    re[j] = (samples[j] - mean) * w;
  }
  fft::radix2_fft(re, im, false);
  // For real input the upper half of the transform mirrors the lower, so bins 0 to n / 2 are
  // enough.
  for (std::size_t k = 0; k < result.size(); ++k)
    result[k] = std::sqrt(re[k] * re[k] + im[k] * im[k]);
  return result;
}

}  // namespace spectrum
