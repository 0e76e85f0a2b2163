#pragma once
// MeterBlock: one processed chunk of the final stereo output (at most 512
// frames), the per-track peak levels and the master compressor's gain
// reduction, sent by the renderer to the meters through a 32-slot SpscRing.
//
// MeterRingCell: the shared, once-initialised home of that ring. The meter
// reader creates the ring on its first read; until then the cell is empty and
// the renderer drops every block without touching any ring.

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>

#include "sync/spsc_ring.h"

namespace playback {

inline constexpr std::size_t kMeterBlockFrames = 512;
inline constexpr std::size_t kMeterTracks = 16;
inline constexpr std::uint64_t kMeterRingSlots = 32;

// Copied whole into a ring slot; carries no sample rate.
struct MeterBlock {
  std::array<float, kMeterBlockFrames> left{};   // entries from `frames` on are 0
  std::array<float, kMeterBlockFrames> right{};  // entries from `frames` on are 0
  std::array<float, kMeterTracks> levels{};      // per-track peak level, tracks 0..15
  std::uint64_t frames = 0;                      // valid frames, 1..512
  float gain_reduction_db = 0.0f;  // master compressor gain reduction (dB), 0 when it is off
};

using MeterRing = channel::SpscRing<MeterBlock>;

class MeterRingCell {
 public:
  MeterRingCell() noexcept = default;
  MeterRingCell(const MeterRingCell&) = delete;
  MeterRingCell& operator=(const MeterRingCell&) = delete;
  ~MeterRingCell();

  // The ring, or null while no reader has created it. [audio thread]
  MeterRing* ring() const noexcept { return ring_.load(std::memory_order_acquire); }

  // The reader's ring, created with 32 slots on the first call (allocates).
  // Two first calls at once create it once: the loser of the
  // compare-and-swap frees its copy and uses the winner's. [ui thread]
  MeterRing& reader_ring();

 private:
  std::atomic<MeterRing*> ring_{nullptr};
};

// Sends one chunk to the meters: `left` gives the frame count n. Does nothing
// for n = 0 or while the ring does not exist; otherwise builds the block on the
// stack and pushes it, dropping it when a push is in progress or the ring is
// full. n above 512, or a `right` of another length, is a caller fault and
// aborts. [audio thread]
void push_meter_block(const MeterRingCell& cell, std::span<const float> left,
                      std::span<const float> right, std::span<const float, kMeterTracks> levels,
                      float gain_reduction_db) noexcept;

}  // namespace playback
