/*
 * Renders a segment by replaying each source period at a changed speed, so that the stretch
 * between two epochs lasts the period place_pulses chose. The pulses must already be placed and in
 * order, and each one owns the output frames up to the next. Samples are read from the source
 * through a kernel picked by read speed, crossfaded with the previous period, and passed to
 * RenderRegion::blend with edge_gain as the weight.
 */
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "base/invariant.h"
#include "base/saturate.h"
#include "synthesis/render/segment.h"

namespace pitch::synthesis {

namespace {
// Must stay in ascending order: for_speed takes the first entry that is large enough, and kernels_
// shares these indices.
constexpr double kFactors[] = {1.0, 1.25, 1.5, 2.0, 4.0};
}  // namespace

KernelBank::KernelBank() {
  for (double factor : kFactors) {
    auto kernel = resample::SincInterpolator::create(factor);
    if (!kernel) {
      base::fail_invariant("classic interpolation uses positive constants");
    }
    kernels_.push_back(std::move(*kernel));
  }
}

// Rounds the speed up to the next factor, so 1.3 gets the kernel built for 1.5. Speeds above 4
// fall back to the last kernel.
const resample::SincInterpolator& KernelBank::for_speed(double speed) const noexcept {
  for (std::size_t k = 0; k < kernels_.size(); ++k) {
    if (kFactors[k] >= speed) return kernels_[k];
  }
  return kernels_.back();
}

std::expected<void, SynthesisError> render_classic(const RenderSegment& segment,
                                                   const pcm::AudioBuffer& source,
                                                   const KernelBank& kernels, RenderRegion& region,
                                                   const pcm::CancelToken& cancel) {
  const EpochRun& run = *segment.run;
  const std::vector<std::uint64_t>& e = run.epochs;
  const std::vector<SynthesisPulse>& pulses = segment.pulses;
  const double longest_crossfade = 0.002 * static_cast<double>(source.sample_rate);
  // The source period from a pulse's epoch, read at the speed that makes it last
  // the pulse's period.
  struct Reader {
    double position, epoch, speed;
    const resample::SincInterpolator* kernel;
  };
  // Needs an epoch after the pulse's own, which place_pulses ensures by stopping at the second to
  // last. A 200-frame source interval with a 160-frame period gives speed 1.25.
  const auto reader_of = [&](const SynthesisPulse& p) {
    const std::size_t i = static_cast<std::size_t>(p.epoch);
    const double speed = static_cast<double>(e[i + 1] - e[i]) / p.period;
    return Reader{p.position, static_cast<double>(e[i]), speed, &kernels.for_speed(speed)};
  };
  const auto read = [&](const Reader& r, std::uint64_t k) {
    // The pulse position maps to its epoch, and position + period maps to the next epoch.
    const double x = r.epoch + r.speed * (static_cast<double>(k) - r.position);
    const double whole = std::floor(x);
    return interpolate_frame(source, *r.kernel, base::saturating_floor<std::uint64_t>(whole),
                             x - whole, run.span_start, run.span_end);
  };

  for (std::size_t p = 0; p < pulses.size(); ++p) {
    if (p % 32 == 0 && cancel.is_cancelled()) return std::unexpected(SynthesisError::cancelled());
    const SynthesisPulse& pulse = pulses[p];
    const Reader current = reader_of(pulse);
    const Reader previous = reader_of(pulses[p > 0 ? p - 1 : p]);
    // At 48000 Hz the cap is 96 frames: a 400-frame period fades over 72, a 600-frame one over 96
    // instead of 108.
    const double crossfade = std::min(0.18 * pulse.period, longest_crossfade);
    // The next pulse sits at exactly position + period. Rounding both ends up makes neighbouring
    // ranges adjoin, so no frame is blended twice within a segment.
    const std::uint64_t k0 =
        std::max(base::saturating_ceil<std::uint64_t>(pulse.position), segment.clipped_start);
    const std::uint64_t k1 = std::min(
        base::saturating_ceil<std::uint64_t>(pulse.position + pulse.period), segment.clipped_end);
    for (std::uint64_t k = k0; k < k1; ++k) {
      const double d = static_cast<double>(k) - pulse.position;
      const resample::InterpolatedPair now = read(current, k);
      double first = now.first, second = now.second;
      if (p > 0 && d < crossfade) {
        // The previous period continues under a smoothstep crossfade.
        const resample::InterpolatedPair before = read(previous, k);
        const double u = d / crossfade;
        const double w = u * u * (3.0 - 2.0 * u);
        first = w * first + (1.0 - w) * before.first;
        second = w * second + (1.0 - w) * before.second;
      }
      if (auto done = region.blend(k, first, second, edge_gain(segment, k), pulse.limited); !done) {
        return done;
      }
    }
  }
  return {};
}

}  // namespace pitch::synthesis
