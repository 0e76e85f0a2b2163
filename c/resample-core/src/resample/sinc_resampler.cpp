/*
 * Converts a stream chunk by chunk. The caller fills input for each channel and then calls
 * process, which renders what the buffered frames allow and moves the tail of each buffer to its
 * front as history for the next chunk. Position and origin are counted in source frames and carry
 * over between calls, so chunk borders leave no trace in the output.
 */
#include "resample/sinc_resampler.h"

#include <cmath>
#include <cstring>
#include <new>
#include <string>

#include "base/saturate.h"
#include "frame_render.h"

namespace resample::detail {

std::expected<SincResampler, ResampleError> SincResampler::create(double ratio,
                                                                  std::size_t chunk_frames,
                                                                  std::size_t channels) {
  // The negated comparison also refuses NaN.
  if (!(ratio > 0.0) || !std::isfinite(ratio))
    return std::unexpected(ResampleError::processing("resample ratio " + std::to_string(ratio) +
                                                     " is not positive and finite"));
  if (chunk_frames == 0)
    return std::unexpected(
        ResampleError::processing("resampler chunk size must be at least 1 frame"));
  if (channels == 0)
    return std::unexpected(ResampleError::processing("resampler needs at least one channel"));

  auto kernel = SincKernel::build(ratio);
  if (!kernel)
    return std::unexpected(
        ResampleError::allocation_failed("resampler kernel table", SincKernel::kTableBytes));
  SincResampler r(std::move(*kernel));
  r.ratio_ = ratio;
  r.step_ = 1.0 / ratio;
  r.chunk_ = chunk_frames;
  r.output_max_ =
      base::saturating_floor<std::size_t>(static_cast<double>(chunk_frames) * ratio * 2.0 + 10.0);

  // A sum too large for size_t saturates, so the assign below throws and the caller gets
  // AllocationFailed instead of a short buffer. The zeros stand for the silence before the first
  // frame.
  const std::size_t length = base::saturating_add(chunk_frames, kHistory);
  try {
    r.buffers_.resize(channels);
    for (auto& b : r.buffers_) b.assign(length, 0.0f);
  } catch (const std::exception&) {
    return std::unexpected(ResampleError::allocation_failed(
        "resampler input buffers",
        static_cast<unsigned __int128>(length) * channels * sizeof(float)));
  }
  return r;
}

std::span<float> SincResampler::input(std::size_t channel) noexcept {
  // Skips the history; the channel index is not checked and must be below channels().
  return std::span<float>(buffers_[channel]).subspan(kHistory, chunk_);
}

std::expected<std::size_t, ResampleError> SincResampler::process(std::span<float* const> out,
                                                                 std::size_t capacity) {
  if (out.size() != buffers_.size())
    return std::unexpected(
        ResampleError::processing("resampler expected " + std::to_string(buffers_.size()) +
                                  " output channels, got " + std::to_string(out.size())));

  // Mono and stereo keep their pointers on the stack and so avoid an allocation on each chunk.
  const float* channel_data[2];
  std::vector<const float*> many;
  std::span<const float* const> channels;
  if (buffers_.size() <= 2) {
    for (std::size_t c = 0; c < buffers_.size(); ++c) channel_data[c] = buffers_[c].data();
    channels = std::span<const float* const>(channel_data, buffers_.size());
  } else {
    for (const auto& b : buffers_) many.push_back(b.data());
    channels = many;
  }
  const SourceWindow window{channels, origin_, kHistory + chunk_};
  // Advances position_ as it renders; the stride of 1 writes each channel to its own contiguous
  // output.
  const RenderedFrames done = render_frames(kernel_, window, position_, step_, out, 1, capacity);
  if (done.outside)
    return std::unexpected(ResampleError::processing("resampler position fell behind its history"));

  // Keep the last frames as history for the next chunk.
  for (auto& b : buffers_) std::memmove(b.data(), b.data() + chunk_, kHistory * sizeof(float));
  // Must follow the move, as index 0 now holds a later source frame: −256 becomes −192 after a
  // chunk of 64.
  origin_ += static_cast<__int128>(chunk_);
  return done.frames;
}

}  // namespace resample::detail
