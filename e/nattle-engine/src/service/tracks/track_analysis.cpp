#include "nattle/service/tracks/track_analysis.h"

#include <algorithm>
#include <cmath>

#include "../peak_histogram.h"
#include "fx/loudness/loudness_meter.h"
#include "fx/loudness/true_peak_meter.h"
#include "nattle/service/tracks/passages.h"

namespace nattle {

namespace {

constexpr std::uint64_t kReportFrames = 8192;
constexpr std::uint32_t kFieldSeed = 1911226959u;

double power_of(float db) noexcept {
  return std::pow(10.0, static_cast<double>(db) / 10.0);
}
float db_of_power(double p) noexcept {
  return static_cast<float>(10.0 * std::log10(p));
}
// max that lets a new value replace a NaN one.
void raise(float& stored, float x) noexcept {
  if (!(stored >= x)) stored = x;
}
double finite_or_zero(float x) noexcept {
  return std::isfinite(x) ? x : 0.0;
}

}  // namespace

std::expected<std::unique_ptr<TrackAnalysis>, FailureKind> analyse_track(
    const TrackAudio& track, ProgressCell& cell, ProgressThrottle& throttle,
    const ProgressMapping& mapping, float end_progress) {
  const std::uint64_t frames = track.frames();
  const std::uint32_t rate = track.rate();
  const std::uint64_t block = (rate + 5) / 10;
  const std::uint64_t blocks = frames / block;
  const std::uint64_t stride =
      std::max<std::uint64_t>(1, (blocks + kOverviewBins - 1) / kOverviewBins);
  const std::uint64_t hop = std::max<std::uint64_t>(4096, track.sample_count() / 480);
  const std::uint64_t windows_planned = (frames + hop - 1) / hop;
  const std::uint64_t segments = std::min<std::uint64_t>(kMaxSegments, windows_planned);

  auto result = std::make_unique<TrackAnalysis>();
  TrackAnalysis& out = *result;
  fx::loudness::LoudnessMeter meter(static_cast<double>(rate));
  fx::loudness::TruePeakMeter peak_left, peak_right;
  SpectrumAnalyzer analyzer;
  std::vector<float> window_left(kSpectrumFrames), window_right(kSpectrumFrames);

  std::array<double, kOverviewBins> rms_sum{};
  std::array<std::uint64_t, kOverviewBins> bin_count{};
  PeakHistogram histogram{};
  std::vector<float> momentary_series;
  momentary_series.reserve(blocks);
  out.loudness_curve.reserve(blocks / stride + 1);
  std::array<double, kSpectrumBands * 3> band_sum{};
  std::array<double, kTonalGroups> range_power{};
  std::array<double, kCurvePoints> curve_power{};
  std::vector<std::array<double, kCurvePoints>> segment_power(segments);
  std::vector<std::uint64_t> segment_count(segments);
  std::uint64_t windows = 0;
  std::uint64_t blocks_closed = 0;
  float block_peak = 0.0f, overall_peak = 0.0f;
  double sum_ll = 0.0, sum_lr = 0.0, sum_rr = 0.0;

  const std::uint64_t flushed = frames + fx::loudness::TruePeakMeter::kFlushSamples;
  for (std::uint64_t i = 0; i < flushed; ++i) {
    const float l = i < frames ? track.left(i) : 0.0f;
    const float r = i < frames ? track.right(i) : 0.0f;
    block_peak = std::max({block_peak, peak_left.push(l), peak_right.push(r)});
    if (i >= frames) continue;
    if (i % kReportFrames == 0) {
      const double f = std::min(1.0, static_cast<double>(i) / static_cast<double>(frames));
      if (report_progress(cell, throttle, mapping(static_cast<float>(f))))
        return std::unexpected(FailureKind::Cancelled);
    }

    const std::size_t b = static_cast<std::size_t>(i * kOverviewBins / frames);
    rms_sum[b] += (static_cast<double>(l) * l + static_cast<double>(r) * r) / 2.0;
    ++bin_count[b];
    BinPeak& bp = out.bin_peaks[b];
    raise(bp.left, std::fabs(l));
    raise(bp.right, std::fabs(r));
    raise(bp.mid, std::fabs((l + r) / 2.0f));
    out.peak_overview[b] = std::max(bp.left, bp.right);

    auto& weighting = meter.weighting();
    meter.push(weighting.left.process(finite_or_zero(l)),
               weighting.right.process(finite_or_zero(r)));
    if (meter.pending_frames() >= block) {
      meter.end_hop();
      const double peak_db = 20.0 * std::log10(std::max(static_cast<double>(block_peak), 1e-6));
      count_peak(histogram, peak_db);
      const float m = std::max(meter.momentary(), -120.0f);
      const float s = std::max(meter.short_term(), -120.0f);
      if (blocks_closed % stride == 0) out.loudness_curve.push_back({m, s});
      momentary_series.push_back(m);
      ++blocks_closed;
      overall_peak = std::max(overall_peak, block_peak);
      block_peak = 0.0f;
    }

    sum_ll += static_cast<double>(l) * l;
    sum_lr += static_cast<double>(l) * r;
    sum_rr += static_cast<double>(r) * r;

    if (i % hop == 0) {
      for (std::uint64_t k = 0; k < kSpectrumFrames; ++k) {
        const bool inside = i + k < frames;
        window_left[k] = inside ? track.left(i + k) : 0.0f;
        window_right[k] = inside ? track.right(i + k) : 0.0f;
      }
      const SpectrumAnalysis a = analyze_spectrum(analyzer, rate, window_left, window_right, 0);
      for (std::size_t k = 0; k < kSpectrumBands; ++k) {
        band_sum[3 * k] += a.bands[k].power_left;
        band_sum[3 * k + 1] += a.bands[k].power_right;
        band_sum[3 * k + 2] += a.bands[k].cross;
      }
      for (std::size_t g = 0; g < kTonalGroups; ++g) range_power[g] += power_of(a.tonal[g]);
      const std::size_t seg = static_cast<std::size_t>((i / hop) * segments / windows_planned);
      for (std::size_t k = 0; k < kCurvePoints; ++k) {
        const double p = power_of(a.curve[k]);
        curve_power[k] += p;
        segment_power[seg][k] += p;
      }
      ++segment_count[seg];
      ++windows;
    }
  }

  if (report_progress(cell, throttle, end_progress)) return std::unexpected(FailureKind::Cancelled);

  out.segment_spectra.resize(segments);
  for (std::size_t s = 0; s < segments; ++s)
    for (std::size_t k = 0; k < kCurvePoints; ++k)
      out.segment_spectra[s][k] =
          db_of_power(segment_power[s][k] / static_cast<double>(segment_count[s]));
  const double w = static_cast<double>(windows);
  for (std::size_t k = 0; k < kCurvePoints; ++k) out.spectrum[k] = db_of_power(curve_power[k] / w);
  for (std::size_t g = 0; g < kTonalGroups; ++g)
    out.range_levels[g] = db_of_power(range_power[g] / w);
  for (std::size_t k = 0; k < kSpectrumBands; ++k) {
    out.bands[k].power_left = static_cast<float>(band_sum[3 * k] / w);
    out.bands[k].power_right = static_cast<float>(band_sum[3 * k + 1] / w);
    out.bands[k].cross = static_cast<float>(band_sum[3 * k + 2] / w);
  }

  // The partial last block and the flush frames still count for the true peak.
  overall_peak = std::max(overall_peak, block_peak);
  const float true_peak =
      static_cast<float>(20.0 * std::log10(std::max(static_cast<double>(overall_peak), 1e-6)));
  out.true_peak = true_peak;

  const float integrated = meter.integrated();
  out.typical_peak = typical_peak(histogram, integrated, true_peak);

  const FoundPassages passages = find_passages(
      momentary_series, static_cast<float>(static_cast<double>(frames) / rate), integrated);
  out.loud_passage = passages.loud;
  out.quiet_passage = passages.quiet;

  // One random frame from each of n equal strata, the same every time.
  const std::uint64_t n = std::min<std::uint64_t>(frames, kMaxFieldPoints);
  out.field_points.reserve(n);
  std::uint32_t x = kFieldSeed;
  for (std::uint64_t k = 0; k < n; ++k) {
    x = x * 1664525u + 1013904223u;
    const std::uint64_t a = k * frames / n;
    const std::uint64_t b = (k + 1) * frames / n;
    const std::uint64_t f = a + (((b - a) * x) >> 32);
    out.field_points.push_back({track.left(f), track.right(f)});
  }

  out.correlation = static_cast<float>(sum_lr / std::max(std::sqrt(sum_ll * sum_rr), 1e-20));
  for (std::size_t b = 0; b < kOverviewBins; ++b)
    out.rms_overview[b] = static_cast<float>(
        std::sqrt(rms_sum[b] / static_cast<double>(std::max<std::uint64_t>(bin_count[b], 1))));
  out.integrated_loudness = std::max(integrated, -120.0f);
  out.curve_step = static_cast<float>(static_cast<double>(stride * block) / rate);
  out.block_length = static_cast<float>(static_cast<double>(block) / rate);
  return result;
}

}  // namespace nattle
