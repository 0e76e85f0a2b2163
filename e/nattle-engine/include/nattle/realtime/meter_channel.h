#pragma once
// The audio thread's meter data on its way to the editor: per-frame scope
// frames, one chain meter snapshot per block and a level record per 10 ms,
// through three dropping single-producer rings, plus the meter-reset request
// and the frames-dropped flag. The producer side (MeterPublisher) never
// allocates or waits: what does not fit is dropped.

#include <array>
#include <atomic>
#include <cstdint>

#include "fx/mixbus/mix_chain.h"
#include "nattle/model/scope_frame.h"
#include "sync/spsc_ring.h"

namespace nattle {

// 10 ms of levels.
struct LevelRecord {
  float momentary = 0.0f;   // LUFS, from the chain's reading at that moment
  float short_term = 0.0f;  // LUFS
  float input_peak_db = 0.0f;
  float stage_level_db = 0.0f;     // the largest level at the Colour stage's input
  float output_left_peak = 0.0f;   // linear
  float output_right_peak = 0.0f;  // linear
  float output_mid_peak = 0.0f;    // linear, |(L + R) / 2|
  float output_peak_db = 0.0f;
  float dynamics_reduction_db = 0.0f;  // 0 or more, from the smallest gain
  float limiter_reduction_db = 0.0f;   // 0 or more
};

inline constexpr std::uint32_t kScopeBlock = 128;  // frames pushed at once

class MeterChannel {
 public:
  // Capacities are powers of two; the sample ring holds at least one block
  // (anything else is a broken invariant). [any thread, not audio thread]
  MeterChannel(std::uint64_t sample_capacity, std::uint64_t snapshot_capacity,
               std::uint64_t level_capacity);

  channel::SpscRing<ScopeFrame>& samples() noexcept { return samples_; }
  channel::SpscRing<fx::mixbus::MeterReading>& snapshots() noexcept { return snapshots_; }
  channel::SpscRing<LevelRecord>& levels() noexcept { return levels_; }

  std::uint32_t sample_rate() const noexcept {
    return sample_rate_.load(std::memory_order_acquire);
  }
  void set_sample_rate(std::uint32_t rate) noexcept {
    sample_rate_.store(rate, std::memory_order_release);
  }

  // The editor's "Reset meters"; the processor takes it at its next block. [ui thread]
  void request_meter_reset() noexcept { reset_request_.store(1, std::memory_order_release); }
  bool take_meter_reset() noexcept {  // [audio thread]
    return reset_request_.exchange(0, std::memory_order_acq_rel) != 0;
  }
  void set_frames_dropped() noexcept { frames_dropped_.store(1, std::memory_order_release); }
  // True once after a block of scope frames was dropped. [ui thread]
  bool take_frames_dropped() noexcept {
    return frames_dropped_.exchange(0, std::memory_order_acq_rel) != 0;
  }

  // Whether any ring holds items not yet read. [any thread]
  bool has_pending() const noexcept {
    return samples_.size() > 0 || snapshots_.size() > 0 || levels_.size() > 0;
  }

  // Silence after silence (a stopped transport still runs the chain) repeats the same
  // records forever; the producer notes only what a meter would show differently
  // from what it noted before, so that an editor at rest draws nothing. [audio thread]
  void note_change() noexcept { changed_.store(1, std::memory_order_release); }
  // True once after a change was noted. [ui thread]
  bool take_change() noexcept { return changed_.exchange(0, std::memory_order_acq_rel) != 0; }
  // Skips every unread item (the display already shows them). [ui thread, the reader]
  void discard_pending() noexcept {
    (void)samples_.discard();
    (void)snapshots_.discard();
    (void)levels_.discard();
  }

 private:
  channel::SpscRing<ScopeFrame> samples_;
  channel::SpscRing<fx::mixbus::MeterReading> snapshots_;
  channel::SpscRing<LevelRecord> levels_;
  std::atomic<std::uint32_t> sample_rate_{0};
  std::atomic<std::uint8_t> reset_request_{0};
  std::atomic<std::uint8_t> frames_dropped_{0};
  std::atomic<std::uint8_t> changed_{1};
};

// The producer side: 10 ms windows of levels and blocks of scope frames.
class MeterPublisher {
 public:
  // `rate` in Hz; the level window counts it clamped to 8000..384000. [any thread]
  explicit MeterPublisher(double rate) noexcept;

  // One processed frame of `chain`. [audio thread]
  void push_frame(MeterChannel& channel, const fx::mixbus::MixChain& chain) noexcept;
  // One block's chain reading. [audio thread]
  void push_reading(MeterChannel& channel, const fx::mixbus::MeterReading& reading) noexcept;

 private:
  void restart_window() noexcept;

  std::uint32_t rate_;
  std::uint32_t counter_ = 0;  // grows by 100 per frame
  float input_peak_ = 0.0f, stage_peak_ = 0.0f;
  float out_left_ = 0.0f, out_right_ = 0.0f, out_mid_ = 0.0f;
  float dynamics_gain_ = 1.0f, limiter_gain_ = 1.0f;
  std::array<ScopeFrame, kScopeBlock> block_{};
  std::uint32_t block_fill_ = 0;
  // What the editor was last told to show, to tell a visible change from a repeat.
  bool block_audible_ = true;
  LevelRecord shown_record_{};
  fx::mixbus::MeterReading shown_reading_{};
  bool reading_shown_ = false;
};

}  // namespace nattle
