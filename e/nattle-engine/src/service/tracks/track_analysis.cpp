/*
 * Measures a whole track in one walk over its frames and fills a TrackAnalysis. analyse_track
 * builds an AnalysisPass, whose run gathers sums, peaks, loudness blocks and spectrum windows, and
 * whose finish turns them into averages and decibels. finish may follow only a run that returned
 * true, because its divisions rely on every planned window having been added. The momentary series
 * collected on the way goes to find_passages at the end.
 */
#include "nattle/service/tracks/track_analysis.h"

#include <algorithm>
#include <cmath>

#include "../peak_histogram.h"
#include "fx/loudness/loudness_meter.h"
#include "fx/loudness/true_peak_meter.h"
#include "nattle/service/tracks/passages.h"

namespace nattle {

namespace {

// Progress is reported, and cancellation noticed, once in this many frames.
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
// One NaN or infinite sample would otherwise stay in the recursive weighting filters and spoil
// later loudness.
double finite_or_zero(float x) noexcept {
  return std::isfinite(x) ? x : 0.0;
}

// The one pass over a track: per-frame overview and correlation sums, the
// loudness meter's blocks, and a spectrum window every hop. Every step keeps
// the order of its sums, so a result is the same as it always was.
class AnalysisPass {
 public:
  // The sizes build on one another, so these members must stay declared in the order they are
  // initialised. At 48 kHz a block is 4800 frames. A track of 100000 frames has 20 full blocks
  // and, with the smallest hop of 4096, 25 windows. Capping segments_ at the number of windows
  // leaves no segment empty. The track needs at least one frame.
  AnalysisPass(const TrackAudio& track, TrackAnalysis& out)
      : track_(track),
        out_(out),
        frames_(track.frames()),
        rate_(track.rate()),
        block_((rate_ + 5) / 10),
        blocks_(frames_ / block_),
        stride_(std::max<std::uint64_t>(1, (blocks_ + kOverviewBins - 1) / kOverviewBins)),
        hop_(std::max<std::uint64_t>(4096, track.sample_count() / 480)),
        windows_planned_((frames_ + hop_ - 1) / hop_),
        segments_(std::min<std::uint64_t>(kMaxSegments, windows_planned_)),
        meter_(static_cast<double>(rate_)),
        window_left_(kSpectrumFrames),
        window_right_(kSpectrumFrames),
        segment_power_(segments_),
        segment_count_(segments_) {
    momentary_series_.reserve(blocks_);
    out_.loudness_curve.reserve(blocks_ / stride_ + 1);
  }

  // Walks every frame and the true-peak meters' flush; false when cancelled.
  bool run(ProgressCell& cell, ProgressThrottle& throttle, const ProgressMapping& mapping) {
    // The extra silent frames push out the peaks still held in the true-peak meters' filters. They
    // reach nothing else, as the loop skips the remaining steps for them.
    const std::uint64_t flushed = frames_ + fx::loudness::TruePeakMeter::kFlushSamples;
    for (std::uint64_t i = 0; i < flushed; ++i) {
      const float l = i < frames_ ? track_.left(i) : 0.0f;
      const float r = i < frames_ ? track_.right(i) : 0.0f;
      // This must come before add_loudness, which reads block_peak_ and resets it when a block
      // closes.
      block_peak_ = std::max({block_peak_, peak_left_.push(l), peak_right_.push(r)});
      if (i >= frames_) continue;
      if (i % kReportFrames == 0) {
        const double f = std::min(1.0, static_cast<double>(i) / static_cast<double>(frames_));
        if (report_progress(cell, throttle, mapping(static_cast<float>(f)))) return false;
      }
      add_overview(i, l, r);
      add_loudness(l, r);
      sum_ll_ += static_cast<double>(l) * l;
      sum_lr_ += static_cast<double>(l) * r;
      sum_rr_ += static_cast<double>(r) * r;
      // Windows start at frame 0 and then every hop, which gives exactly windows_planned_ of them.
      if (i % hop_ == 0) add_spectrum_window(i);
    }
    return true;
  }

  void finish() {
    finish_spectra();
    finish_peaks_and_passages();
    sample_field_points();
    // The small floor makes a silent track come out as 0 instead of 0 / 0.
    out_.correlation = static_cast<float>(sum_lr_ / std::max(std::sqrt(sum_ll_ * sum_rr_), 1e-20));
    // A track with fewer frames than bins leaves some bins empty; counting those as 1 gives them
    // an RMS of 0.
    for (std::size_t b = 0; b < kOverviewBins; ++b)
      out_.rms_overview[b] = static_cast<float>(
          std::sqrt(rms_sum_[b] / static_cast<double>(std::max<std::uint64_t>(bin_count_[b], 1))));
    out_.integrated_loudness = std::max(meter_.integrated(), -120.0f);
    out_.curve_step = static_cast<float>(static_cast<double>(stride_ * block_) / rate_);
    out_.block_length = static_cast<float>(static_cast<double>(block_) / rate_);
  }

 private:
  void add_overview(std::uint64_t i, float l, float r) {
    // Scaling by position spreads the frames evenly and keeps the last one, frames_ - 1, inside
    // the last bin.
    const std::size_t b = static_cast<std::size_t>(i * kOverviewBins / frames_);
    rms_sum_[b] += (static_cast<double>(l) * l + static_cast<double>(r) * r) / 2.0;
    ++bin_count_[b];
    BinPeak& bp = out_.bin_peaks[b];
    raise(bp.left, std::fabs(l));
    raise(bp.right, std::fabs(r));
    raise(bp.mid, std::fabs((l + r) / 2.0f));
    out_.peak_overview[b] = std::max(bp.left, bp.right);
  }

  // Closes a loudness block every tenth of a second: its peak goes to the
  // histogram, its momentary and short-term levels to the curve.
  void add_loudness(float l, float r) {
    auto& weighting = meter_.weighting();
    meter_.push(weighting.left.process(finite_or_zero(l)),
                weighting.right.process(finite_or_zero(r)));
    if (meter_.pending_frames() < block_) return;
    meter_.end_hop();
    // The floor of 1e-6 keeps the logarithm finite and reads as -120 dB.
    const double peak_db = 20.0 * std::log10(std::max(static_cast<double>(block_peak_), 1e-6));
    count_peak(histogram_, peak_db);
    const float m = std::max(meter_.momentary(), -120.0f);
    const float s = std::max(meter_.short_term(), -120.0f);
    // The curve keeps only every stride_-th block to stay small, while momentary_series_ takes
    // each one, because find_passages counts in tenths of a second.
    if (blocks_closed_ % stride_ == 0) out_.loudness_curve.push_back({m, s});
    momentary_series_.push_back(m);
    ++blocks_closed_;
    overall_peak_ = std::max(overall_peak_, block_peak_);
    block_peak_ = 0.0f;
  }

  void add_spectrum_window(std::uint64_t i) {
    for (std::uint64_t k = 0; k < kSpectrumFrames; ++k) {
      // Windows near the end run past the track and are filled up with zeros.
      const bool inside = i + k < frames_;
      window_left_[k] = inside ? track_.left(i + k) : 0.0f;
      window_right_[k] = inside ? track_.right(i + k) : 0.0f;
    }
    const SpectrumAnalysis a = analyze_spectrum(analyzer_, rate_, window_left_, window_right_, 0);
    for (std::size_t k = 0; k < kSpectrumBands; ++k) {
      // Each band owns three neighbouring sums: left power, right power and cross term.
      // finish_spectra reads them back in the same layout.
      band_sum_[3 * k] += a.bands[k].power_left;
      band_sum_[3 * k + 1] += a.bands[k].power_right;
      band_sum_[3 * k + 2] += a.bands[k].cross;
    }
    for (std::size_t g = 0; g < kTonalGroups; ++g) range_power_[g] += power_of(a.tonal[g]);
    // Shares the windows out in time order: with 10 windows and 4 segments, window 5 falls into
    // segment 5 * 4 / 10 = 2.
    const std::size_t seg = static_cast<std::size_t>((i / hop_) * segments_ / windows_planned_);
    for (std::size_t k = 0; k < kCurvePoints; ++k) {
      const double p = power_of(a.curve[k]);
      curve_power_[k] += p;
      segment_power_[seg][k] += p;
    }
    ++segment_count_[seg];
    ++windows_;
  }

  // Averages are taken over power and only then turned into decibels. No count is zero here, since
  // there are never more segments than windows and run has added every window.
  void finish_spectra() {
    out_.segment_spectra.resize(segments_);
    for (std::size_t s = 0; s < segments_; ++s)
      for (std::size_t k = 0; k < kCurvePoints; ++k)
        out_.segment_spectra[s][k] =
            db_of_power(segment_power_[s][k] / static_cast<double>(segment_count_[s]));
    const double w = static_cast<double>(windows_);
    for (std::size_t k = 0; k < kCurvePoints; ++k)
      out_.spectrum[k] = db_of_power(curve_power_[k] / w);
    for (std::size_t g = 0; g < kTonalGroups; ++g)
      out_.range_levels[g] = db_of_power(range_power_[g] / w);
    for (std::size_t k = 0; k < kSpectrumBands; ++k) {
      out_.bands[k].power_left = static_cast<float>(band_sum_[3 * k] / w);
      out_.bands[k].power_right = static_cast<float>(band_sum_[3 * k + 1] / w);
      out_.bands[k].cross = static_cast<float>(band_sum_[3 * k + 2] / w);
    }
  }

  void finish_peaks_and_passages() {
    // The partial last block and the flush frames still count for the true peak.
    overall_peak_ = std::max(overall_peak_, block_peak_);
    // A largest peak of 0.5 gives about -6.02 dB.
    const float true_peak =
        static_cast<float>(20.0 * std::log10(std::max(static_cast<double>(overall_peak_), 1e-6)));
    out_.true_peak = true_peak;
    // The reading is passed on without the -120 floor that finish applies to the stored value.
    // find_passages refuses a loudness that is not finite, and a floored one would slip past that
    // check.
    const float integrated = meter_.integrated();
    out_.typical_peak = typical_peak(histogram_, integrated, true_peak);
    const FoundPassages passages = find_passages(
        momentary_series_, static_cast<float>(static_cast<double>(frames_) / rate_), integrated);
    out_.loud_passage = passages.loud;
    out_.quiet_passage = passages.quiet;
  }

  // One random frame from each of n equal strata, the same every time.
  void sample_field_points() {
    // With no more points than frames, each stratum holds at least one frame.
    const std::uint64_t n = std::min<std::uint64_t>(frames_, kMaxFieldPoints);
    out_.field_points.reserve(n);
    std::uint32_t x = kFieldSeed;
    for (std::uint64_t k = 0; k < n; ++k) {
      // The unsigned product wraps on purpose: this is a linear congruential generator, and its
      // fixed seed is what makes the points repeatable.
      x = x * 1664525u + 1013904223u;
      const std::uint64_t a = k * frames_ / n;
      const std::uint64_t b = (k + 1) * frames_ / n;
      // Reads x as a fraction of 2^32, so f always stays below b. For the stratum 1000 to 1500, x
      // = 2^31 picks frame 1250. The product is 64 bits wide because b - a is.
      const std::uint64_t f = a + (((b - a) * x) >> 32);
      out_.field_points.push_back({track_.left(f), track_.right(f)});
    }
  }

  // Both are references, so the track and the result must outlive the pass.
  const TrackAudio& track_;
  TrackAnalysis& out_;
  const std::uint64_t frames_;
  const std::uint32_t rate_;
  const std::uint64_t block_, blocks_, stride_, hop_, windows_planned_, segments_;

  fx::loudness::LoudnessMeter meter_;
  fx::loudness::TruePeakMeter peak_left_, peak_right_;
  SpectrumAnalyzer analyzer_;
  std::vector<float> window_left_, window_right_;

  std::array<double, kOverviewBins> rms_sum_{};
  std::array<std::uint64_t, kOverviewBins> bin_count_{};
  PeakHistogram histogram_{};
  // One momentary level for each closed block, in time order; a partial last block adds none.
  std::vector<float> momentary_series_;
  std::array<double, kSpectrumBands * 3> band_sum_{};
  std::array<double, kTonalGroups> range_power_{};
  std::array<double, kCurvePoints> curve_power_{};
  std::vector<std::array<double, kCurvePoints>> segment_power_;
  std::vector<std::uint64_t> segment_count_;
  std::uint64_t windows_ = 0;
  std::uint64_t blocks_closed_ = 0;
  // The first is the peak of the block still open, the second the largest over the closed blocks
  // until finish_peaks_and_passages folds in the rest.
  float block_peak_ = 0.0f, overall_peak_ = 0.0f;
  double sum_ll_ = 0.0, sum_lr_ = 0.0, sum_rr_ = 0.0;
};

}  // namespace

std::expected<std::unique_ptr<TrackAnalysis>, FailureKind> analyse_track(
    const TrackAudio& track, ProgressCell& cell, ProgressThrottle& throttle,
    const ProgressMapping& mapping, float end_progress) {
  auto result = std::make_unique<TrackAnalysis>();
  AnalysisPass pass(track, *result);
  if (!pass.run(cell, throttle, mapping)) return std::unexpected(FailureKind::Cancelled);
  // Last chance to cancel, since finish does not look at the cell again. A cancelled call drops
  // the partly filled result.
  if (report_progress(cell, throttle, end_progress)) return std::unexpected(FailureKind::Cancelled);
  pass.finish();
  return result;
}

}  // namespace nattle
