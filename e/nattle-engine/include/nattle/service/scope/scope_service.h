#pragma once
// The editor side of the meter channel: once per editor frame it drains the channel
// and keeps what the meter, spectrum, stereo and colour views draw, and feeds the
// live analysis history of the input.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "fx/mixbus/mix_chain.h"
#include "nattle/realtime/meter_channel.h"
#include "nattle/service/scope/live_history.h"
#include "nattle/service/spectrum/spectrum_analysis.h"

namespace nattle {

inline constexpr std::size_t kLevelRecordsHeld = 600;  // 6 s of 10 ms records
inline constexpr std::size_t kSpectraHeld = 12;
inline constexpr std::size_t kTracePoints = 640;

// A fixed-capacity queue of level records, oldest first; the oldest fall out.
class LevelQueue {
 public:
  LevelQueue() : slots_(kLevelRecordsHeld) {}
  std::size_t size() const noexcept { return count_; }
  // i = 0 is the oldest record held.
  const LevelRecord& operator[](std::size_t i) const noexcept {
    return slots_[(head_ + i) % kLevelRecordsHeld];
  }
  void drop_oldest(std::size_t n) noexcept;
  void push(const LevelRecord& r) noexcept;
  void clear() noexcept { head_ = count_ = 0; }

 private:
  std::vector<LevelRecord> slots_;
  std::size_t head_ = 0, count_ = 0;
};

struct SpectrumEntry {
  std::uint64_t position = 0;               // frames received when it was taken
  std::array<float, kCurvePoints> curve{};  // output curve, unsmoothed, dB
};

struct SpectraView {
  std::span<const SpectrumEntry> entries;  // newest first
  std::uint32_t nyquist = 1;               // Hz
};

struct TracePoint {
  float left = 0.0f;
  float right = 0.0f;
};

class ScopeService {
 public:
  // Allocates everything the service ever holds. [ui thread]
  ScopeService();

  // Drains `channel` (bounded per call) and updates what depends on new frames.
  // False only when no snapshot was read, the level ring was busy and no sample
  // frames were waiting. [ui thread]
  bool update(MeterChannel& channel);

  // Replaces the live history when the value changes. [ui thread]
  void set_capture(bool on);
  bool capture() const noexcept { return capture_; }

  std::optional<MixReport> live_report() const { return nattle::live_report(live_); }
  std::optional<PassageSource> capture_source() const { return live_capture_source(live_); }

  SpectraView spectra() const noexcept {
    return {spectra_, std::max<std::uint32_t>(1, sample_rate_ / 2)};
  }

  std::uint32_t sample_rate() const noexcept { return sample_rate_; }
  const LevelQueue& levels() const noexcept { return levels_; }
  const LiveHistory& live_history() const noexcept { return live_; }
  const SpectrumAnalysis& input_spectrum() const noexcept { return input_; }
  const SpectrumAnalysis& output_spectrum() const noexcept { return output_; }
  const fx::mixbus::MeterReading& latest_snapshot() const noexcept { return snapshot_; }
  std::uint64_t frame_position() const noexcept { return frame_position_; }
  // dB: input L, input R, output L, output R over the last 1/8 s.
  const std::array<float, 4>& rms_levels() const noexcept { return rms_; }
  // Newest first.
  const std::array<TracePoint, kTracePoints>& output_trace() const noexcept { return out_trace_; }
  const std::array<TracePoint, kTracePoints>& input_trace() const noexcept { return in_trace_; }
  // The newest 8192 frames, oldest first.
  std::span<const ScopeFrame> history() const noexcept { return history_; }
  std::uint64_t valid_frames() const noexcept { return valid_; }

 private:
  void restart_for_rate(std::uint32_t rate);
  void read_samples(MeterChannel& channel, std::uint64_t waiting);

  LevelQueue levels_;
  std::vector<SpectrumEntry> spectra_;
  std::unique_ptr<SpectrumAnalyzer> analyzer_;
  LiveHistory live_;
  SpectrumAnalysis input_, output_;
  fx::mixbus::MeterReading snapshot_{};
  std::uint64_t frame_position_ = 0;
  std::array<float, 4> rms_{};
  std::array<TracePoint, kTracePoints> out_trace_{}, in_trace_{};
  std::vector<ScopeFrame> history_;
  std::vector<ScopeFrame> scratch_;  // frames read from the ring
  std::vector<fx::mixbus::MeterReading> snapshot_batch_;
  std::vector<LevelRecord> level_batch_;
  std::uint64_t spectrum_countdown_ = 0;
  std::uint64_t valid_ = 0;
  std::uint32_t sample_rate_ = 48000;
  bool capture_ = false;
};

// Whether the meters have anything to show: more than 4095 valid frames, or a range
// level of the input or output above -75 dB. [ui thread]
bool meters_have_signal(const ScopeService& service) noexcept;

// How far the live history is towards a report: active blocks / 28, at most 1; 0
// after more than 11 silent blocks at the end. [ui thread]
float analysis_activity_fraction(const ScopeService& service) noexcept;

}  // namespace nattle
