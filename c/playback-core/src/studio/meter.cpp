/*
 * Carries meter data from the mixing code to a reader through a ring that exists only once a
 * reader has asked for it. reader_ring installs the ring in the cell, and until then
 * push_meter_block returns without building a block.
 */
#include <algorithm>
#include <memory>

#include "playback/meter_block.h"
#include "sync/invariant.h"

namespace playback {

MeterRingCell::~MeterRingCell() {
  delete ring_.load(std::memory_order_acquire);
}

MeterRing& MeterRingCell::reader_ring() {
  if (MeterRing* existing = ring_.load(std::memory_order_acquire)) return *existing;
  auto fresh = std::make_unique<MeterRing>(kMeterRingSlots);
  MeterRing* expected = nullptr;
  // Two first readers can race here. The loser's exchange fails and loads the winner's ring into
  // expected, and its own fresh ring is freed by the unique_ptr, so both return the same ring.
  if (ring_.compare_exchange_strong(expected, fresh.get(), std::memory_order_acq_rel,
                                    std::memory_order_acquire))
    return *fresh.release();
  return *expected;
}

void push_meter_block(const MeterRingCell& cell, std::span<const float> left,
                      std::span<const float> right, std::span<const float, kMeterTracks> levels,
                      float gain_reduction_db) noexcept {
  const std::size_t n = left.size();
  if (n == 0) return;
  MeterRing* ring = cell.ring();
  if (ring == nullptr) return;
  // The block's sample arrays have a fixed size, so both lengths must be checked before the copies
  // below.
  if (n > kMeterBlockFrames) channel::fail_invariant("meter block longer than 512 frames");
  if (right.size() != n) channel::fail_invariant("meter block channels differ in length");

  MeterBlock block;
  std::copy(levels.begin(), levels.end(), block.levels.begin());
  block.frames = n;
  block.gain_reduction_db = gain_reduction_db;
  std::copy(left.begin(), left.end(), block.left.begin());
  std::copy(right.begin(), right.end(), block.right.begin());
  (void)ring->push(std::move(block));  // busy or full: the meters lose this block
}

}  // namespace playback
