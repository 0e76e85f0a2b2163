#include "playback/shared_playhead.h"

#include <algorithm>
#include <cmath>

#include "base/saturate.h"

namespace playback {

namespace {

// Nanoseconds from `epoch` to `instant`; false (and 0) when there is no
// instant or it precedes the epoch. The steady clock counts signed 64-bit
// nanoseconds, so the unsigned difference of two counts with instant >= epoch
// always fits in 64 bits and cannot overflow.
bool nanoseconds_since(SharedPlayhead::Clock::time_point epoch,
                       std::optional<SharedPlayhead::Clock::time_point> instant,
                       std::uint64_t& nanoseconds) noexcept {
  nanoseconds = 0;
  if (!instant || *instant < epoch) return false;
  using Ns = std::chrono::nanoseconds;
  const auto to = std::chrono::time_point_cast<Ns>(*instant).time_since_epoch().count();
  const auto from = std::chrono::time_point_cast<Ns>(epoch).time_since_epoch().count();
  nanoseconds = static_cast<std::uint64_t>(to) - static_cast<std::uint64_t>(from);
  return true;
}

}  // namespace

SharedPlayhead::SharedPlayhead(std::uint64_t start_frame, bool playing,
                               Clock::time_point epoch) noexcept
    : epoch_(epoch), frame_position_(start_frame), playing_(playing) {}

std::uint64_t SharedPlayhead::position() const noexcept {
  return frame_position_.load(std::memory_order_acquire);
}
bool SharedPlayhead::is_playing() const noexcept {
  return playing_.load(std::memory_order_acquire);
}
bool SharedPlayhead::has_ended() const noexcept {
  return ended_.load(std::memory_order_acquire);
}

void SharedPlayhead::request_seek(std::uint64_t frame) noexcept {
  seek_request_.store(std::min(frame, kNoSeek - 1), std::memory_order_release);
}

std::optional<std::uint64_t> SharedPlayhead::take_seek() noexcept {
  const std::uint64_t request = seek_request_.exchange(kNoSeek, std::memory_order_acq_rel);
  if (request == kNoSeek) return std::nullopt;
  return request;
}

void SharedPlayhead::publish_block_start(double reported_position,
                                         std::optional<Clock::time_point> instant,
                                         bool ready) noexcept {
  std::uint64_t timestamp_ns = 0;
  const bool timestamp_valid = nanoseconds_since(epoch_, instant, timestamp_ns);
  if (ready && !anchor_set_.load(std::memory_order_relaxed)) {
    anchor_position_.store(reported_position, std::memory_order_relaxed);
    anchor_timestamp_ns_.store(timestamp_ns, std::memory_order_relaxed);
    anchor_timestamp_valid_.store(timestamp_valid, std::memory_order_relaxed);
    anchor_set_.store(true, std::memory_order_release);
  }
  // Odd while writing. The release stores of the group cannot move above the
  // increment, and the closing release increment cannot move above them.
  sequence_.fetch_add(1, std::memory_order_acq_rel);
  reported_position_.store(reported_position, std::memory_order_release);
  timestamp_ns_.store(timestamp_ns, std::memory_order_release);
  ready_.store(ready, std::memory_order_release);
  timestamp_valid_.store(timestamp_valid, std::memory_order_release);
  sequence_.fetch_add(1, std::memory_order_release);
}

void SharedPlayhead::publish_block_end(std::uint64_t frame_position, bool playing,
                                       bool ended) noexcept {
  frame_position_.store(frame_position, std::memory_order_release);
  playing_.store(playing, std::memory_order_release);
  ended_.store(ended, std::memory_order_release);
}

DisplayPosition SharedPlayhead::read_display() const noexcept {
  for (;;) {
    const std::uint64_t before = sequence_.load(std::memory_order_acquire);
    if (before & 1u) continue;
    // Acquire loads keep the closing sequence load below them; a field written
    // by a later publication therefore shows a changed sequence.
    DisplayPosition out;
    out.reported_position = reported_position_.load(std::memory_order_acquire);
    out.timestamp_ns = timestamp_ns_.load(std::memory_order_acquire);
    out.ready = ready_.load(std::memory_order_acquire);
    out.timestamp_valid = timestamp_valid_.load(std::memory_order_acquire);
    if (sequence_.load(std::memory_order_acquire) == before) return out;
  }
}

std::optional<PlayheadAnchor> SharedPlayhead::anchor() const noexcept {
  if (!anchor_set_.load(std::memory_order_acquire)) return std::nullopt;
  return PlayheadAnchor{anchor_position_.load(std::memory_order_relaxed),
                        anchor_timestamp_ns_.load(std::memory_order_relaxed),
                        anchor_timestamp_valid_.load(std::memory_order_relaxed)};
}

std::uint64_t playhead_milliseconds(std::uint64_t position, std::uint32_t sample_rate,
                                    std::uint64_t duration_ms) noexcept {
  const double rate = static_cast<double>(std::max<std::uint32_t>(sample_rate, 1));
  const double ms = std::round(static_cast<double>(position) / rate * 1000.0);
  return std::min(base::saturating_cast<std::uint64_t>(ms), duration_ms);
}

std::uint64_t seek_frame_for_milliseconds(double t_ms, std::uint32_t sample_rate,
                                          std::uint64_t duration_ms) noexcept {
  // NaN must not survive min(): it becomes 0 here, as a negative time does.
  const double t = std::isnan(t_ms) ? 0.0 : std::min(t_ms, static_cast<double>(duration_ms));
  return base::saturating_round<std::uint64_t>(static_cast<double>(sample_rate) * t / 1000.0);
}

}  // namespace playback
