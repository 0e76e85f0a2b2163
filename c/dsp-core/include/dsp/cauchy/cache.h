#pragma once
// The radius-dependent quantities of the Cauchy bounds of one phase polynomial (at most 20
// coefficients), cached for the few radii a panel asks for again and again: the magnitude
// majorant M(r), the exponential bound of a product involving it, and r M'(r). Only exact
// powers of two 2^0..2^30 are cached; every other radius is computed each time. Owned by
// one thread and reached by exclusive reference; allocates nothing.

#include <array>
#include <cstdint>
#include <optional>

#include "dsp/cauchy/exp_bound.h"
#include "dsp/enclosure.h"

namespace dsp {

struct PhasePlanSlot {
  static constexpr std::uint64_t kEmpty = 3;
  static constexpr std::uint64_t kMajorant = 2;

  std::uint64_t state = kEmpty;  // 3 empty; 2 majorant; 0 or 1 also the exponential flag
  double exp_bound = 0.0;        // valid in states 0 and 1
  const void* factor = nullptr;  // identity of the factor the exponential bound used
  double radius = 0.0;           // the key, compared bit for bit
  double majorant_lower = 0.0;
  double majorant_upper = 0.0;
};

class CauchyPhasePlan {
 public:
  static constexpr std::size_t kCoefficients = 20;
  static constexpr std::size_t kSlots = 5;

  // A plan for the owner's phase coefficients: nothing cached yet.
  explicit CauchyPhasePlan(const Enclosure* coefficients) noexcept : coefficients_(coefficients) {}

  const Enclosure* coefficients() const noexcept { return coefficients_; }
  std::uint64_t count() const noexcept { return kCoefficients; }

  // The coefficient magnitudes, filled once by the Cauchy bounds and read through the plan.
  std::optional<std::array<double, kCoefficients>> magnitudes;

  // point_r x (sum_{k=1..19} m_k r^(k-1)), which encloses M(r) = sum m_k r^k when point_r
  // is [r, r]. [owner's thread]
  Enclosure majorant(double r, const std::array<double, kCoefficients>& m,
                     Enclosure point_r) noexcept;

  // exp_upper_bound of the stepped-up upper bound of M x F (0 when either is exactly zero),
  // remembered in r's slot for `factor`. [owner's thread]
  ExpUpperBound exp_bound(double r, const void* factor, Enclosure majorant, Enclosure f) noexcept;

  // sum_{k=1..19} k m_k t^k in binary64 (the caller passes t = r), remembered per radius.
  // [owner's thread]
  double derivative_sum(double r, const std::array<double, kCoefficients>& m, double t) noexcept;

  const std::array<PhasePlanSlot, kSlots>& slots() const noexcept { return slots_; }
  std::uint64_t next_slot() const noexcept { return next_slot_; }
  std::uint32_t derivative_filled() const noexcept { return derivative_filled_; }

 private:
  PhasePlanSlot* find(double r) noexcept;

  const Enclosure* coefficients_;
  std::array<double, 31> derivative_sums_{};
  std::array<PhasePlanSlot, kSlots> slots_{};
  std::uint64_t next_slot_ = 0;
  std::uint32_t derivative_filled_ = 0;
};

// The exponent k of a radius that is exactly 2^k with 0 <= k <= 30, else -1.
int cacheable_radius_exponent(double r) noexcept;

}  // namespace dsp
