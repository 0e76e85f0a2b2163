/*
 * Rewrites planar samples frame by frame into interleaved order and leaves interleaved input in
 * the order it has.
 */
#include "pcm/audio_buffer.h"

namespace pcm {

AudioBuffer AudioBuffer::to_interleaved() const {
  if (!planar) return AudioBuffer(layout, samples, sample_rate, false);
  const std::size_t n = samples.size();
  const std::uint64_t c = channels();
  const std::uint64_t f_count = c == 0 ? 0 : n / c;
  // Zero-filled at the full input length, so slots beyond the last whole frame stay 0.
  std::vector<float> out(n, 0.0f);
  for (std::uint64_t i = 0; i < f_count; ++i)
    for (std::uint64_t k = 0; k < c; ++k) out[i * c + k] = samples[k * f_count + i];
  return AudioBuffer(layout, std::move(out), sample_rate, false);
}

AudioBuffer AudioBuffer::into_interleaved(AudioBuffer buffer) {
  if (!buffer.planar) return buffer;
  return buffer.to_interleaved();
}

}  // namespace pcm
