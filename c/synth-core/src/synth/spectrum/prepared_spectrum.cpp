/*
 * Turns spectral frames into per-partial records holding cosine and sine components, the phase in
 * turns and the signed phase step to the next frame.
 */
#include "synth/prepared_spectrum.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "synth/numeric.h"

namespace synth {
namespace {

const SpectralPartial& partial_at(std::span<const std::vector<SpectralPartial>> frames,
                                  std::size_t frame, std::size_t partial) noexcept {
  // The frame test comes first because the partial test indexes frames[frame].
  if (frame >= frames.size() || partial >= frames[frame].size())
    invariant_failure("prepared spectrum: frame or partial index outside the bank");
  return frames[frame][partial];
}

double fraction(float phase) noexcept {
  const double p = static_cast<double>(phase);
  return p - std::trunc(p);
}

}  // namespace

std::vector<std::vector<PreparedPartial>> PreparedSpectrum::build(
    std::span<const std::vector<SpectralPartial>> frames, std::size_t frame_count,
    std::size_t partial_count) {
  std::vector<std::vector<PreparedPartial>> prepared;
  prepared.reserve(frame_count);
  for (std::size_t j = 0; j < frame_count; ++j) {
    // The last frame is paired with itself, so its phase steps are 0. With no frames the body
    // never runs, so the subtraction cannot wrap.
    const std::size_t next = std::min(j + 1, frame_count - 1);
    std::vector<PreparedPartial> frame;
    frame.reserve(partial_count);
    for (std::size_t k = 0; k < partial_count; ++k) {
      const SpectralPartial& p = partial_at(frames, j, k);
      const double f = fraction(p.phase);
      double d = fraction(partial_at(frames, next, k).phase) - f;
      // Two signed fractions can differ by almost 2, so whole turns go first; the fold then gives
      // the shorter way round, in [-0.5, 0.5). From 0.9 to 0.1, -0.8 becomes 0.2, while exactly
      // 0.5 becomes -0.5.
      d = d - std::trunc(d);
      if (d >= 0.5) {
        d -= 1.0;
      } else if (d < -0.5) {
        d += 1.0;
      }
      const double level = static_cast<double>(p.level);
      frame.push_back({level * std::cos(2.0 * std::numbers::pi * f),
                       level * std::sin(2.0 * std::numbers::pi * f), f, d, p.ratio, p.level,
                       p.phase});
    }
    prepared.push_back(std::move(frame));
  }
  return prepared;
}

}  // namespace synth
