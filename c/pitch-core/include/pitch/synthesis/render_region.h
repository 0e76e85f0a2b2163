#pragma once
// The output side of a render: the interpolated read of a source, the region
// buffer that resynthesised frames are blended into (with their statistics), and
// the final conversion of the region to the output rate.

#include <cstdint>
#include <expected>

#include "pcm/audio_buffer.h"
#include "pcm/cancel_token.h"
#include "pitch/synthesis/geometry.h"
#include "pitch/synthesis/synthesis_error.h"
#include "resample/sinc_interpolator.h"

namespace pitch {

// Counted over the selection of one render.
struct RenderStats {
  std::uint64_t changed_frames = 0;    // selection frames resynthesised audio was blended into
  std::uint64_t unchanged_frames = 0;  // the selection length minus changed_frames
  std::uint64_t limited_frames = 0;    // blended frames a pitch-limited period reached
  std::uint64_t untracked_frames = 0;  // changed pitch that no epoch run covers, left as it was

  friend bool operator==(const RenderStats&, const RenderStats&) = default;
};

struct RenderedSelection {
  pcm::AudioBuffer audio;  // at the output rate, output_end - output_start frames
  std::uint64_t selection_start = 0;
  std::uint64_t selection_end = 0;
  std::uint64_t output_start = 0;
  std::uint64_t output_end = 0;
  RenderStats stats;
};

// One frame read with `kernel` at index + fraction: the 32 taps index - 15 ..
// index + 16 are clamped into low ..= high - 1 (below 0 first taken as 0). The
// second value is 0 for mono audio. [any thread]
resample::InterpolatedPair interpolate_frame(const pcm::AudioBuffer& audio,
                                             const resample::SincInterpolator& kernel,
                                             std::uint64_t index, double fraction,
                                             std::uint64_t low, std::uint64_t high) noexcept;

// The writable copy of the source frames a render covers, starting at `origin`.
class RenderRegion {
 public:
  RenderRegion(pcm::AudioBuffer frames, std::uint64_t origin, std::uint64_t selection_start,
               std::uint64_t selection_end) noexcept
      : buffer_(std::move(frames)),
        origin_(origin),
        selection_start_(selection_start),
        selection_end_(selection_end) {}

  // Every channel of source frame `frame` becomes value * gain + old * (1 - gain)
  // (nothing when gain is not above 0), counted when inside the selection.
  // NonFinite when a result is not a finite f32 (an earlier channel stays written).
  // The frame must lie inside the region. [worker]
  std::expected<void, SynthesisError> blend(std::uint64_t frame, double first, double second,
                                            double gain, bool limited);

  const pcm::AudioBuffer& buffer() const noexcept { return buffer_; }
  std::uint64_t origin() const noexcept { return origin_; }
  RenderStats& stats() noexcept { return stats_; }
  pcm::AudioBuffer take_buffer() && noexcept { return std::move(buffer_); }

 private:
  pcm::AudioBuffer buffer_;
  std::uint64_t origin_;
  std::uint64_t selection_start_;
  std::uint64_t selection_end_;
  RenderStats stats_;
};

// The region (source frames from geometry.context_start) converted to the output
// rate, with the statistics completed. [worker]
std::expected<RenderedSelection, SynthesisError> finish_render(pcm::AudioBuffer region,
                                                               const RenderGeometry& geometry,
                                                               RenderStats stats,
                                                               const pcm::CancelToken& cancel);

}  // namespace pitch
