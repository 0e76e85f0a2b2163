/*
 * Keeps the recent input as a ring of blocks, each a tenth of a second long, with sums of energy,
 * correlation and band power. push cuts incoming frames at block boundaries and complete_block
 * moves a full block into the ring. live_report and live_capture_source read the history without
 * changing it: one measures the active blocks for a mix report, the other hands out the captured
 * frames. Both give nothing until report_conditions holds.
 */
#include "nattle/service/scope/live_history.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "../peak_histogram.h"
#include "fx/loudness/loudness_meter.h"

namespace nattle {

namespace {

// Keeps NaN and infinity out of the filters, whose memory would carry them into later samples.
double finite_or_zero(float x) noexcept {
  return std::isfinite(x) ? x : 0.0;
}

// Which of the four ranges band k's centre falls in.
std::size_t range_of_band(std::size_t k) noexcept {
  // Centres are spaced evenly on a log scale from 20 Hz to 20 kHz in 48 bands. Band 13 lies near
  // 139.6 Hz, in range 0, and band 14 near 161.2 Hz, in range 1.
  const double centre = 20.0 * std::pow(1000.0, (static_cast<double>(k) + 0.5) / 48.0);
  if (centre < 155.0) return 0;
  if (centre < 950.0) return 1;
  if (centre < 5300.0) return 2;
  return 3;
}

bool report_conditions(const LiveHistory& history) noexcept {
  return history.silent_run() <= kLiveSilentRun && history.active_blocks() >= kLiveActiveBlocks;
}

}  // namespace

// The minimum of 1 matters in push: a block of zero frames would take pieces of zero frames and
// the loop would never end.
LiveHistory::LiveHistory(std::uint32_t rate)
    : filters_(static_cast<double>(rate)),
      rate_(rate),
      block_frames_(std::max<std::uint32_t>(1, rate / 10)) {}

std::size_t LiveHistory::active_blocks() const noexcept {
  return static_cast<std::size_t>(
      std::count_if(ring_.begin(), ring_.end(), [](const LiveBlock& b) { return b.active(); }));
}

void LiveHistory::push(std::span<const ScopeFrame> frames, const StereoBands& bands, bool capture) {
  const std::uint32_t c = block_frames_;
  while (!frames.empty()) {
    // Never more than the current block still needs. With 4800-frame blocks and 4000 frames held,
    // a push of 1024 gives 800 to this block and 224 to the next.
    const std::size_t piece = std::min<std::size_t>(c - current_.frames, frames.size());
    const auto part = frames.first(piece);
    if (capture) {
      if (!current_.capture) {
        current_.capture = std::make_shared<FrameBlock>();
        current_.capture->reserve(c);
      } else if (current_.capture.use_count() > 1) {
        // A reader holds this sequence: it keeps its snapshot, we write a copy.
        current_.capture = std::make_shared<FrameBlock>(*current_.capture);
      }
      for (const ScopeFrame& f : part) current_.capture->push_back({f.input_left, f.input_right});
    }
    LiveBlock& b = current_;
    for (const ScopeFrame& f : part) {
      const float l = f.input_left, r = f.input_right;
      b.peak = std::max({b.peak, std::fabs(l), std::fabs(r)});
      const double kl = filters_.left.process(finite_or_zero(l));
      const double kr = filters_.right.process(finite_or_zero(r));
      b.energy += kl * kl + kr * kr;
      b.sum_ll += static_cast<double>(l) * l;
      b.sum_rr += static_cast<double>(r) * r;
      b.sum_lr += static_cast<double>(l) * r;
    }
    // The bands describe the whole push, so each piece adds them by its share of a block: 800 of
    // 4800 frames weigh 1/6. Over a full block the weights add up to 1, making a time-weighted
    // mean.
    const float weight = static_cast<float>(piece) / static_cast<float>(c);
    for (std::size_t k = 0; k < kSpectrumBands; ++k) {
      b.bands[k].power_left += weight * bands[k].power_left;
      b.bands[k].power_right += weight * bands[k].power_right;
      b.bands[k].cross += weight * bands[k].cross;
    }
    b.frames += static_cast<std::uint32_t>(piece);
    if (b.frames == c) complete_block();
    frames = frames.subspan(piece);
  }
}

void LiveHistory::complete_block() {
  // Counts blocks since the last active one and stops at the maximum, because wrapping to 0 would
  // look like recent sound.
  if (current_.active())
    silent_run_ = 0;
  else if (silent_run_ < std::numeric_limits<std::uint32_t>::max())
    ++silent_run_;
  if (ring_.size() == kLiveBlocks) ring_.pop_front();
  ring_.push_back(std::move(current_));
  current_ = LiveBlock{};
}

std::optional<MixReport> live_report(const LiveHistory& history) {
  // The divisions by active and frames below rely on this gate, and on kLiveActiveBlocks being at
  // least 1.
  if (!report_conditions(history)) return std::nullopt;

  // Three sums per band, side by side: left at 3k, right at 3k + 1, cross at 3k + 2.
  std::array<double, kSpectrumBands * 3> band_sum{};
  double energy = 0.0, frames = 0.0, sum_ll = 0.0, sum_rr = 0.0, sum_lr = 0.0;
  float peak_max = 0.0f;
  PeakHistogram histogram{};
  std::size_t active = 0;
  for (const LiveBlock& b : history.blocks()) {
    if (!b.active()) continue;
    ++active;
    for (std::size_t k = 0; k < kSpectrumBands; ++k) {
      band_sum[3 * k] += b.bands[k].power_left;
      band_sum[3 * k + 1] += b.bands[k].power_right;
      band_sum[3 * k + 2] += b.bands[k].cross;
    }
    energy += b.energy;
    frames += b.frames;
    sum_ll += b.sum_ll;
    sum_rr += b.sum_rr;
    sum_lr += b.sum_lr;
    peak_max = std::max(peak_max, b.peak);
    // The same 0.8 dB is added to the overall peak below, so that typical_peak compares levels on
    // one scale.
    const double level = 20.0 * std::log10(std::max(static_cast<double>(b.peak), 1e-6)) + 0.8;
    count_peak(histogram, level);
  }

  SpectrumAnalysis frame;
  std::array<double, kTonalGroups> range_power{};
  for (std::size_t k = 0; k < kSpectrumBands; ++k) {
    BandPower& band = frame.bands[k];
    band.power_left = static_cast<float>(band_sum[3 * k] / static_cast<double>(active));
    band.power_right = static_cast<float>(band_sum[3 * k + 1] / static_cast<double>(active));
    band.cross = static_cast<float>(band_sum[3 * k + 2] / static_cast<double>(active));
    const MidSidePower power = mid_side_power(band);
    range_power[range_of_band(k)] += power.mid + power.side;
  }
  for (std::size_t g = 0; g < kTonalGroups; ++g)
    frame.tonal[g] =
        static_cast<float>(20.0 * std::log10(std::max(std::sqrt(range_power[g]), 1e-6)));
  frame.curve.fill(kSpectrumFloorDb);  // the history keeps no curve
  // The lower bound avoids 0 / 0: with a silent channel the correlation is 0.
  frame.correlation = static_cast<float>(sum_lr / std::max(std::sqrt(sum_ll * sum_rr), 1e-20));

  // Energy is divided by the frames of the active blocks only, so pauses do not lower the
  // loudness.
  const float loudness = static_cast<float>(fx::loudness::lufs_of_energy(energy / frames));
  const float peak =
      static_cast<float>(20.0 * std::log10(std::max(static_cast<double>(peak_max), 1e-6)) + 0.8);

  const float typical = typical_peak(histogram, loudness, peak);
  return build_mix_report(history.rate(), frame, loudness, peak, typical);
}

std::optional<PassageSource> live_capture_source(const LiveHistory& history) {
  const auto& ring = history.blocks();
  if (ring.empty() || !report_conditions(history)) return std::nullopt;
  const auto is_active = [](const LiveBlock& b) { return b.active(); };
  const auto first = std::find_if(ring.begin(), ring.end(), is_active);
  // base() of the reverse search is one past the last active block. For silent, active, silent,
  // active, silent the range is blocks 1 to 3: the ends are trimmed and the pause between stays.
  const auto last = std::find_if(ring.rbegin(), ring.rend(), is_active).base();
  std::vector<SharedFrameBlock> captures;
  captures.reserve(static_cast<std::size_t>(last - first));
  // Copies pointers, not frames; push does not write to a block again once it is in the ring. A
  // block without a capture adds an empty pointer.
  for (auto it = first; it != last; ++it) captures.emplace_back(it->capture);
  return captured_source(history.rate(), std::move(captures));
}

}  // namespace nattle
