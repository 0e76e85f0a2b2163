#include "resample/convert.h"

#include <algorithm>
#include <new>

#include "fallible.h"
#include "frame_render.h"
#include "resample/sinc_kernel.h"

namespace resample {

namespace {

// The zeroed interleaved result of frames × channels samples.
std::expected<std::vector<float>, ResampleError> resampled_output(std::uint64_t frames,
                                                                  std::uint64_t channels) {
  const unsigned __int128 count = static_cast<unsigned __int128>(frames) * channels;
  if (count > SIZE_MAX / sizeof(float))
    return std::unexpected(
        ResampleError::allocation_failed("resampled output", count * sizeof(float)));
  auto out = detail::zeroed_samples(static_cast<std::size_t>(count));
  if (!out)
    return std::unexpected(
        ResampleError::allocation_failed("resampled output", count * sizeof(float)));
  return std::move(*out);
}

}  // namespace

std::optional<std::uint64_t> converted_frame_count(std::uint64_t frames, std::uint32_t source_rate,
                                                   std::uint32_t target_rate) noexcept {
  if (source_rate == 0) return std::nullopt;
  const unsigned __int128 total =
      (static_cast<unsigned __int128>(frames) * target_rate + source_rate / 2) / source_rate;
  if (total > UINT64_MAX) return std::nullopt;
  return static_cast<std::uint64_t>(total);
}

std::expected<std::vector<float>, ResampleError> interleave_resampled_channels(
    std::span<const std::vector<float>> channels, std::uint64_t frame_count,
    std::uint64_t channel_count) {
  for (const auto& c : channels)
    if (c.size() < frame_count)
      return std::unexpected(
          ResampleError::processing("resampler did not flush the complete output duration"));
  const std::uint64_t used = std::min<std::uint64_t>(channel_count, channels.size());
  auto out = resampled_output(frame_count, channel_count);
  if (!out) return std::unexpected(out.error());
  float* dst = out->data();
  for (std::uint64_t f = 0; f < frame_count; ++f)
    for (std::uint64_t c = 0; c < used; ++c) dst[f * channel_count + c] = channels[c][f];
  return std::move(*out);
}

std::expected<pcm::AudioBuffer, ResampleError> resample_to_rate(const pcm::AudioBuffer& source,
                                                                std::uint32_t target_rate) {
  const std::uint32_t s = source.sample_rate;
  const std::uint32_t t = target_rate;
  if (s == 0 || t == 0) return std::unexpected(ResampleError::unsupported_sample_rate(0));
  if (s == t) {
    try {
      pcm::AudioBuffer copy = source;
      copy.sample_rate = t;
      return copy;
    } catch (const std::bad_alloc&) {
      return std::unexpected(ResampleError::allocation_failed(
          "resampled output",
          static_cast<unsigned __int128>(source.samples.size()) * sizeof(float)));
    }
  }

  const std::uint64_t channels = source.channels();
  if (channels != 1 && channels != 2)
    return std::unexpected(ResampleError::unsupported_channel_layout(
        "the whole-buffer resampler supports only mono and stereo"));

  const std::uint64_t frames = source.samples.size() / channels;
  const auto out_frames = converted_frame_count(frames, s, t);
  if (!out_frames) return std::unexpected(ResampleError::processing("output frame count overflow"));
  if (*out_frames == 0) return pcm::AudioBuffer(source.layout, {}, t, false);

  // Enough appended zeros to push the kernel's tail past the last output frame.
  const std::uint64_t tail = (s + t - 1) / t + 258;
  if (frames > SIZE_MAX / sizeof(float) - tail)
    return std::unexpected(ResampleError::processing("resampler input chunk overflow"));
  const std::size_t chunk = static_cast<std::size_t>(frames + tail);

  const double ratio = static_cast<double>(t) / static_cast<double>(s);
  auto kernel = SincKernel::build(ratio);
  if (!kernel)
    return std::unexpected(
        ResampleError::allocation_failed("resampler kernel table", SincKernel::kTableBytes));

  auto samples = resampled_output(*out_frames, channels);
  if (!samples) return std::unexpected(samples.error());

  // The chunked resampler's run, with the frame loop every converter runs writing
  // the interleaved result directly: each channel's plane holds the last 256
  // frames of the previous block (zeros before the first) and the next block of
  // the source, followed by zeros once the source ends. Blocks keep the planes in
  // cache; the output does not depend on where they are cut.
  constexpr std::size_t kLead = kSincTaps;
  constexpr std::size_t kBlock = std::size_t{1} << 16;
  std::vector<std::vector<float>> planes(channels);
  for (auto& plane : planes) {
    auto zeros = detail::zeroed_samples(kLead + kBlock);
    if (!zeros)
      return std::unexpected(ResampleError::allocation_failed(
          "resampler input buffers",
          static_cast<unsigned __int128>(kLead + kBlock) * channels * sizeof(float)));
    plane = std::move(*zeros);
  }
  const float* inputs[2] = {planes[0].data(), channels == 2 ? planes[1].data() : nullptr};
  const float* src = source.samples.data();
  const double step = 1.0 / ratio;
  double position = kFirstPosition;
  std::uint64_t produced = 0;
  for (std::uint64_t first = 0; produced < *out_frames; first += kBlock) {
    if (first > chunk) break;  // the source and its zeros are used up
    for (std::uint64_t c = 0; c < channels; ++c) {
      float* dst = planes[c].data() + kLead;
      const std::uint64_t take =
          first < frames ? std::min<std::uint64_t>(kBlock, frames - first) : 0;
      if (source.planar && channels == 2)
        std::copy_n(src + c * frames + first, take, dst);
      else
        for (std::uint64_t f = 0; f < take; ++f) dst[f] = src[(first + f) * channels + c];
      std::fill(dst + take, dst + kBlock, 0.0f);
    }
    float* at = samples->data() + produced * channels;
    float* outputs[2] = {at, channels == 2 ? at + 1 : nullptr};
    const detail::SourceWindow window{std::span<const float* const>(inputs, channels),
                                      static_cast<__int128>(first) - static_cast<__int128>(kLead),
                                      kLead + kBlock};
    const detail::RenderedFrames done = detail::render_frames(
        *kernel, window, position, step, std::span<float* const>(outputs, channels), channels,
        *out_frames - produced);
    if (done.outside)
      return std::unexpected(
          ResampleError::processing("resampler position fell behind its history"));
    produced += done.frames;
    for (auto& plane : planes) std::copy_n(plane.data() + kBlock, kLead, plane.data());
  }
  if (produced < *out_frames)
    return std::unexpected(
        ResampleError::processing("resampler did not flush the complete output duration"));
  return pcm::AudioBuffer(source.layout, std::move(*samples), t, false);
}

}  // namespace resample
