/*
 * Holds the output side of resynthesis: reading source frames at fractional positions, mixing
 * rendered samples into the region, and turning the finished region into the result. The region
 * starts out as source audio, so frames that are never blended pass through unchanged. The
 * statistics blend gathers are completed in finish_render, which also converts to the output rate
 * using the same interpolate_frame as the classic algorithm. Samples that are not finite end the
 * render with an error.
 */
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <new>
#include <stdexcept>

#include "base/invariant.h"
#include "pitch/synthesis/render_region.h"
#include "synthesis/frame_reader.h"

namespace pitch {

namespace {

using synthesis::FrameReader;
using u128 = unsigned __int128;

// The range test matters before narrowing: 1e39 is finite as a double but does not fit a float.
bool finite_f32(double v) noexcept {
  return std::isfinite(v) && std::fabs(v) <= std::numeric_limits<float>::max();
}

}  // namespace

// Reads the taps around index, starting 15 frames before it, and lets the kernel evaluate the
// point at index + fraction. Frames outside low .. high - 1 are replaced by the nearest one
// inside, so neighbouring material does not leak in.
resample::InterpolatedPair interpolate_frame(const pcm::AudioBuffer& audio,
                                             const resample::SincInterpolator& kernel,
                                             std::uint64_t index, double fraction,
                                             std::uint64_t low, std::uint64_t high) noexcept {
  const FrameReader reader(audio);
  // An empty range or one beyond the buffer yields silence. This also keeps high - 1 from wrapping
  // below.
  if (high <= low || reader.frames() < high) return {0.0f, 0.0f};
  std::array<float, resample::kInterpolatorTaps> first{}, second{};
  const bool stereo = reader.channels() == 2;
  if (index >= low + 15 && index + 16 < high) {
    // Every tap inside the bounds: no clamping.
    for (std::size_t k = 0; k < resample::kInterpolatorTaps; ++k) {
      first[k] = reader.at(index + k - 15, 0);
    }
    if (stereo) {
      for (std::size_t k = 0; k < resample::kInterpolatorTaps; ++k) {
        second[k] = reader.at(index + k - 15, 1);
      }
    }
  } else {
    for (std::size_t k = 0; k < resample::kInterpolatorTaps; ++k) {
      // Tap k reads frame index + k - 15, brought into low ..= high - 1.
      std::uint64_t at = index + k < 15 ? 0 : index + k - 15;
      if (at < low) at = low;
      if (at > high - 1) at = high - 1;
      first[k] = reader.at(at, 0);
      if (stereo) second[k] = reader.at(at, 1);
    }
  }
  resample::InterpolatedPair pair = kernel.interpolate(first, second, fraction);
  // The second array was left at zeros for mono, so the result is fixed to 0 whatever the kernel
  // returns.
  if (!stereo) pair.second = 0.0f;
  return pair;
}

// Mixes one rendered frame over what the region holds, with frame counted in source time, not from
// the start of the buffer. A frame should be blended at most once per render: every call counts it
// again, and finish_render subtracts that count from the selection length.
std::expected<void, SynthesisError> RenderRegion::blend(std::uint64_t frame, double first,
                                                        double second, double gain, bool limited) {
  // Written this way so that a NaN gain is also skipped. Frames with zero gain, such as the ends
  // of a segment, do not count as changed.
  if (!(gain > 0.0)) return {};
  const std::size_t channels = static_cast<std::size_t>(buffer_.channels());
  const std::uint64_t frames = buffer_.samples.size() / channels;
  // The renderers clip to the region beforehand, so landing here is a programming error and not
  // bad input.
  if (frame < origin_ || frame - origin_ >= frames) {
    base::fail_invariant("resynthesis blended a frame outside its render region");
  }
  const std::size_t f = static_cast<std::size_t>(frame - origin_);
  const double values[2] = {first, second};
  for (std::size_t c = 0; c < channels; ++c) {
    float& sample =
        buffer_.planar ? buffer_.samples[c * frames + f] : buffer_.samples[f * channels + c];
    // With gain 0.25, a rendered 0.8 over a stored 0.4 gives 0.5.
    const double mixed = values[c] * gain + static_cast<double>(sample) * (1.0 - gain);
    if (!finite_f32(mixed)) return std::unexpected(SynthesisError::non_finite());
    sample = static_cast<float>(mixed);
  }
  // Context frames around the selection are mixed but left out of the statistics.
  if (selection_start_ <= frame && frame < selection_end_) {
    ++stats_.changed_frames;
    if (limited) ++stats_.limited_frames;
  }
  return {};
}

std::expected<RenderedSelection, SynthesisError> finish_render(pcm::AudioBuffer region,
                                                               const RenderGeometry& g,
                                                               RenderStats stats,
                                                               const pcm::CancelToken& cancel) {
  if (cancel.is_cancelled()) return std::unexpected(SynthesisError::cancelled());
  stats.unchanged_frames = (g.selection_end - g.selection_start) - stats.changed_frames;
  RenderedSelection result{{},   g.selection_start, g.selection_end, g.output_start, g.output_end,
                           stats};
  const std::uint32_t in = region.sample_rate;
  const std::uint32_t out = g.output_rate;
  // Equal rates need no filter, so the samples are moved through unchanged.
  if (in == out) {
    result.audio = std::move(region);
    return result;
  }
  const auto kernel =
      resample::SincInterpolator::create(static_cast<double>(in) / static_cast<double>(out));
  // The ratio above is a floating-point division, so a zero output rate does not trap there; it
  // must be refused before the integer division in the loop.
  if (!kernel || out == 0) {
    return std::unexpected(SynthesisError::invalid_input("invalid rate ratio"));
  }
  const std::uint64_t frames = g.output_end - g.output_start;
  const std::uint64_t channels = region.channels();
  std::uint64_t samples = 0;
  // Both the sample count and its size in bytes must fit before anything is allocated.
  if (__builtin_mul_overflow(frames, channels, &samples) ||
      samples > std::numeric_limits<std::size_t>::max() / sizeof(float)) {
    return std::unexpected(SynthesisError::too_large());
  }
  try {
    result.audio =
        pcm::AudioBuffer(region.layout, std::vector<float>(samples, 0.0f), out, region.planar);
  } catch (const std::bad_alloc&) {
    return std::unexpected(SynthesisError::too_large());
  } catch (const std::length_error&) {
    return std::unexpected(SynthesisError::too_large());
  }
  const std::uint64_t region_frames = region.frames();
  std::vector<float>& dst = result.audio.samples;
  for (std::uint64_t n = 0; n < frames; ++n) {
    if (n % 1024 == 0 && cancel.is_cancelled()) return std::unexpected(SynthesisError::cancelled());
    // The position comes from the absolute output frame, so rounding does not build up and the
    // phase does not depend on where the output starts. From 48000 to 44100 Hz, frame 3 gives
    // 144000 / 44100: whole part 3, remainder 11700, fraction about 0.265. The 128-bit product
    // cannot overflow.
    const u128 scaled = static_cast<u128>(n + g.output_start) * in;
    const u128 q = scaled / out;
    if (q > UINT64_MAX) return std::unexpected(SynthesisError::too_large());
    const double fraction =
        static_cast<double>(static_cast<std::uint64_t>(scaled % out)) / static_cast<double>(out);
    const std::uint64_t q64 = static_cast<std::uint64_t>(q);
    // Makes the source frame relative to the context; positions before context_start are held at
    // 0.
    const std::uint64_t index = q64 > g.context_start ? q64 - g.context_start : 0;
    const resample::InterpolatedPair pair =
        interpolate_frame(region, *kernel, index, fraction, 0, region_frames);
    const float values[2] = {pair.first, pair.second};
    for (std::uint64_t c = 0; c < channels; ++c) {
      if (!std::isfinite(values[c])) return std::unexpected(SynthesisError::non_finite());
      const std::size_t at =
          static_cast<std::size_t>(result.audio.planar ? c * frames + n : n * channels + c);
      dst[at] = values[c];
    }
  }
  return result;
}

}  // namespace pitch
