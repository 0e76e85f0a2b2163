#pragma once
// SharedPlayhead: where playback is, shared without locks between the
// renderer's audio thread and the control side. The renderer publishes the
// frame position, playing and ended flags at every block end, and at every
// block start a time-stamped reported position for smooth display, guarded by
// a sequence counter so that a reader never mixes two publications. The
// control side's only write is the seek request.
//
// Shared through std::shared_ptr between the renderer and the control handles.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <limits>
#include <optional>

#include "sync/invariant.h"

namespace playback {

static_assert(std::atomic<double>::is_always_lock_free);
static_assert(std::atomic<std::uint64_t>::is_always_lock_free);
static_assert(std::atomic<bool>::is_always_lock_free);

// A consistent copy of one block-start publication.
struct DisplayPosition {
  double reported_position = 0.0;  // source frames, fractional
  std::uint64_t timestamp_ns = 0;  // nanoseconds from the playhead's epoch; 0 when invalid
  bool ready = false;              // the block start found playable data
  bool timestamp_valid = false;
};

// The first ready publication of the playhead's life.
struct PlayheadAnchor {
  double position = 0.0;  // source frames
  std::uint64_t timestamp_ns = 0;
  bool timestamp_valid = false;
};

class SharedPlayhead {
 public:
  using Clock = std::chrono::steady_clock;
  // The seek request that means "none".
  static constexpr std::uint64_t kNoSeek = std::numeric_limits<std::uint64_t>::max();

  // Position `start_frame`, no seek request, `playing` as given, everything
  // else clear; `epoch` is the time base of the timestamps.
  // [ui thread, while the renderer is built]
  explicit SharedPlayhead(std::uint64_t start_frame = 0, bool playing = false,
                          Clock::time_point epoch = Clock::now()) noexcept;

  // Play position in source frames as of the last block end. [any thread]
  std::uint64_t position() const noexcept;
  // Playing and not ended, as of the last block end. [any thread]
  bool is_playing() const noexcept;
  // The material has ended, as of the last block end. [any thread]
  bool has_ended() const noexcept;

  // Requests a seek to `frame` (source frames), stored as at most
  // kNoSeek - 1 so a request never reads as "none". A later request replaces
  // one not yet taken. [ui thread]
  void request_seek(std::uint64_t frame) noexcept;
  // Takes the pending request, once. [audio thread]
  std::optional<std::uint64_t> take_seek() noexcept;

  // Block-start publication: the position (source frames), the instant at
  // which the block is heard (or none) and whether data was ready there. The
  // first ready publication also becomes the anchor. [audio thread]
  void publish_block_start(double reported_position, std::optional<Clock::time_point> instant,
                           bool ready) noexcept;
  // Block-end publication; each value is whole, but a reader may see them from
  // different blocks. [audio thread]
  void publish_block_end(std::uint64_t frame_position, bool playing, bool ended) noexcept;

  // A consistent copy of the last block-start publication; retries while the
  // renderer is writing. [any thread]
  DisplayPosition read_display() const noexcept;
  // The anchor, once set; it never changes afterwards. [any thread]
  std::optional<PlayheadAnchor> anchor() const noexcept;

  Clock::time_point epoch() const noexcept { return epoch_; }

 private:
  const Clock::time_point epoch_;

  // Written only by the control side.
  alignas(channel::kCacheLineBytes) std::atomic<std::uint64_t> seek_request_{kNoSeek};

  // Block-start group, written only by the renderer under `sequence_`.
  alignas(channel::kCacheLineBytes) std::atomic<std::uint64_t> sequence_{0};
  std::atomic<double> reported_position_{0.0};
  std::atomic<std::uint64_t> timestamp_ns_{0};
  std::atomic<bool> ready_{false};
  std::atomic<bool> timestamp_valid_{false};

  // Block-end fields and the anchor, written only by the renderer.
  alignas(channel::kCacheLineBytes) std::atomic<std::uint64_t> frame_position_;
  std::atomic<bool> playing_;
  std::atomic<bool> ended_{false};
  std::atomic<double> anchor_position_{0.0};
  std::atomic<std::uint64_t> anchor_timestamp_ns_{0};
  std::atomic<bool> anchor_timestamp_valid_{false};
  std::atomic<bool> anchor_set_{false};
};

// Playhead position shown in milliseconds: round(position / max(rate, 1) *
// 1000), capped at `duration_ms`. [any thread]
std::uint64_t playhead_milliseconds(std::uint64_t position, std::uint32_t sample_rate,
                                    std::uint64_t duration_ms) noexcept;

// The frame a seek to `t_ms` milliseconds requests: round(rate * min(t,
// duration) / 1000), saturating (negative or NaN gives 0). [any thread]
std::uint64_t seek_frame_for_milliseconds(double t_ms, std::uint32_t sample_rate,
                                          std::uint64_t duration_ms) noexcept;

}  // namespace playback
