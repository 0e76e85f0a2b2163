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

  // One run of the chunked resampler over a single chunk, without its separate
  // output vectors: each channel is one plane of the history the resampler keeps
  // before its first chunk (zeros), the source and the appended zeros, and the
  // frame loop every converter runs writes the interleaved result directly.
  constexpr std::size_t kLead = kSincTaps;
  const std::size_t plane_frames = kLead + chunk;
  std::vector<std::vector<float>> planes(channels);
  for (auto& plane : planes) {
    auto zeros = detail::zeroed_samples(plane_frames);
    if (!zeros)
      return std::unexpected(ResampleError::allocation_failed(
          "resampler input buffers",
          static_cast<unsigned __int128>(plane_frames) * channels * sizeof(float)));
    plane = std::move(*zeros);
  }
  const float* src = source.samples.data();
  if (source.planar && channels == 2) {
    for (std::uint64_t c = 0; c < channels; ++c)
      std::copy_n(src + c * frames, frames, planes[c].data() + kLead);
  } else {
    for (std::uint64_t c = 0; c < channels; ++c) {
      float* dst = planes[c].data() + kLead;
      for (std::uint64_t f = 0; f < frames; ++f) dst[f] = src[f * channels + c];
    }
  }

  auto samples = resampled_output(*out_frames, channels);
  if (!samples) return std::unexpected(samples.error());

  const float* inputs[2] = {planes[0].data(), channels == 2 ? planes[1].data() : nullptr};
  float* outputs[2] = {samples->data(), channels == 2 ? samples->data() + 1 : nullptr};
  const detail::SourceWindow window{std::span<const float* const>(inputs, channels),
                                    -static_cast<__int128>(kLead), plane_frames};
  double position = kFirstPosition;
  const detail::RenderedFrames done =
      detail::render_frames(*kernel, window, position, 1.0 / ratio,
                            std::span<float* const>(outputs, channels), channels, *out_frames);
  if (done.outside)
    return std::unexpected(ResampleError::processing("resampler position fell behind its history"));
  if (done.frames < *out_frames)
    return std::unexpected(
        ResampleError::processing("resampler did not flush the complete output duration"));
  return pcm::AudioBuffer(source.layout, std::move(*samples), t, false);
}

}  // namespace resample
