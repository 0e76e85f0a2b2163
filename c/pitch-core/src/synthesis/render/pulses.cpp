/*
 * Lays out the chain of synthesis pulses for one segment and sets the fade that edge_gain applies
 * at its ends. The chain starts on a source epoch and steps forward by the target period, pairing
 * each pulse with the epoch nearest to it. The caller fills in the run and the segment bounds
 * first; both renderers then depend on the pulses being in order and on the epoch index having a
 * successor.
 */
#include <algorithm>
#include <cmath>

#include "base/saturate.h"
#include "synthesis/render/segment.h"

namespace pitch::synthesis {

std::expected<void, SynthesisError> place_pulses(RenderSegment& segment,
                                                 const SourcePitchCurve& target,
                                                 const ModeParameters& mode,
                                                 const pcm::CancelToken& cancel) {
  const std::vector<std::uint64_t>& e = segment.run->epochs;
  const std::size_t n = e.size();
  const double rate = target.rate();
  // The last epoch at or before the segment start (never the last one: the
  // segment ends at or before it).
  const auto after = std::upper_bound(e.begin(), e.end(), segment.start);
  // With epochs 100, 300, 500 and a start of 350, i is 1 and the chain begins at 300.
  std::size_t i = after == e.begin() ? 0 : static_cast<std::size_t>(after - e.begin()) - 1;
  double s = static_cast<double>(e[i]);
  const std::uint64_t p_max = segment.run->max_interval;
  // Pulses before this are placed but not kept: they carry the chain from an
  // epoch into the written frames.
  const std::uint64_t start_bound = base::saturating_sub(
      segment.clipped_start,
      base::saturating_add(
          base::saturating_ceil<std::uint64_t>(2.0 * static_cast<double>(p_max) / mode.min_ratio),
          std::uint64_t{1}));
  // A pulse beyond the written frames can still reach back into them with the left half of its
  // grain, up to p_max frames.
  const double end_bound = static_cast<double>(
      base::saturating_add(segment.clipped_end, base::saturating_add(p_max, std::uint64_t{2})));
  // The chain runs a little outside the segment at both ends, so lookups are held to its first and
  // last frame.
  const auto pitch_near = [&](double x) -> std::optional<float> {
    const std::uint64_t at =
        std::clamp(base::saturating_floor<std::uint64_t>(x), segment.start, segment.end - 1);
    return target.pitch_at(at);
  };
  segment.pulses.clear();
  for (std::uint64_t iteration = 0; s < end_bound; ++iteration) {
    if (iteration % 32 == 0 && cancel.is_cancelled()) {
      return std::unexpected(SynthesisError::cancelled());
    }
    while (i + 2 < n && static_cast<double>(e[i] + e[i + 1]) < 2.0 * s) ++i;
    const double ta = static_cast<double>(e[i + 1] - e[i]);
    // The floor of 1.5 frames also guarantees that s advances, so the loop ends.
    const double lo = std::max(1.5, ta / mode.max_ratio);
    const double hi = ta / mode.min_ratio;
    const std::optional<float> f1 = pitch_near(s);
    if (!f1) {
      return std::unexpected(
          SynthesisError::invalid_input("target pitch is absent in an edited voiced region"));
    }
    // A first estimate, used only to find where to read the pitch again. At 48000 Hz and 240 Hz,
    // p1 is 200 (if within limits) and the second lookup is 100 frames on.
    const double p1 = std::clamp(rate / static_cast<double>(*f1), lo, hi);
    // The target period at the middle of the period the pulse starts.
    const std::optional<float> f2 = pitch_near(s + p1 / 2.0);
    if (!f2) {
      return std::unexpected(
          SynthesisError::invalid_input("target pitch is absent in an edited voiced region"));
    }
    const double wanted = rate / static_cast<double>(*f2);
    const double p = std::clamp(wanted, lo, hi);
    if (s >= static_cast<double>(start_bound)) segment.pulses.push_back({s, p, i, p != wanted});
    s += p;
  }
  // The two fades never take more than half the segment each. For 300 frames, p_max 240 and
  // shortest_fade 384, the result is 150.
  segment.fade_frames = std::min(std::max<std::uint64_t>(1, (segment.end - segment.start) / 2),
                                 std::max(p_max, mode.shortest_fade));
  return {};
}

// k must lie in start .. end - 1, or the unsigned distances wrap. The first and last frames get 0,
// leaving the source there; a quarter of the way into the fade the gain is about 0.156.
double edge_gain(const RenderSegment& segment, std::uint64_t k) noexcept {
  const double dist = static_cast<double>(std::min(k - segment.start, segment.end - 1 - k));
  const double t =
      std::min(1.0, dist / static_cast<double>(std::max<std::uint64_t>(1, segment.fade_frames)));
  return t * t * (3.0 - 2.0 * t);
}

}  // namespace pitch::synthesis
