
#include "spectrum/peak_evidence.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "base/saturate.h"
#include "bass/bass_pitch.h"
#include "spectrum/single_note.h"
#include "spectrum/spectral_peak.h"
#include "spectrum/total_order.h"

namespace spectrum {

namespace {

constexpr float kCentsRatio38 = 1.0221924f;  // 2^(38/1200)
constexpr float kTwoLn2 = 1.3862944f;
constexpr std::size_t kMaxPeaks = 128;

struct Tuning {
  float semitones;
  float reference_hz;

  // Fractional MIDI pitch of f relative to the tuned grid.
  float midi(float f) const { return 12.0f * std::log2(f / 440.0f) + 69.0f - semitones; }

  // Gaussian of the distance to the nearest tuned semitone, a quarter semitone wide.
  float fit(float f) const {
    const float m = midi(f);
    const float z = 4.0f * (m - std::round(m));
    return std::exp(-0.5f * z * z);
  }
};

float harmonic_score(const std::vector<SpectralPeak>& peaks, float target, float gain, float u) {
  const float lower = target / kCentsRatio38;
  const float upper = target * kCentsRatio38;
  const auto first =
      std::lower_bound(peaks.begin(), peaks.end(), lower,
                       [](const SpectralPeak& p, float f) { return p.frequency < f; });
  const auto last = std::upper_bound(
      first, peaks.end(), upper, [](float f, const SpectralPeak& p) { return f < p.frequency; });
  if (first == last) return 0.0f;
  float best = 0.0f;
  for (auto it = first; it != last; ++it) {
    const float level = std::clamp(gain * it->weight / u, 0.0f, 1.0f);
    const float closeness =
        std::fmax(1.0f - std::abs(1200.0f * std::log2(it->frequency / target)) / 38.0f, 0.0f);
    best = std::fmax(best, level * closeness);
  }
  return std::min(best, 1.0f);
}

// Strongest first (stable), cut to 128, then back to ascending frequency (stable).
void keep_strongest(std::vector<SpectralPeak>& peaks) {
  std::stable_sort(peaks.begin(), peaks.end(), [](const SpectralPeak& a, const SpectralPeak& b) {
    return total_order_less(b.weight, a.weight);
  });
  if (peaks.size() > kMaxPeaks) peaks.resize(kMaxPeaks);
  std::stable_sort(peaks.begin(), peaks.end(), [](const SpectralPeak& a, const SpectralPeak& b) {
    return total_order_less(a.frequency, b.frequency);
  });
}

int pitch_class_of_midi(float midi) {
  const int note = base::saturating_round<int>(midi);
  return ((note % 12) + 12) % 12;
}

// The spectrum's local maxima between 40 and 5500 Hz, each at its parabolic (log
// magnitude) frequency: the strong magnitude and harmonic peaks, and the pitch candidates
// weighted by tuning fit and sharpness. The first bass pitch class found is set in `bass`.
struct FramePeaks {
  std::vector<SpectralPeak> mag_peaks;
  std::vector<SpectralPeak> harm_peaks;
  std::vector<SpectralPeak> candidates;
};

FramePeaks find_peaks(std::span<const float> harmonic, std::span<const float> magnitudes,
                      float bin_hz, float max_mag, float max_harm, const Tuning& tuning,
                      PitchProfile& bass) {
  const std::size_t n = magnitudes.size();
  FramePeaks peaks;
  std::vector<SpectralPeak>& mag_peaks = peaks.mag_peaks;
  std::vector<SpectralPeak>& harm_peaks = peaks.harm_peaks;
  std::vector<SpectralPeak>& candidates = peaks.candidates;
  bool bass_found = false;
  for (std::size_t k = 1; k + 1 < n; ++k) {
    const float mk = magnitudes[k];
    if (!(mk > magnitudes[k - 1] && magnitudes[k + 1] <= mk)) continue;
    const float a = std::log(std::fmax(magnitudes[k - 1], 1e-12f));
    const float b = std::log(std::fmax(mk, 1e-12f));
    const float c = std::log(std::fmax(magnitudes[k + 1], 1e-12f));
    const float d = a - 2.0f * b + c;
    const float delta = std::abs(d) > 1e-8f ? std::clamp(0.5f * (a - c) / d, -0.5f, 0.5f) : 0.0f;
    const float f = (static_cast<float>(k) + delta) * bin_hz;
    if (!(f >= 40.0f && f <= 5500.0f)) continue;

    if (mk >= 0.025f * max_mag && mk > kEnergyFloor) mag_peaks.push_back({f, mk, mk});
    const float hk = harmonic[k];
    if (hk > kEnergyFloor) {
      if (hk >= 0.025f * max_harm) harm_peaks.push_back({f, hk, hk});
      const float s = std::clamp(-d / kTwoLn2, 0.0f, 1.0f);
      candidates.push_back({f, tuning.fit(f) * (0.3f + 0.7f * s * s) * hk, hk});
    }
    if (!bass_found) {
      const auto pc =
          bass_pitch_class({magnitudes, harmonic, k, f, tuning.midi(f), bin_hz, max_mag});
      if (pc) {
        bass[static_cast<std::size_t>(*pc)] = 1.0f;
        bass_found = true;
      }
    }
  }

  return peaks;
}

// Harmonic support: both the second and the third overtone must be present.
void weigh_by_support(std::vector<SpectralPeak>& candidates,
                      const std::vector<SpectralPeak>& mag_peaks, std::span<const float> magnitudes,
                      float bin_hz, const Tuning& tuning) {
  const std::size_t n = magnitudes.size();
  for (SpectralPeak& cand : candidates) {
    const std::size_t j =
        std::min(base::saturating_round<std::size_t>(cand.frequency / bin_hz), n - 1);
    const float u = std::fmax(magnitudes[j], kEnergyFloor);
    const float h2 = harmonic_score(mag_peaks, 2.0f * cand.frequency, 4.0f, u);
    const float h3 = harmonic_score(mag_peaks, 3.0f * cand.frequency, 9.0f, u);
    const float support = std::min(h2, h3);
    const float weight = (0.3f + 0.7f * support) * tuning.fit(cand.frequency) * cand.salience;
    cand.weight = cand.salience = std::fmax(weight, cand.weight);
  }
}

// Chroma, removing from every higher candidate the share explained as an
// overtone (2nd to 7th) of a contributing lower one.
void add_chroma(std::vector<SpectralPeak>& candidates, float strongest, const Tuning& tuning,
                PeakEvidence& result) {
  // reach[g]: the largest salience of a contributing lower candidate of which g is
  // the 3rd, 5th, 6th or 7th harmonic (the ones that fall on another pitch class).
  std::vector<float> reach(candidates.size(), 0.0f);
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    const SpectralPeak& cand = candidates[i];
    if (!(cand.salience >= 0.025f * strongest && cand.salience >= 0.12f * cand.weight)) continue;
    const float f = cand.frequency;
    const int pc = pitch_class_of_midi(12.0f * std::log2(f / tuning.reference_hz) + 69.0f);
    result.chroma[static_cast<std::size_t>(pc)] += cand.salience;
    result.overtone[static_cast<std::size_t>(pc)] += std::fmin(cand.salience, reach[i]);
    for (std::size_t g = i + 1; g < candidates.size(); ++g) {
      const float r = candidates[g].frequency / f;
      const int h = base::saturating_round<int>(r);
      if (h < 2 || h > 7) continue;
      const float hf = static_cast<float>(h);
      if (std::abs(1200.0f * std::log2(r / hf)) < 38.0f) {
        candidates[g].salience =
            std::fmax(candidates[g].salience - cand.salience / (hf * hf), 0.0f);
        // A candidate's salience is its fundamental's, cut to 0.3 of it without
        // harmonic support; bright timbres (overdrive, brass, a guitar's low
        // strings) carry a 3rd harmonic up to several times that strong, the 5th
        // to 7th less. Octaves (2nd, 4th) stay on the tone's own pitch class.
        // Tried on fluidsynth triads: a reach of 4 for the 3rd harmonic left brass
        // and clean guitar at half their time as maj7, add9 or sus2.
        if (h == 3 || h == 5 || h == 6 || h == 7) {
          constexpr float kReach[8] = {0.0f, 0.0f, 0.0f, 8.0f, 0.0f, 2.0f, 2.0f, 2.0f};
          reach[g] = std::fmax(reach[g], kReach[h] * cand.salience);
        }
      }
    }
  }
}

}  // namespace

PeakEvidence peak_evidence(std::span<const float> harmonic, std::span<const float> magnitudes,
                           std::uint32_t sample_rate, std::size_t fft_size, float tuning_cents) {
  PeakEvidence result;
  const std::size_t n = magnitudes.size();
  if (n < 3 || harmonic.size() != n || sample_rate == 0 || fft_size == 0) return result;

  const float bin_hz = static_cast<float>(sample_rate) / static_cast<float>(fft_size);
  float max_mag = 0.0f, max_harm = 0.0f;
  for (float v : magnitudes) max_mag = std::fmax(max_mag, v);
  for (float v : harmonic) max_harm = std::fmax(max_harm, v);
  const Tuning tuning{tuning_cents / 100.0f, 440.0f * std::exp2(tuning_cents / 1200.0f)};

  FramePeaks peaks =
      find_peaks(harmonic, magnitudes, bin_hz, max_mag, max_harm, tuning, result.bass);
  std::vector<SpectralPeak>& mag_peaks = peaks.mag_peaks;
  std::vector<SpectralPeak>& harm_peaks = peaks.harm_peaks;
  std::vector<SpectralPeak>& candidates = peaks.candidates;
  weigh_by_support(candidates, mag_peaks, magnitudes, bin_hz, tuning);

  float strongest = 0.0f;
  for (const SpectralPeak& cand : candidates) strongest = std::fmax(strongest, cand.weight);
  std::erase_if(candidates,
                [&](const SpectralPeak& p) { return !(p.weight >= 0.025f * strongest); });

  keep_strongest(candidates);
  keep_strongest(mag_peaks);
  keep_strongest(harm_peaks);

  result.single_note = is_single_note(mag_peaks, max_mag) || is_single_note(harm_peaks, max_harm);
  add_chroma(candidates, strongest, tuning, result);

  float total = 0.0f;
  for (float v : result.chroma) total += v;
  if (total > kEnergyFloor) {
    for (float& v : result.overtone) v /= total;
  }
  normalize_pitch_profile(result.chroma);
  normalize_pitch_profile(result.bass);
  return result;
}

}  // namespace spectrum
