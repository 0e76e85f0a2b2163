#pragma once
// What both resynthesis algorithms work on: the part of one epoch run inside one
// change span, with its synthesis pulses placed one target period apart.

#include <cstdint>
#include <expected>
#include <vector>

#include "pcm/audio_buffer.h"
#include "pcm/cancel_token.h"
#include "pitch/synthesis/prepared_source.h"
#include "pitch/synthesis/render_region.h"
#include "resample/sinc_interpolator.h"

namespace pitch::synthesis {

// What a mode fixes: the pitch-ratio range a target is clamped to, and the
// shortest fade at a segment's ends.
struct ModeParameters {
  double min_ratio = 0.0;
  double max_ratio = 0.0;
  std::uint64_t shortest_fade = 0;  // frames
};

struct SynthesisPulse {
  double position = 0.0;    // source-time position (frames)
  double period = 0.0;      // the target period placed after it, after clamping (frames)
  std::uint64_t epoch = 0;  // index of the epoch in the run the pulse reads from
  bool limited = false;     // clamping to the mode's ratio range changed the period
};

struct RenderSegment {
  std::vector<SynthesisPulse> pulses;  // in position order
  const EpochRun* run = nullptr;
  std::uint64_t start = 0, end = 0;                  // the run's window cut to the change span
  std::uint64_t clipped_start = 0, clipped_end = 0;  // cut to the render context: written
  std::uint64_t fade_frames = 0;                     // at both ends
};

// Places the segment's pulses along `target` (whose pitch must exist wherever a
// pulse asks) and sets its fade length.
std::expected<void, SynthesisError> place_pulses(RenderSegment& segment,
                                                 const SourcePitchCurve& target,
                                                 const ModeParameters& mode,
                                                 const pcm::CancelToken& cancel);

// The smoothstep fade of frame k toward the segment's ends.
double edge_gain(const RenderSegment& segment, std::uint64_t k) noexcept;

// One natural accumulator entry per output frame of a chunk.
struct GrainSum {
  double sum[2] = {0.0, 0.0};
  double weight = 0.0;
  bool limited = false;
};

// Overlap-adds two-period Hann grains of the source around each pulse's epoch.
std::expected<void, SynthesisError> render_natural(const RenderSegment& segment,
                                                   const pcm::AudioBuffer& source,
                                                   std::vector<GrainSum>& accumulator,
                                                   RenderRegion& region,
                                                   const pcm::CancelToken& cancel);

// The five anti-aliasing kernels of the classic algorithm, for read speeds up to
// 1, 1.25, 1.5, 2 and 4 (and beyond).
class KernelBank {
 public:
  KernelBank();
  const resample::SincInterpolator& for_speed(double speed) const noexcept;

 private:
  std::vector<resample::SincInterpolator> kernels_;
};

// Plays each source period faster or slower to last one target period, with a
// short crossfade from the previous period.
std::expected<void, SynthesisError> render_classic(const RenderSegment& segment,
                                                   const pcm::AudioBuffer& source,
                                                   const KernelBank& kernels, RenderRegion& region,
                                                   const pcm::CancelToken& cancel);

}  // namespace pitch::synthesis
