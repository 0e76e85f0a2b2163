/*
 * Turns PCM errors into text, checks whether a buffer is usable and derives new buffers from it:
 * mono, stereo, side signal or scaled by a gain. The layout conversions do not validate, so
 * multichannel input, incomplete frames and non-finite samples get through them, while with_gain
 * answers such input with an error. Planar input keeps frame f of channel c at c * frames + f,
 * interleaved input at f * channels + c. Downmixes come out interleaved; with_gain keeps the order
 * it was given.
 */
#include "pcm/audio_buffer.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace pcm {

std::string_view error_text(PcmError e) noexcept {
  switch (e) {
    case PcmError::InvalidFormat:
      return "PCM needs a sample rate and complete mono or stereo frames";
    case PcmError::NonFiniteAudio:
      return "PCM contains a nonfinite sample";
    case PcmError::InvalidRange:
      return "range is outside the PCM buffer";
    case PcmError::IncompatibleFormats:
      return "PCM formats must share a sample rate and channel layout";
    case PcmError::InvalidGain:
      return "gain is nonfinite or would overflow the PCM sample";
    case PcmError::Capacity:
      return "edited PCM does not fit in memory";
  }
  return "unknown PCM error";
}

std::string_view debug_name(PcmError e) noexcept {
  switch (e) {
    case PcmError::InvalidFormat:
      return "InvalidFormat";
    case PcmError::NonFiniteAudio:
      return "NonFiniteAudio";
    case PcmError::InvalidRange:
      return "InvalidRange";
    case PcmError::IncompatibleFormats:
      return "IncompatibleFormats";
    case PcmError::InvalidGain:
      return "InvalidGain";
    case PcmError::Capacity:
      return "Capacity";
  }
  return "Unknown";
}

std::ostream& operator<<(std::ostream& os, PcmError e) {
  return os << debug_name(e);
}

namespace {

// Infinity and NaN have all exponent bits set.
bool non_finite(float x) noexcept {
  // Masking off the sign lets one integer compare cover both signs: infinity is exactly 0x7f800000
  // and a NaN lies above it.
  return (std::bit_cast<std::uint32_t>(x) & 0x7fffffffu) >= 0x7f800000u;
}

}  // namespace

std::uint64_t AudioBuffer::frames() const noexcept {
  const std::uint64_t n = channels();
  if (n == 0) return 0;
  // Rounds down, so 7 stereo samples count as 3 frames.
  return samples.size() / n;
}

std::expected<void, PcmError> AudioBuffer::validate() const {
  // The format is judged before the samples: a zero rate is reported even when the data holds a
  // NaN. An empty buffer with a rate passes.
  if (sample_rate == 0 || layout.is_multi() || (layout.is_stereo() && samples.size() % 2 != 0))
    return std::unexpected(PcmError::InvalidFormat);
  // The largest magnitude bit pattern of each chunk, in a loop without branches that
  // the compiler vectorises; a pattern at or above infinity's is a NaN or infinity.
  constexpr std::size_t kChunk = 4096;
  const float* data = samples.data();
  for (std::size_t start = 0; start < samples.size(); start += kChunk) {
    const std::size_t end = std::min(samples.size(), start + kChunk);
    std::int32_t largest = 0;  // signed compares are the cheaper ones, and the sign is gone
    for (std::size_t i = start; i < end; ++i)
      largest = std::max(largest, std::bit_cast<std::int32_t>(data[i]) & 0x7fffffff);
    // Testing once per chunk ends the scan early on bad audio without putting a branch into the
    // inner loop.
    if (largest >= 0x7f800000) return std::unexpected(PcmError::NonFiniteAudio);
  }
  return {};
}

AudioBuffer AudioBuffer::to_mono() const {
  if (layout.is_mono()) return *this;
  const std::uint64_t n = channels();
  // The division drops an incomplete last frame. With no channels f_count is 0, so the division by
  // a zero divisor below never runs.
  const std::uint64_t f_count = n == 0 ? 0 : samples.size() / n;
  std::vector<float> out(f_count);
  const float divisor = static_cast<float>(n);
  for (std::uint64_t f = 0; f < f_count; ++f) {
    float sum = 0.0f;
    for (std::uint64_t c = 0; c < n; ++c)
      sum += planar ? samples[c * f_count + f] : samples[f * n + c];
    out[f] = sum / divisor;
  }
  return AudioBuffer(ChannelLayout::mono(), std::move(out), sample_rate, false);
}

AudioBuffer AudioBuffer::to_stereo() const {
  // The copy keeps its order, so planar stereo stays planar here.
  if (layout.is_stereo()) return *this;
  std::vector<float> out;
  if (layout.is_mono()) {
    out.resize(samples.size() * 2);
    for (std::size_t i = 0; i < samples.size(); ++i) out[2 * i] = out[2 * i + 1] = samples[i];
  } else {
    const std::uint64_t n = layout.multi_count;
    const std::uint64_t f_count = n == 0 ? 0 : samples.size() / n;
    out.resize(f_count * 2);
    // Even-numbered channels are averaged into the left side and odd-numbered ones into the right.
    // Three channels give counts of 2 and 1.
    const float even_count = static_cast<float>((n + 1) / 2);
    const float odd_count = static_cast<float>(n / 2);
    for (std::uint64_t f = 0; f < f_count; ++f) {
      float even = 0.0f, odd = 0.0f;
      for (std::uint64_t c = 0; c < n; ++c) {
        const float s = planar ? samples[c * f_count + f] : samples[f * n + c];
        (c % 2 == 0 ? even : odd) += s;
      }
      out[2 * f] = even / even_count;
      // A single channel leaves nothing for the right side, which becomes silence instead of 0 /
      // 0.
      out[2 * f + 1] = n / 2 == 0 ? 0.0f : odd / odd_count;
    }
  }
  return AudioBuffer(ChannelLayout::stereo(), std::move(out), sample_rate, false);
}

std::optional<AudioBuffer> AudioBuffer::side_channel() const {
  if (!layout.is_stereo()) return std::nullopt;
  const std::size_t f_count = samples.size() / 2;
  std::vector<float> out(f_count);
  for (std::size_t f = 0; f < f_count; ++f) {
    const float l = planar ? samples[f] : samples[2 * f];
    const float r = planar ? samples[f_count + f] : samples[2 * f + 1];
    // Equal channels cancel to 0, and halving keeps the opposite samples 1 and -1 at 1 instead of
    // 2.
    out[f] = (l - r) * 0.5f;
  }
  return AudioBuffer(ChannelLayout::mono(), std::move(out), sample_rate, false);
}

std::expected<AudioBuffer, PcmError> AudioBuffer::with_gain(float gain) const {
  if (sample_rate == 0 || layout.is_multi() || (layout.is_stereo() && samples.size() % 2 != 0))
    return std::unexpected(PcmError::InvalidFormat);
  for (float s : samples)
    if (non_finite(s)) return std::unexpected(PcmError::NonFiniteAudio);
  if (non_finite(gain)) return std::unexpected(PcmError::InvalidGain);
  std::vector<float> out(samples);
  for (float& s : out) {
    s *= gain;
    // Samples and gain are known to be finite here, so a non-finite product means overflow. The
    // partly scaled copy is dropped and the source stays as it was.
    if (non_finite(s)) return std::unexpected(PcmError::InvalidGain);
  }
  return AudioBuffer(layout, std::move(out), sample_rate, planar);
}

}  // namespace pcm
