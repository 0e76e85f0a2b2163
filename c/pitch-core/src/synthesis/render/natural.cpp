/*
 * Renders a segment by overlap-adding windowed pieces of the source, each moved from its epoch to
 * the position of a pulse. Output is built in chunks: every pulse that can reach a chunk adds its
 * weighted samples to the accumulator, then a second pass divides by the summed weights and blends
 * the result into the region. The pulses must be in position order and must extend past the
 * written frames on both sides, as place_pulses leaves them, or frames near the ends would miss
 * grains.
 */
#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "base/saturate.h"
#include "synthesis/frame_reader.h"
#include "synthesis/render/segment.h"

namespace pitch::synthesis {

namespace {

constexpr std::uint64_t kChunk = 16384;

// T[k] = (1 + cos(pi k / 256)) / 2 for k = 0 .. 255 and T[256] = 0: one half of a
// Hann window, from 1 down to 0.
const std::array<double, 257>& window_table() {
  // The static local is built on the first call and only read after that.
  static const std::array<double, 257> table = [] {
    std::array<double, 257> t{};
    for (std::size_t k = 0; k < 256; ++k) {
      t[k] = (1.0 + std::cos(std::numbers::pi * static_cast<double>(k) / 256.0)) / 2.0;
    }
    t[256] = 0.0;
    return t;
  }();
  return table;
}

}  // namespace

std::expected<void, SynthesisError> render_natural(const RenderSegment& segment,
                                                   const pcm::AudioBuffer& source,
                                                   std::vector<GrainSum>& accumulator,
                                                   RenderRegion& region,
                                                   const pcm::CancelToken& cancel) {
  const std::array<double, 257>& table = window_table();
  const FrameReader audio(source);
  const std::size_t channels = audio.channels();
  const EpochRun& run = *segment.run;
  const std::vector<std::uint64_t>& e = run.epochs;
  const double p_max = static_cast<double>(run.max_interval);
  const std::vector<SynthesisPulse>& pulses = segment.pulses;
  // The first chunk is the largest, so this size serves them all; a shorter last chunk uses only
  // the front. The vector belongs to the caller and is reused from segment to segment.
  accumulator.resize(
      static_cast<std::size_t>(std::min(segment.clipped_end - segment.clipped_start, kChunk)));

  for (std::uint64_t c0 = segment.clipped_start; c0 < segment.clipped_end; c0 += kChunk) {
    const std::uint64_t c1 = std::min(segment.clipped_end, c0 + kChunk);
    if (cancel.is_cancelled()) return std::unexpected(SynthesisError::cancelled());
    std::fill(accumulator.begin(), accumulator.end(), GrainSum{});
    // The pulses whose grains can reach this chunk.
    const double from = static_cast<double>(c0) - p_max;
    const double to = static_cast<double>(c1) + p_max;
    auto first = std::lower_bound(pulses.begin(), pulses.end(), from,
                                  [](const SynthesisPulse& p, double x) { return p.position < x; });
    for (auto it = first; it != pulses.end() && it->position < to; ++it) {
      const double s = it->position;
      const std::size_t i = static_cast<std::size_t>(it->epoch);
      const double right = static_cast<double>(e[i + 1] - e[i]);
      // The first epoch has no left neighbour, so its grain is made symmetric with the right
      // interval.
      const double left = i > 0 ? static_cast<double>(e[i] - e[i - 1]) : right;
      const std::uint64_t k0 =
          std::max(c0, base::saturating_ceil<std::uint64_t>(std::max(0.0, s - left)));
      const std::uint64_t k1 = std::min(c1, base::saturating_ceil<std::uint64_t>(s + right));
      for (std::uint64_t k = k0; k < k1; ++k) {
        const double d = static_cast<double>(k) - s;
        // Each side is scaled by its own interval, so unequal neighbours give a lopsided window.
        // With left = 200 and d = -50, x is 64 and the weight is about 0.854.
        const double x = std::fabs(d) / (d < 0.0 ? left : right) * 256.0;
        // At d = -left, x is 256. Holding j at 255 keeps j + 1 inside the table, and the
        // interpolation then ends on table[256] = 0.
        const std::size_t j = std::min<std::size_t>(base::saturating_floor<std::size_t>(x), 255);
        const double w =
            table[j] + (table[j + 1] - table[j]) * std::clamp(x - static_cast<double>(j), 0.0, 1.0);
        // The grain is the source around the epoch, shifted but not stretched.
        const double src = static_cast<double>(e[i]) + d;
        const double floor_src = std::floor(src);
        const std::uint64_t below = base::saturating_floor<std::uint64_t>(floor_src);
        // Reads past the voiced span repeat its edge frame instead of taking in sound from outside
        // it.
        const std::uint64_t n0 = std::clamp(below, run.span_start, run.span_end - 1);
        const std::uint64_t n1 = std::clamp(base::saturating_add(below, std::uint64_t{1}),
                                            run.span_start, run.span_end - 1);
        const double t = src - floor_src;
        GrainSum& entry = accumulator[static_cast<std::size_t>(k - c0)];
        // GrainSum holds two channels. For mono, sum[1] stays 0 and blend does not read it.
        for (std::size_t c = 0; c < channels; ++c) {
          const double a = audio.at(n0, c), b = audio.at(n1, c);
          entry.sum[c] += w * (a + (b - a) * t);
        }
        entry.weight += w;
        // A limited pulse marks the frame only where its grain is audible enough, not at the faint
        // ends of the window.
        if (w >= 0.05 && it->limited) entry.limited = true;
      }
    }
    for (std::uint64_t k = c0; k < c1; ++k) {
      const GrainSum& entry = accumulator[static_cast<std::size_t>(k - c0)];
      // Skipping avoids dividing by a weight near zero; the region keeps the source sample it
      // already holds.
      if (!(entry.weight > 1e-6)) continue;
      // Averaged by the window weights, so the level does not depend on how many
      // grains overlap; where grains barely reach, the source shows through.
      const double gain = std::min(1.0, 8.0 * entry.weight) * edge_gain(segment, k);
      if (auto done = region.blend(k, entry.sum[0] / entry.weight, entry.sum[1] / entry.weight,
                                   gain, entry.limited);
          !done) {
        return done;
      }
    }
  }
  return {};
}

}  // namespace pitch::synthesis
