/*
 * Passes output blocks to a consumer while a ring of read positions runs one ring length behind
 * the frames being pushed. push_block stores the position after a valid frame and takes as current
 * the entry written one lap earlier, with NaN marking a slot that holds none. countdown keeps
 * delivery going for one ring length of invalid frames, so the last stored positions still come
 * round.
 */
#include "playback/master_tap.h"

#include <cmath>
#include <limits>

#include "playback/studio.h"
#include "sync/invariant.h"

namespace playback {

namespace {
constexpr double kNoPosition = std::numeric_limits<double>::quiet_NaN();
}

MasterTap MasterTap::create(std::size_t ring_length, std::shared_ptr<TapConsumer> consumer) {
  MasterTap tap;
  tap.ring.assign(ring_length, kNoPosition);
  tap.consumer = std::move(consumer);
  return tap;
}

void MasterTap::push_block(std::span<const float> left, std::span<const float> right,
                           std::span<const StudioFrame> records, bool flush,
                           bool pass_when_stopped) noexcept {
  if (!flush && !pass_when_stopped) return;
  const std::size_t n = ring.size();
  const std::size_t c = records.size();
  if (left.size() < c || right.size() < c)
    channel::fail_invariant("tap output shorter than its records");
  std::size_t d = pass_when_stopped ? c : 0;
  for (std::size_t k = 0; k < c; ++k) {
    const bool valid = records[k].valid != 0;
    // With a ring of 4, one valid frame followed by invalid ones delivers 5 frames: countdown
    // starts at 4 and drains to 0 over the next four.
    if (!valid && countdown == 0 && !(n > 0 && pass_when_stopped)) continue;
    if (!pass_when_stopped) d = k + 1;
    if (n == 0) continue;
    const double entry = ring[index];
    if (std::isfinite(entry)) {
      has_position = true;
      position = entry;
    }
    if (valid) {
      // Before the first lap completes no stored entry has come round, so the frame's own read
      // position starts the value off.
      if (!has_position) {
        has_position = true;
        position = records[k].read_position;
      }
      ring[index] = records[k].position_after;
      countdown = n;
    } else {
      ring[index] = kNoPosition;
      if (countdown > 0) --countdown;
    }
    if (++index == n) index = 0;
  }
  if (d > 0 && consumer) consumer->consume(left.first(d), right.first(d));
  if (countdown == 0) has_position = false;
}

void MasterTap::reset() noexcept {
  if (consumer) consumer->reset();
  for (double& entry : ring) entry = kNoPosition;
  has_position = false;
  index = 0;
  countdown = 0;
}

}  // namespace playback
