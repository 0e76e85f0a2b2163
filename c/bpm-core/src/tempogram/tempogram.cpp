#include "bpm/tempogram.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace bpm {

namespace {

// Autocorrelation of the novelty at a fractional lag (linear interpolation),
// normalised by the zero-lag energy.
float autocorrelation(std::span<const float> x, double lag, double energy) {
  const std::size_t whole = static_cast<std::size_t>(lag);
  const double frac = lag - static_cast<double>(whole);
  if (whole + 1 >= x.size()) return 0.0f;
  double sum = 0.0;
  for (std::size_t i = 0; i + whole + 1 < x.size(); ++i) {
    const double shifted = (1.0 - frac) * x[i + whole] + frac * x[i + whole + 1];
    sum += static_cast<double>(x[i]) * shifted;
  }
  return static_cast<float>(std::clamp(sum / energy, 0.0, 1.0));
}

}  // namespace

std::vector<float> onset_novelty(std::span<const std::vector<float>> spectrogram) {
  std::vector<float> novelty(spectrogram.size(), 0.0f);
  for (std::size_t t = 1; t < spectrogram.size(); ++t) {
    const auto& a = spectrogram[t - 1];
    const auto& b = spectrogram[t];
    const std::size_t n = std::min(a.size(), b.size());
    float flux = 0.0f;
    for (std::size_t k = 0; k < n; ++k) {
      const float rise =
          std::log1p(100.0f * std::max(b[k], 0.0f)) - std::log1p(100.0f * std::max(a[k], 0.0f));
      if (rise > 0.0f) flux += rise;
    }
    novelty[t] = std::isfinite(flux) ? flux : 0.0f;
  }
  return novelty;
}

std::expected<Tempogram, std::string> responsive_tempogram(
    std::span<const std::vector<float>> spectrogram, const TempogramParams& params) {
  if (params.sample_rate == 0 || params.hop == 0 || !(params.resolution > 0.0f) ||
      !(params.min_bpm > 0.0f) || !(params.max_bpm >= params.min_bpm)) {
    return std::unexpected(std::string("invalid tempogram parameters"));
  }
  const double frame_rate = static_cast<double>(params.sample_rate) / params.hop;
  const double longest_lag = 60.0 * frame_rate / params.min_bpm;
  if (static_cast<double>(spectrogram.size()) < 2.0 * longest_lag) {
    return std::unexpected(fmt::format("spectrogram of {} frames is too short for {} BPM",
                                       spectrogram.size(), params.min_bpm));
  }
  // Novelty with its mean removed, so that the autocorrelation measures periodicity
  // rather than loudness.
  std::vector<float> raw = onset_novelty(spectrogram);
  // A short smoothing spreads each onset over neighbouring frames, so that beat
  // periods that are not whole frames still line up at fractional lags.
  std::vector<float> x(raw.size(), 0.0f);
  constexpr float kKernel[5] = {0.125f, 0.25f, 0.25f, 0.25f, 0.125f};
  for (std::size_t i = 0; i < raw.size(); ++i) {
    for (std::size_t k = 0; k < 5; ++k) {
      const std::size_t j = i + k;
      if (j >= 2 && j - 2 < raw.size()) x[i] += kKernel[k] * raw[j - 2];
    }
  }
  double mean = 0.0;
  for (float v : x) mean += v;
  mean /= static_cast<double>(x.size());
  double energy = 0.0;
  for (float& v : x) {
    v = static_cast<float>(std::max(static_cast<double>(v) - mean, 0.0));
    energy += static_cast<double>(v) * v;
  }

  const std::size_t bins =
      static_cast<std::size_t>(std::floor((params.max_bpm - params.min_bpm) / params.resolution)) +
      1;
  std::vector<float> strength(bins, 0.0f);
  if (energy > 0.0) {
    for (std::size_t b = 0; b < bins; ++b) {
      const double bpm = params.min_bpm + static_cast<double>(b) * params.resolution;
      // Mean over the first multiples of the beat lag: quantisation of onsets to
      // frames averages out, and one stray repetition does not make a tempo.
      const double lag = 60.0 * frame_rate / bpm;
      double sum = 0.0;
      int used = 0;
      for (int k = 1; k <= 4 && k * lag + 1.0 < static_cast<double>(x.size()); ++k) {
        sum += autocorrelation(x, k * lag, energy);
        ++used;
      }
      strength[b] = used > 0 ? static_cast<float>(sum / used) : 0.0f;
    }
  }

  std::vector<std::size_t> peaks;
  for (std::size_t b = 0; b < bins; ++b) {
    const bool left = b == 0 || strength[b] > strength[b - 1];
    const bool right = b + 1 == bins || strength[b] >= strength[b + 1];
    if (left && right && strength[b] > 0.0f) peaks.push_back(b);
  }
  std::stable_sort(peaks.begin(), peaks.end(),
                   [&](std::size_t a, std::size_t b) { return strength[a] > strength[b]; });
  if (peaks.size() > params.max_candidates) peaks.resize(params.max_candidates);

  Tempogram out;
  for (std::size_t i = 0; i < peaks.size(); ++i) {
    const float bpm = params.min_bpm + static_cast<float>(peaks[i]) * params.resolution;
    out.candidates.push_back({std::string(kTempogramSource), i == 0 ? "selected" : "candidate", bpm,
                              strength[peaks[i]], i == 0});
  }
  if (!peaks.empty()) {
    out.primary_bpm = out.candidates[0].bpm;
    out.strength = out.candidates[0].confidence;
  }
  return out;
}

TempoChoice select_tempo_candidate(std::span<const TempoCandidate> candidates,
                                   std::span<const std::vector<float>> /*spectrogram*/,
                                   std::uint32_t /*sample_rate*/, float primary_bpm, float strength,
                                   float preferred_min_bpm, float preferred_max_bpm) {
  const auto in_range = [&](float bpm) {
    return bpm >= preferred_min_bpm && bpm <= preferred_max_bpm;
  };
  const float confidence = std::isnan(strength) ? 0.0f : std::clamp(strength, 0.0f, 1.0f);
  if (!std::isfinite(primary_bpm) || !(primary_bpm > 0.0f) || in_range(primary_bpm)) {
    return {primary_bpm, confidence, false};
  }
  const TempoCandidate* best = nullptr;
  for (const TempoCandidate& c : candidates) {
    if (!in_range(c.bpm) || !(c.confidence >= 0.5f * confidence)) continue;
    bool related = false;
    for (float factor : {2.0f, 0.5f, 3.0f, 1.0f / 3.0f}) {
      if (std::abs(c.bpm - factor * primary_bpm) <= 2.5f) related = true;
    }
    if (related && (best == nullptr || c.confidence > best->confidence)) best = &c;
  }
  if (best != nullptr) return {best->bpm, std::clamp(best->confidence, 0.0f, 1.0f), true};
  // No candidate in the range is related to the primary: take the primary itself up
  // or down by octaves. A beatless waltz's strongest period is often two beats (50
  // for 100 BPM), and half or double a period is the same pulse counted differently.
  float folded = primary_bpm;
  for (int step = 0; step < 8 && folded < preferred_min_bpm; ++step) folded *= 2.0f;
  for (int step = 0; step < 8 && folded > preferred_max_bpm; ++step) folded *= 0.5f;
  if (in_range(folded)) return {folded, confidence, true};
  return {primary_bpm, confidence, false};
}

void metrical_correction(std::vector<TempoCandidate>& candidates, float bpm, float confidence) {
  for (TempoCandidate& c : candidates) c.selected = false;
  candidates.push_back({std::string(kCorrectionSource), "selected_correction", bpm,
                        std::isnan(confidence) ? 0.0f : std::clamp(confidence, 0.0f, 1.0f), true});
}

}  // namespace bpm
