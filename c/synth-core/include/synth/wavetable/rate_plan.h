#pragma once
// A wavetable mixture bound to an output sample rate: each mip level gets the band of
// fundamentals it is read for, so that none of its harmonics passes 0.45 x the rate.

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "synth/wavetable/mixture.h"

namespace synth {

// One level's band of fundamentals (Hz) and its bound on the step to the next level.
struct MixtureBand {
  std::uint64_t harmonics = 0;
  double lower = 0.0;
  double width = 0.0;
  double level_step = 0.0;  // 0 for the last level
  friend bool operator==(const MixtureBand&, const MixtureBand&) = default;
};

// The bands of levels with these harmonic counts (ladder order) at `limit` Hz: level i is
// read from limit / h_(i-1) (half its own top for level 0) up to limit / h_i.
// [any thread]
std::vector<MixtureBand> mixture_bands(std::span<const std::uint64_t> harmonics,
                                       std::span<const double> level_steps, double limit);

// The deepest ladder a plan binds: 4096-sample frames give 11 levels.
inline constexpr std::size_t kMaximumMixtureLevels = 16;

class MixtureRatePlan {
 public:
  // Binds `mixture` to `sample_rate` with `levels` bands whose table was planned at
  // `band_bytes`; a lease must hold exactly that (one allocation unless 0), else the program
  // aborts. UnsupportedArithmetic outside the default floating-point environment,
  // NonfiniteBounds for a negative or non-finite rate or band. The lease goes back on
  // every failure. The band table is its only allocation; a mixture of more than
  // kMaximumMixtureLevels levels aborts. [builder's thread]
  static std::expected<MixtureRatePlan, MixturePreparationKind> bind(
      std::shared_ptr<const WavetableMixture> mixture, double sample_rate, std::uint64_t levels,
      std::uint64_t band_bytes, std::optional<dsp::SynthesisReservation> lease);

  // Frame k's cells at level l, viewed in place; none for an out-of-range index or a rate
  // that is not a finite positive number. [any thread]
  std::optional<std::span<const dsp::CellPolynomial>> frame_cells(std::size_t level,
                                                                  std::size_t frame) const noexcept;

  const std::shared_ptr<const WavetableMixture>& mixture() const noexcept { return mixture_; }
  const std::vector<MixtureBand>& bands() const noexcept { return bands_; }
  std::uint64_t level_count() const noexcept { return bands_.size(); }
  double sample_rate() const noexcept { return sample_rate_; }
  double limit() const noexcept { return limit_; }
  const std::optional<dsp::SynthesisReservation>& lease() const noexcept { return lease_; }

 private:
  std::shared_ptr<const WavetableMixture> mixture_;
  std::vector<MixtureBand> bands_;
  double sample_rate_ = 0.0;
  double limit_ = 0.0;
  std::optional<dsp::SynthesisReservation> lease_;
};

}  // namespace synth
