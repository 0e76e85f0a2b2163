#pragma once
// The render state the data callback owns while a stream runs, its one-time
// hand-over from the output worker, and the data callback itself: render in
// blocks of at most `block_frames`, then spread the stereo result over the
// device's channels and convert it to the device's sample format.
//
// The callback never allocates, locks or waits.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "audio_device/device_backend.h"
#include "audio_device/sample_format.h"

namespace audio_device {

using BlockClock = std::chrono::steady_clock;

// What runs inside the callback: fills left/right (equal lengths) with one
// block; `instant` is when the block's first frame will be heard, when known.
class BlockRenderer {
 public:
  virtual ~BlockRenderer() = default;
  // [audio thread]
  virtual void render_block(std::span<float> left, std::span<float> right,
                            std::optional<BlockClock::time_point> instant) noexcept = 0;
};

using PromoteFunction = void (*)(std::uint32_t buffer_frames, std::uint32_t sample_rate) noexcept;

struct CallbackBuffer {
  std::unique_ptr<BlockRenderer> renderer;
  std::vector<float> left, right;  // block_frames each, zero-filled
  std::uint16_t channels = 1;      // at least 1
  std::uint32_t block_frames = 0;
  std::atomic<std::uint32_t> promotion_pending{0};
  std::uint32_t buffer_frames = 0;
  std::uint32_t sample_rate = 0;
  std::optional<BlockClock::time_point> block_instant;
  PromoteFunction promote = nullptr;  // promote_audio_thread unless a test swaps it

  // Allocates the scratch lists. [worker]
  CallbackBuffer(std::unique_ptr<BlockRenderer> renderer, std::uint16_t channels,
                 std::uint32_t buffer_frames, std::uint32_t sample_rate, bool raise_priority);
};

// Holds the CallbackBuffer until the first data callback takes it; exactly
// one callback ever does (the stream may be built twice).
class CallbackStateSlot {
 public:
  explicit CallbackStateSlot(std::unique_ptr<CallbackBuffer> buffer) noexcept
      : buffer_(std::move(buffer)) {}
  // The buffer for the first caller, null for every later one. [audio thread]
  std::unique_ptr<CallbackBuffer> take() noexcept;
  bool taken() const noexcept { return taken_.load(std::memory_order_acquire) != 0; }

 private:
  std::unique_ptr<CallbackBuffer> buffer_;
  std::atomic<std::uint8_t> taken_{0};
};

// base = now + (playback - callback) when both are known and the gap is
// between 0 and 2 s inclusive; none otherwise or on overflow. [audio thread]
std::optional<BlockClock::time_point> block_instant_base(const CallbackInfo& info,
                                                         BlockClock::time_point now) noexcept;

// The data callback of one stream.
class OutputCallback {
 public:
  OutputCallback(std::shared_ptr<CallbackStateSlot> slot, SampleFormat format) noexcept
      : slot_(std::move(slot)), format_(format) {}
  // [audio thread]
  void operator()(DeviceBuffer buffer, const CallbackInfo& info) noexcept;

  // The owned state, once taken (tests). [audio thread]
  const CallbackBuffer* state() const noexcept { return state_.get(); }

 private:
  template <SampleFormat F>
  void fill(typename FormatTraits<F>::Type* out, std::size_t samples,
            const CallbackInfo& info) noexcept;

  std::shared_ptr<CallbackStateSlot> slot_;
  SampleFormat format_;
  bool tried_ = false;
  std::unique_ptr<CallbackBuffer> state_;
};

// Writes the format's silence value into the whole buffer. [audio thread]
void write_silence(SampleFormat format, DeviceBuffer buffer) noexcept;

}  // namespace audio_device
