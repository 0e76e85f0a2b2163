#include "resample/convert.h"

#include <tbb/parallel_for.h>

#include <algorithm>
#include <new>
#include <optional>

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

// Output frames one segment of a whole-buffer conversion renders: segments run
// side by side, each a few seconds of sound.
constexpr std::uint64_t kSegmentFrames = std::uint64_t{1} << 17;

struct Conversion {
  const SincKernel& kernel;
  const float* source;     // frames × channels samples
  std::uint64_t frames;    // source frames
  std::uint64_t channels;  // 1 or 2
  bool planar;             // stereo source stored channel after channel
  double step;             // source frames per output frame
  float* out;              // interleaved result
};

// Output frames [first, first + count) from the position before frame `first`:
// the chunked resampler's frame loop, writing the interleaved result directly.
// Each channel's plane holds a block of the source with the 256 frames before
// it (zeros outside the source); blocks keep the planes in cache, and the
// output does not depend on where they are cut. [worker]
std::expected<void, ResampleError> render_segment(const Conversion& c, std::uint64_t first,
                                                  std::uint64_t count, double position) {
  constexpr std::size_t kLead = kSincTaps;
  constexpr std::size_t kBlock = std::size_t{1} << 16;
  float* planes[2] = {};
  std::vector<float> storage;
  try {
    storage.resize(c.channels * (kLead + kBlock));
  } catch (const std::exception&) {
    return std::unexpected(ResampleError::allocation_failed(
        "resampler input buffers",
        static_cast<unsigned __int128>(kLead + kBlock) * c.channels * sizeof(float)));
  }
  for (std::uint64_t ch = 0; ch < c.channels; ++ch)
    planes[ch] = storage.data() + ch * (kLead + kBlock);
  const float* inputs[2] = {planes[0], planes[1]};
  // Enough source and appended zeros to push the kernel's tail past the last
  // output frame; a block starting beyond them would hold nothing to read.
  const auto end = static_cast<__int128>(c.frames) + static_cast<__int128>(c.step) + 259;
  __int128 block = floor_to_i128(position + c.step);  // the first frame's support starts here
  std::uint64_t produced = 0;
  while (produced < count && block <= end) {
    const __int128 origin = block - static_cast<__int128>(kLead);
    // Indices [lo, hi) of the plane lie inside the source; zeros around them.
    const __int128 width = static_cast<__int128>(kLead + kBlock);
    const auto clamp = [&](__int128 v) { return v < 0 ? 0 : (v > width ? width : v); };
    const auto lo = static_cast<std::size_t>(clamp(-origin));
    const auto hi = static_cast<std::size_t>(clamp(static_cast<__int128>(c.frames) - origin));
    const std::uint64_t from =
        lo < hi ? static_cast<std::uint64_t>(origin + static_cast<__int128>(lo)) : 0;
    for (std::uint64_t ch = 0; ch < c.channels; ++ch) {
      float* dst = planes[ch];
      std::fill(dst, dst + std::min(lo, hi), 0.0f);
      if (lo < hi) {
        if (c.planar)
          std::copy_n(c.source + ch * c.frames + from, hi - lo, dst + lo);
        else
          for (std::size_t j = 0; j < hi - lo; ++j)
            dst[lo + j] = c.source[(from + j) * c.channels + ch];
      }
      std::fill(dst + std::max(lo, hi), dst + kLead + kBlock, 0.0f);
    }
    float* at = c.out + (first + produced) * c.channels;
    float* outputs[2] = {at, c.channels == 2 ? at + 1 : nullptr};
    const detail::SourceWindow window{std::span<const float* const>(inputs, c.channels), origin,
                                      kLead + kBlock};
    const detail::RenderedFrames done = detail::render_frames(
        c.kernel, window, position, c.step, std::span<float* const>(outputs, c.channels),
        c.channels, count - produced);
    if (done.outside)
      return std::unexpected(
          ResampleError::processing("resampler position fell behind its history"));
    produced += done.frames;
    block += kBlock;
  }
  if (produced < count)
    return std::unexpected(
        ResampleError::processing("resampler did not flush the complete output duration"));
  return {};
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

  // The source and the zeros after it that push the kernel's tail past the last
  // output frame must be addressable.
  const std::uint64_t tail = (s + t - 1) / t + 258;
  if (frames > SIZE_MAX / sizeof(float) - tail)
    return std::unexpected(ResampleError::processing("resampler input chunk overflow"));

  const double ratio = static_cast<double>(t) / static_cast<double>(s);
  auto kernel = SincKernel::build(ratio);
  if (!kernel)
    return std::unexpected(
        ResampleError::allocation_failed("resampler kernel table", SincKernel::kTableBytes));

  auto samples = resampled_output(*out_frames, channels);
  if (!samples) return std::unexpected(samples.error());

  // Where each segment starts: the position before its first frame, reached by
  // the same additions of the step the frames before it make, so that a segment
  // computes exactly the frames one run from the start would.
  const double step = 1.0 / ratio;
  const std::uint64_t segments = (*out_frames + kSegmentFrames - 1) / kSegmentFrames;
  std::vector<double> starts;
  std::vector<std::optional<ResampleError>> failures;
  try {
    starts.resize(static_cast<std::size_t>(segments));
    failures.resize(static_cast<std::size_t>(segments));
  } catch (const std::exception&) {
    return std::unexpected(ResampleError::allocation_failed(
        "resampler segment positions",
        static_cast<unsigned __int128>(segments) * (sizeof(double) + sizeof(failures[0]))));
  }
  double position = kFirstPosition;
  for (std::uint64_t k = 0; k < *out_frames; ++k) {
    if (k % kSegmentFrames == 0) starts[k / kSegmentFrames] = position;
    position += step;
  }

  const Conversion conversion{*kernel,        source.samples.data(),          frames,
                              channels,       source.planar && channels == 2, step,
                              samples->data()};
  const auto run = [&](std::uint64_t i) {
    const std::uint64_t first = i * kSegmentFrames;
    const std::uint64_t count = std::min<std::uint64_t>(kSegmentFrames, *out_frames - first);
    if (auto r = render_segment(conversion, first, count, starts[i]); !r) failures[i] = r.error();
  };
  // The segments share nothing but the read-only source, kernel and table and write
  // disjoint ranges of the result. Under the thread sanitizer they run one after
  // another: the pool's library is not instrumented, so its own hand-offs would read
  // as races, while the segments' independence is the same either way.
#if defined(__SANITIZE_THREAD__)
  constexpr bool kSideBySide = false;
#else
  constexpr bool kSideBySide = true;
#endif
  if (segments == 1 || !kSideBySide) {
    for (std::uint64_t k = 0; k < segments; ++k) run(k);
  } else {
    tbb::parallel_for(std::uint64_t{0}, segments, run);
  }
  for (const auto& failure : failures)
    if (failure) return std::unexpected(*failure);
  return pcm::AudioBuffer(source.layout, std::move(*samples), t, false);
}

}  // namespace resample
