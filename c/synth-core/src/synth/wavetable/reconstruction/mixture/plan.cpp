/*
 * Turns the harmonic counts of a mixture's levels into frequency bands for one sample rate and
 * binds both into a plan. Binding checks the float environment and the lease first, then builds
 * the bands, and moves the mixture and lease into the plan only once every band has passed. The
 * finished plan hands out views of the cells of its mixture, which it keeps alive by shared
 * ownership.
 */
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "base/invariant.h"
#include "synth/wavetable/rate_plan.h"

namespace synth {

namespace {

// ±0 or a finite positive number, subnormals included.
bool zero_or_positive(double v) noexcept {
  return v == 0.0 || (std::isfinite(v) && v > 0.0);
}

}  // namespace

std::vector<MixtureBand> mixture_bands(std::span<const std::uint64_t> harmonics,
                                       std::span<const double> level_steps, double limit) {
  std::vector<MixtureBand> bands;
  bands.reserve(harmonics.size());
  for (std::size_t i = 0; i < harmonics.size(); ++i) {
    // At 48000 Hz the limit is 21600, so counts 100 and 50 give bands 108 to 216 and 216 to 432. A
    // count of zero gives a non-finite bound, which bind rejects.
    const double upper = limit / static_cast<double>(harmonics[i]);
    const double lower = i == 0 ? upper * 0.5 : limit / static_cast<double>(harmonics[i - 1]);
    const double step = i < level_steps.size() ? level_steps[i] : 0.0;
    bands.push_back({harmonics[i], lower, upper - lower, step});
  }
  return bands;
}

std::expected<MixtureRatePlan, MixturePreparationKind> MixtureRatePlan::bind(
    std::shared_ptr<const WavetableMixture> mixture, double sample_rate, std::uint64_t levels,
    std::uint64_t band_bytes, std::optional<dsp::SynthesisReservation> lease) {
  if (!default_float_environment()) {
    return std::unexpected(MixturePreparationKind::UnsupportedArithmetic);
  }
  if (lease && !(lease->size() == dsp::StorageSize{band_bytes, band_bytes != 0 ? 1u : 0u})) {
    base::fail_invariant("rate binding geometry lease mismatch");
  }
  const double limit = 0.45 * sample_rate;
  // The harmonic counts stay on the stack: the band table is the one allocation, the one
  // that the lease pays for.
  std::array<std::uint64_t, kMaximumMixtureLevels> storage{};
  std::size_t count = 0;
  for (const auto& level : mixture->items().levels) {
    // Tested before the capacity check, so asking for 16 levels of a longer mixture stops here
    // without failing.
    if (count == levels) break;
    if (count == storage.size()) {
      base::fail_invariant("a mixture of at most 16 levels");
    }
    storage[count++] = level.harmonics;
  }
  const std::span<const std::uint64_t> harmonics(storage.data(), count);
  std::vector<MixtureBand> bands = mixture_bands(harmonics, mixture->level_step_bounds(), limit);
  bool ok = std::isfinite(limit) && !(limit < 0.0);
  for (const MixtureBand& band : bands) {
    // A count that rises from one level to the next gives a negative width and is refused too;
    // equal counts give width 0 and pass.
    ok = ok && zero_or_positive(band.lower) && zero_or_positive(band.width) &&
         zero_or_positive(band.level_step);
  }
  if (!ok) return std::unexpected(MixturePreparationKind::NonfiniteBounds);
  MixtureRatePlan plan;
  plan.mixture_ = std::move(mixture);
  bands.shrink_to_fit();
  plan.bands_ = std::move(bands);
  plan.sample_rate_ = sample_rate;
  plan.limit_ = limit;
  plan.lease_ = std::move(lease);
  return plan;
}

std::optional<std::span<const dsp::CellPolynomial>> MixtureRatePlan::frame_cells(
    std::size_t level, std::size_t frame) const noexcept {
  // A rate of zero can be bound, since its bands are all zero, but it yields no cells.
  if (!(std::isfinite(sample_rate_) && sample_rate_ > 0.0)) return std::nullopt;
  const auto& levels = mixture_->items().prepared->levels();
  if (level >= levels.size() || frame >= levels[level].frame_count) return std::nullopt;
  return levels[level].frames[frame].cells();
}

}  // namespace synth
