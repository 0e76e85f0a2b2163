#include "nattle/service/spectrum/spectrum_analysis.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "base/invariant.h"

namespace nattle {
namespace {

constexpr std::size_t kN = kSpectrumFrames;
constexpr std::size_t kHalf = kN / 2;
// Channel powers from the separated spectra: (2 |L[k]|)^2 / (N / 2)^2 per bin, so that
// a Hann-windowed sine of amplitude a puts a^2 into its peak bin.
constexpr float kBandScale = 4.0f / (static_cast<float>(kN) * static_cast<float>(kN));
// |Z[k]|^2 + |Z[N-k]|^2 = 2 (|L[k]|^2 + |R[k]|^2): 2^-24 = 8 / N^2 makes it the mean of
// the two channels' powers on the band scale.
constexpr float kPairScale = 1.0f / 16777216.0f;

float level_db(float power) noexcept {
  // max written out: a NaN power reads as the floor.
  const float amplitude = std::sqrt(power);
  return 20.0f * std::log10(amplitude > 1e-6f ? amplitude : 1e-6f);
}

}  // namespace

MidSidePower mid_side_power(const BandPower& band) noexcept {
  const double half_sum = (static_cast<double>(band.power_left) + band.power_right) / 4.0;
  const double half_cross = static_cast<double>(band.cross) / 2.0;
  const auto positive_or_zero = [](double x) { return x > 0.0 ? x : 0.0; };  // NaN gives 0
  return {.mid = positive_or_zero(half_sum + half_cross),
          .side = positive_or_zero(half_sum - half_cross)};
}

double curve_frequency_hz(std::size_t i) noexcept {
  return 20.0 * std::pow(1000.0, static_cast<double>(i) / (kCurvePoints - 1));
}

SpectrumAnalyzer::SpectrumAnalyzer() : fft_(kN), window_(kN), re_(kN), im_(kN) {
  for (std::size_t n = 0; n < kN; ++n) {
    window_[n] = static_cast<float>(
        0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(n) / kN));
  }
  for (std::size_t m = 0; m < kSpectrumBands; ++m) {
    edges_[m] = 20.0 * std::pow(1000.0, static_cast<double>(m + 1) / kSpectrumBands);
  }
}

void SpectrumAnalyzer::put_frame(std::size_t n, float l, float r) noexcept {
  re_[n] = window_[n] * l;
  im_[n] = window_[n] * r;
  s_lr_ += static_cast<double>(l) * r;
  s_ll_ += static_cast<double>(l) * l;
  s_rr_ += static_cast<double>(r) * r;
}

SpectrumAnalysis SpectrumAnalyzer::finish(std::uint32_t rate) noexcept {
  fft_.forward(re_, im_);
  SpectrumAnalysis out;
  std::array<float, kTonalGroups> group{};
  const double bin_hz = static_cast<double>(rate) / kN;

  // Bins in increasing frequency, so the band index only ever moves up. Once a bin is
  // read, re_[k] is free (only bin N - k > N/2 reads it again, and that is bin k
  // itself): it takes the bin's channel-mean power for the curve below.
  std::size_t band = 0;
  for (std::size_t k = 1; k < kHalf; ++k) {
    const double t = static_cast<double>(k) * bin_hz;
    const float zr = re_[k], zi = im_[k], wr = re_[kN - k], wi = im_[kN - k];
    const float pair = (zr * zr + zi * zi + (wr * wr + wi * wi)) * kPairScale;
    if (t >= 20.0 && t <= 20000.0) {
      while (band < kSpectrumBands - 1 && edges_[band] <= t) ++band;
      const float a = zr + wr, b = zi - wi;
      const float c = wr - zr, d = wi + zi;
      BandPower& p = out.bands[band];
      p.power_left += kBandScale * (a * a + b * b);
      p.power_right += kBandScale * (c * c + d * d);
      p.cross += kBandScale * (d * a + c * b);
    }
    if (t >= 25.0 && t <= 18000.0) {
      const std::size_t g = t < 155.0 ? 0 : t < 950.0 ? 1 : t < 5300.0 ? 2 : 3;
      group[g] += pair;
    }
    re_[k] = pair;
  }
  {
    const float zr = re_[kHalf], zi = im_[kHalf];
    re_[kHalf] = (zr * zr + zi * zi + (zr * zr + zi * zi)) * kPairScale;
  }

  for (std::size_t i = 0; i < kCurvePoints; ++i) {
    const double u = curve_frequency_hz(i) / bin_hz;
    float value = kSpectrumFloorDb;
    if (u < static_cast<double>(kHalf)) {
      const double v = std::max(0.022 * u, 1.0);
      const double lo = std::max(std::floor(u - v), 1.0);
      const double hi = std::min(std::ceil(u + v), static_cast<double>(kHalf));
      if (hi >= lo) {
        float p = 0.0f, q = 0.0f;
        for (auto k = static_cast<std::size_t>(lo); k <= static_cast<std::size_t>(hi); ++k) {
          const auto w =
              static_cast<float>(std::max(1.0 - std::abs(u - static_cast<double>(k)) / v, 0.0));
          p += w * re_[k];
          q += w;
        }
        value = level_db(p / std::max(q, 1e-10f));
      }
    }
    out.curve[i] = value;
  }
  for (std::size_t g = 0; g < kTonalGroups; ++g) out.tonal[g] = level_db(group[g]);

  const double norm = std::sqrt(s_ll_ * s_rr_);
  out.correlation = static_cast<float>(s_lr_ / (norm > 1e-20 ? norm : 1e-20));
  s_lr_ = s_ll_ = s_rr_ = 0.0;
  return out;
}

SpectrumAnalysis analyze_spectrum(SpectrumAnalyzer& analyzer, std::uint32_t rate,
                                  std::span<const float> left, std::span<const float> right,
                                  std::uint64_t start) noexcept {
  for (std::size_t n = 0; n < kN; ++n) {
    const std::uint64_t at = start + n;
    // A start so large that start + n wraps reads past every end: silence.
    const bool inside = at >= start;
    const float l = inside && at < left.size() ? left[at] : 0.0f;
    const float r = inside && at < right.size() ? right[at] : 0.0f;
    analyzer.put_frame(n, l, r);
  }
  return analyzer.finish(rate);
}

SpectrumAnalysis SpectrumAnalyzer::analyze_history(std::uint32_t rate,
                                                   std::span<const ScopeFrame> records,
                                                   float ScopeFrame::*left,
                                                   float ScopeFrame::*right) noexcept {
  if (records.size() < kN) base::fail_invariant("spectrum history shorter than 8192 records");
  for (std::size_t n = 0; n < kN; ++n) put_frame(n, records[n].*left, records[n].*right);
  return finish(rate);
}

SpectrumAnalysis analyze_spectrum_input(SpectrumAnalyzer& analyzer, std::uint32_t rate,
                                        std::span<const ScopeFrame> records) noexcept {
  return analyzer.analyze_history(rate, records, &ScopeFrame::input_left, &ScopeFrame::input_right);
}

SpectrumAnalysis analyze_spectrum_output(SpectrumAnalyzer& analyzer, std::uint32_t rate,
                                         std::span<const ScopeFrame> records) noexcept {
  return analyzer.analyze_history(rate, records, &ScopeFrame::output_left,
                                  &ScopeFrame::output_right);
}

}  // namespace nattle
