/*
 * Drains a channel's snapshot, level and sample rings into bounded state: the latest meter
 * reading, recent level records, smoothed spectra, RMS levels, traces and a live history. update
 * settles the sample rate first, since a change clears most of that state, then empties the rings
 * and passes waiting frames to read_samples. That slides them into a window of the newest frames,
 * from which RMS, both analyses and the traces are computed. Smoothing carries over between calls,
 * so results depend on how often update runs.
 */
#include "nattle/service/scope/scope_service.h"

#include <algorithm>
#include <cmath>

namespace nattle {

namespace {

constexpr std::size_t kHistoryFrames = kSpectrumFrames;
constexpr std::size_t kSnapshotBatch = 64;
constexpr std::size_t kLevelBatch = 128;
constexpr int kBatches = 8;
constexpr std::size_t kLivePiece = 128;

// The 16 values of a reading before any audio: the level readings at their floor.
fx::mixbus::MeterReading silent_reading() noexcept {
  fx::mixbus::MeterReading r{};
  for (std::size_t i = 0; i < 8; ++i) r.values[i] = -120.0f;
  r.values[11] = -120.0f;
  return r;
}

SpectrumAnalysis silent_analysis() noexcept {
  SpectrumAnalysis a;
  a.tonal.fill(kSpectrumFloorDb);
  a.curve.fill(kSpectrumFloorDb);
  return a;
}

// Fast to rise, slow to fall; a value at the floor takes the new one at once.
float smooth_level(float old_db, float new_db) noexcept {
  if (old_db <= -110.0f) return new_db;
  return old_db + (new_db - old_db) * (new_db > old_db ? 0.47f : 0.15f);
}

// Tonal groups, curve and correlation move by fixed fractions per call, while the bands follow
// elapsed time. For 4800 frames at 48000 Hz (0.1 s) the bands keep about 11 % of the old value
// when rising and 56 % when falling. With zero frames both factors are 1 and the bands stay put.
void smooth_analysis(SpectrumAnalysis& kept, const SpectrumAnalysis& fresh, double frames,
                     double rate) noexcept {
  for (std::size_t g = 0; g < kTonalGroups; ++g)
    kept.tonal[g] = smooth_level(kept.tonal[g], fresh.tonal[g]);
  for (std::size_t i = 0; i < kCurvePoints; ++i)
    kept.curve[i] = smooth_level(kept.curve[i], fresh.curve[i]);
  const double seconds = frames / rate;
  const float b_rise = static_cast<float>(std::exp(-seconds / 0.046));
  const float b_fall = static_cast<float>(std::exp(-seconds / 0.17));
  for (std::size_t k = 0; k < kSpectrumBands; ++k) {
    BandPower& old = kept.bands[k];
    const BandPower& now = fresh.bands[k];
    // One decision on the summed power serves all three values, so the cross term stays consistent
    // with the two powers it is later combined with.
    const bool rose = now.power_left + now.power_right > old.power_left + old.power_right;
    const float b = rose ? b_rise : b_fall;
    old.power_left = now.power_left * (1.0f - b) + old.power_left * b;
    old.power_right = now.power_right * (1.0f - b) + old.power_right * b;
    old.cross = now.cross * (1.0f - b) + old.cross * b;
  }
  kept.correlation = 0.25f * fresh.correlation + 0.75f * kept.correlation;
}

}  // namespace

void LevelQueue::drop_oldest(std::size_t n) noexcept {
  // Clamped so that count_, which is unsigned, cannot wrap below zero.
  n = std::min(n, count_);
  head_ = (head_ + n) % kLevelRecordsHeld;
  count_ -= n;
}

void LevelQueue::push(const LevelRecord& r) noexcept {
  if (count_ == kLevelRecordsHeld) drop_oldest(1);
  // The slot just past the newest record. In a full queue this is the slot drop_oldest has just
  // freed.
  slots_[(head_ + count_) % kLevelRecordsHeld] = r;
  ++count_;
}

ScopeService::ScopeService()
    : analyzer_(std::make_unique<SpectrumAnalyzer>()),
      live_(48000),
      input_(silent_analysis()),
      output_(silent_analysis()),
      snapshot_(silent_reading()),
      history_(kHistoryFrames),
      scratch_(kHistoryFrames),
      snapshot_batch_(kSnapshotBatch),
      level_batch_(kLevelBatch) {
  // read_samples removes an entry before it inserts into a full list, so this capacity is enough
  // and later inserts do not reallocate.
  spectra_.reserve(kSpectraHeld);
  rms_.fill(-120.0f);
}

void ScopeService::set_capture(bool on) {
  // Returns early because a real change throws away the live history; repeating the current
  // setting must not.
  if (on == capture_) return;
  capture_ = on;
  live_ = LiveHistory(sample_rate_);
}

// Clears what was measured at the old rate. frame_position_ keeps running, and the snapshot, RMS
// values and traces stay until new data replaces them.
void ScopeService::restart_for_rate(std::uint32_t rate) {
  sample_rate_ = rate;
  live_ = LiveHistory(rate);
  valid_ = 0;
  std::fill(history_.begin(), history_.end(), ScopeFrame{});
  input_ = silent_analysis();
  output_ = silent_analysis();
  levels_.clear();
  spectra_.clear();
  spectrum_countdown_ = 0;
}

// Returns false only when no snapshot was read, no frames wait and the level ring held records but
// gave none. An idle channel returns true.
bool ScopeService::update(MeterChannel& channel) {
  // 1. Rate.
  const std::uint32_t rate = std::clamp<std::uint32_t>(channel.sample_rate(), 8000, 384000);
  if (rate != sample_rate_) restart_for_rate(rate);

  // 2. Snapshots: only the newest matters.
  bool snapshot_read = false;
  // The bound of 8 batches, 512 snapshots, keeps a fast writer from holding this loop forever.
  for (int batch = 0; batch < kBatches; ++batch) {
    const std::size_t got = channel.snapshots().pop_slice(snapshot_batch_);
    if (got == 0) break;
    snapshot_ = snapshot_batch_[got - 1];
    snapshot_read = true;
    if (got < kSnapshotBatch) break;
  }

  // 3. Level records. pop_slice answers 0 for a busy ring and for an empty one; a ring
  // that holds records but gives none is busy.
  bool levels_busy = false;
  for (int batch = 0; batch < kBatches; ++batch) {
    const bool waiting = channel.levels().size() > 0;
    const std::size_t got = channel.levels().pop_slice(level_batch_);
    if (got == 0) {
      // Only a failed first batch counts as busy; after a successful one, records have already
      // been taken.
      levels_busy = batch == 0 && waiting;
      break;
    }
    if (levels_.size() + got > kLevelRecordsHeld)
      levels_.drop_oldest(levels_.size() + got - kLevelRecordsHeld);
    for (std::size_t i = 0; i < got; ++i) levels_.push(level_batch_[i]);
    if (got < kLevelBatch) break;
  }

  // 4. Sample frames.
  const std::uint64_t waiting = channel.samples().size();
  if (waiting == 0) return snapshot_read || !levels_busy;
  read_samples(channel, waiting);
  return true;
}

// n is the fill level seen by update; frames arriving later wait for the next call. With 10000
// waiting and a window of 8192, the 1808 older frames bypass the window.
void ScopeService::read_samples(MeterChannel& channel, std::uint64_t n) {
  auto& ring = channel.samples();
  const bool dropped = channel.take_frames_dropped();
  if (dropped) {
    // Lost frames leave a gap, so the live history starts over and the surplus is discarded
    // instead of being joined across it.
    live_ = LiveHistory(sample_rate_);
    if (n > kHistoryFrames) ring.discard(n - kHistoryFrames);
  } else if (n > kHistoryFrames) {
    std::uint64_t older = n - kHistoryFrames;
    while (older > 0) {
      const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(older, kLivePiece));
      const std::size_t got = ring.pop_slice(std::span(scratch_).first(want));
      if (got == 0) break;
      // These frames get no analysis of their own, so they are paired with the smoothed bands of
      // the previous update.
      live_.push(std::span<const ScopeFrame>(scratch_).first(got), input_.bands, capture_);
      older -= got;
    }
  }
  const std::size_t m = static_cast<std::size_t>(std::min<std::uint64_t>(n, kHistoryFrames));
  const std::size_t read = ring.pop_slice(std::span(scratch_).first(m));
  // Keeps the window in time order with the newest frame last; the RMS, the analyses and the
  // traces all index from that end.
  std::shift_left(history_.begin(), history_.end(), static_cast<std::ptrdiff_t>(read));
  std::copy_n(scratch_.begin(), read, history_.end() - static_cast<std::ptrdiff_t>(read));
  valid_ = std::min<std::uint64_t>(valid_ + read, kHistoryFrames);
  // Counts all n frames, including those that never entered the window, so that spectrum entries
  // carry stream positions.
  frame_position_ += n;

  // 5. RMS over the newest 1/8 s.
  const std::size_t k = static_cast<std::size_t>(
      std::min<std::uint64_t>(std::max<std::uint32_t>(1, sample_rate_ / 8), valid_));
  std::array<double, 4> sums{};
  for (std::size_t i = kHistoryFrames - k; i < kHistoryFrames; ++i) {
    const ScopeFrame& f = history_[i];
    sums[0] += static_cast<double>(f.input_left) * f.input_left;
    sums[1] += static_cast<double>(f.input_right) * f.input_right;
    sums[2] += static_cast<double>(f.output_left) * f.output_left;
    sums[3] += static_cast<double>(f.output_right) * f.output_right;
  }
  for (std::size_t s = 0; s < 4; ++s) {
    const double rms = std::sqrt(sums[s] / static_cast<double>(std::max<std::size_t>(k, 1)));
    // The lower bound of 1e-6 keeps the logarithm finite and makes silence read -120 dB.
    rms_[s] = static_cast<float>(20.0 * std::log10(std::max(rms, 1e-6)));
  }

  // 6. Analyses of the whole history; the new frames go to the live history.
  const SpectrumAnalysis fresh_in = analyze_spectrum_input(*analyzer_, sample_rate_, history_);
  const SpectrumAnalysis fresh_out = analyze_spectrum_output(*analyzer_, sample_rate_, history_);
  if (!dropped && read > 0)
    live_.push(std::span<const ScopeFrame>(history_).last(read), fresh_in.bands, capture_);

  // 7. Smoothing.
  smooth_analysis(input_, fresh_in, static_cast<double>(read), sample_rate_);
  smooth_analysis(output_, fresh_out, static_cast<double>(read), sample_rate_);

  // 8. Spectra: at most one entry per update.
  spectrum_countdown_ += n;
  const std::uint64_t period = sample_rate_ / 24 >= 2 ? sample_rate_ / 24 : 1;
  if (spectrum_countdown_ >= period) {
    spectrum_countdown_ %= period;
    // The newest entry sits at the front, so the last one is the oldest.
    if (spectra_.size() == kSpectraHeld) spectra_.pop_back();
    spectra_.insert(spectra_.begin(), SpectrumEntry{frame_position_, fresh_out.curve});
  }

  // 9. Traces, newest first.
  const std::size_t step =
      sample_rate_ < 24000 ? 1 : std::min<std::size_t>(sample_rate_ / 24000, 12);
  for (std::size_t i = 0; i < kTracePoints; ++i) {
    // The index is unsigned: (kTracePoints - 1) * step must stay below kHistoryFrames, which the
    // cap of 12 on step helps to hold.
    const ScopeFrame& f = history_[kHistoryFrames - 1 - i * step];
    out_trace_[i] = {f.output_left, f.output_right};
    in_trace_[i] = {f.input_left, f.input_right};
  }
}

// Half a window of frames is enough by itself, even if they are silent; before that, one tonal
// group above -75 dB on either side decides.
bool meters_have_signal(const ScopeService& service) noexcept {
  if (service.valid_frames() > 4095) return true;
  for (std::size_t g = 0; g < kTonalGroups; ++g)
    if (service.input_spectrum().tonal[g] > -75.0f || service.output_spectrum().tonal[g] > -75.0f)
      return true;
  return false;
}

float analysis_activity_fraction(const ScopeService& service) noexcept {
  const LiveHistory& live = service.live_history();
  // A long silent run gives 0 at once, however many active blocks were counted before it.
  if (live.silent_run() > kLiveSilentRun) return 0.0f;
  const double fraction =
      static_cast<double>(live.active_blocks()) / static_cast<double>(kLiveActiveBlocks);
  return static_cast<float>(std::min(fraction, 1.0));
}

}  // namespace nattle
