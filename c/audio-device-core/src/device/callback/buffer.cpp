/*
 * Runs the device callback: it takes the render state on its first call, then fills each device
 * buffer by rendering stereo blocks, mapping them to the device's channels and converting every
 * sample to the stream format. A buffer of any length is cut into chunks of at most one render
 * block, each given its own estimated playback instant. When there is no state or no renderer, the
 * whole buffer is filled with the format's silence.
 */
#include <algorithm>
#include <cstring>
#include <limits>

#include "audio_device/callback_buffer.h"
#include "audio_device/thread_priority.h"

namespace audio_device {

// The two planes are allocated here at full block size, so the callback can render into them
// without allocating. A channel count of 0 is raised to 1 because fill divides by it.
CallbackBuffer::CallbackBuffer(std::unique_ptr<BlockRenderer> renderer_in,
                               std::uint16_t channels_in, std::uint32_t buffer_frames_in,
                               std::uint32_t sample_rate_in, bool raise_priority)
    : renderer(std::move(renderer_in)),
      left(buffer_frames_in, 0.0f),
      right(buffer_frames_in, 0.0f),
      channels(std::max<std::uint16_t>(channels_in, 1)),
      block_frames(buffer_frames_in),
      promotion_pending(raise_priority ? 1u : 0u),
      buffer_frames(buffer_frames_in),
      sample_rate(sample_rate_in),
      promote(&promote_audio_thread) {}

std::unique_ptr<CallbackBuffer> CallbackStateSlot::take() noexcept {
  std::uint8_t expected = 0;
  // The exchange lets exactly one caller move the buffer out; later callers get null.
  if (!taken_.compare_exchange_strong(expected, 1, std::memory_order_acq_rel)) return nullptr;
  return std::move(buffer_);
}

// Estimates when the first frame of this buffer will be heard. Only the difference between the two
// device instants is used, so their clock need not share an origin with BlockClock: callback at 1
// ms and playback at 11 ms give now + 10 ms. A missing instant, a negative gap, a gap above two
// seconds or an overflow gives none.
std::optional<BlockClock::time_point> block_instant_base(const CallbackInfo& info,
                                                         BlockClock::time_point now) noexcept {
  if (!info.callback || !info.playback) return std::nullopt;
  const std::int64_t cb = info.callback->count();
  const std::int64_t pb = info.playback->count();
  std::int64_t gap = 0;
  if (__builtin_sub_overflow(pb, cb, &gap)) return std::nullopt;
  if (gap < 0 || gap > 2'000'000'000) return std::nullopt;
  const std::int64_t now_ns =
      std::chrono::duration_cast<std::chrono::nanoseconds>(now.time_since_epoch()).count();
  std::int64_t sum = 0;
  if (__builtin_add_overflow(now_ns, gap, &sum)) return std::nullopt;
  return BlockClock::time_point(
      std::chrono::duration_cast<BlockClock::duration>(std::chrono::nanoseconds(sum)));
}

namespace {

template <SampleFormat F>
void silence_of(typename FormatTraits<F>::Type* out, std::size_t n) noexcept {
  std::fill(out, out + n, FormatTraits<F>::silence);
}

// base + k x block / rate, checked; none when the base is none or on overflow.
std::optional<BlockClock::time_point> chunk_instant(std::optional<BlockClock::time_point> base,
                                                    std::uint64_t k, std::uint64_t block,
                                                    std::uint32_t rate) noexcept {
  if (!base) return std::nullopt;
  // Multiplying before dividing, in 128 bits, keeps rounding from building up over blocks: k = 3,
  // block 512 and rate 48000 give exactly 32,000,000 ns.
  const unsigned __int128 offset_ns =
      static_cast<unsigned __int128>(k) * block * 1'000'000'000u / std::max<std::uint32_t>(rate, 1);
  const std::int64_t base_ns =
      std::chrono::duration_cast<std::chrono::nanoseconds>(base->time_since_epoch()).count();
  if (offset_ns > static_cast<unsigned __int128>(std::numeric_limits<std::int64_t>::max()))
    return std::nullopt;
  std::int64_t sum = 0;
  if (__builtin_add_overflow(base_ns, static_cast<std::int64_t>(offset_ns), &sum))
    return std::nullopt;
  return BlockClock::time_point(
      std::chrono::duration_cast<BlockClock::duration>(std::chrono::nanoseconds(sum)));
}

}  // namespace

void write_silence(SampleFormat format, DeviceBuffer buffer) noexcept {
  switch (format) {
// The format is known only at run time while the traits are chosen at compile time, so each format
// needs its own case.
#define AUDIO_DEVICE_SILENCE(F)                                                                 \
  case SampleFormat::F:                                                                         \
    silence_of<SampleFormat::F>(static_cast<FormatTraits<SampleFormat::F>::Type*>(buffer.data), \
                                buffer.samples);                                                \
    break;
    AUDIO_DEVICE_SILENCE(F32)
    AUDIO_DEVICE_SILENCE(F64)
    AUDIO_DEVICE_SILENCE(I8)
    AUDIO_DEVICE_SILENCE(U8)
    AUDIO_DEVICE_SILENCE(I16)
    AUDIO_DEVICE_SILENCE(U16)
    AUDIO_DEVICE_SILENCE(I32)
    AUDIO_DEVICE_SILENCE(U32)
    AUDIO_DEVICE_SILENCE(I64)
    AUDIO_DEVICE_SILENCE(U64)
#undef AUDIO_DEVICE_SILENCE
  }
}

template <SampleFormat F>
void OutputCallback::fill(typename FormatTraits<F>::Type* out, std::size_t samples,
                          const CallbackInfo& info) noexcept {
  using Traits = FormatTraits<F>;
  CallbackBuffer& st = *state_;
  // The clock is read before the priority request and the rendering, so the time they take does
  // not shift the instants.
  const auto base = block_instant_base(info, BlockClock::now());

  if (st.promotion_pending.load(std::memory_order_relaxed) != 0) {
    // Cleared before the request is made, so it is made on the first fill only.
    st.promotion_pending.store(0, std::memory_order_relaxed);
    if (st.promote) st.promote(st.buffer_frames, std::max<std::uint32_t>(st.sample_rate, 8000));
    st.promotion_pending.store(0, std::memory_order_relaxed);
  }

  // The smallest of the three sizes bounds every span handed to the renderer, so none can run past
  // a plane.
  const std::size_t block = std::min<std::size_t>(
      {static_cast<std::size_t>(st.block_frames), st.left.size(), st.right.size()});
  if (block == 0) {
    silence_of<F>(out, samples);
    return;
  }
  const std::size_t channels = st.channels;
  std::size_t chunk = 0;
  // On overflow the whole buffer becomes one chunk; it still holds fewer frames than a block,
  // because block x channels exceeds any sample count.
  if (__builtin_mul_overflow(block, channels, &chunk)) chunk = samples;
  if (chunk == 0) chunk = 1;

  std::size_t done = 0;
  for (std::uint64_t k = 0; done < samples; ++k) {
    // With block 512, two channels and 2500 samples, the chunks are 1024, 1024 and 452 samples, or
    // 512, 512 and 226 frames.
    const std::size_t m = std::min(chunk, samples - done);
    const std::size_t frames = m / channels;
    typename Traits::Type* dst = out + done;
    if (frames >= 1) {
      // Every chunk before this one was a full block, so k x block frames precede it.
      st.block_instant = chunk_instant(base, k, block, st.sample_rate);
      st.renderer->render_block(std::span<float>(st.left.data(), frames),
                                std::span<float>(st.right.data(), frames), st.block_instant);
      for (std::size_t i = 0; i < frames; ++i) {
        const float l = st.left[i];
        const float r = st.right[i];
        for (std::size_t c = 0; c < channels; ++c) {
          float v;
          // Mono gets the average of both sides, so 1.0 and 0.5 give 0.75. With more than two
          // channels, those after the first pair stay silent.
          if (channels < 2)
            v = (l + r) * 0.5f;
          else
            v = c == 0 ? l : (c == 1 ? r : 0.0f);
          dst[i * channels + c] = Traits::convert(sanitize_sample(v));
        }
      }
    }
    // A trailing partial frame.
    for (std::size_t s = frames * channels; s < m; ++s) dst[s] = Traits::silence;
    done += m;
  }
}

void OutputCallback::operator()(DeviceBuffer buffer, const CallbackInfo& info) noexcept {
  if (!tried_) {
    // Set before the take, so an empty slot is tried once and later calls go straight to silence.
    tried_ = true;
    state_ = slot_->take();
  }
  if (!state_ || !state_->renderer) {
    write_silence(format_, buffer);
    return;
  }
  switch (format_) {
#define AUDIO_DEVICE_FILL(F)                                                              \
  case SampleFormat::F:                                                                   \
    fill<SampleFormat::F>(static_cast<FormatTraits<SampleFormat::F>::Type*>(buffer.data), \
                          buffer.samples, info);                                          \
    break;
    AUDIO_DEVICE_FILL(F32)
    AUDIO_DEVICE_FILL(F64)
    AUDIO_DEVICE_FILL(I8)
    AUDIO_DEVICE_FILL(U8)
    AUDIO_DEVICE_FILL(I16)
    AUDIO_DEVICE_FILL(U16)
    AUDIO_DEVICE_FILL(I32)
    AUDIO_DEVICE_FILL(U32)
    AUDIO_DEVICE_FILL(I64)
    AUDIO_DEVICE_FILL(U64)
#undef AUDIO_DEVICE_FILL
  }
}

}  // namespace audio_device
