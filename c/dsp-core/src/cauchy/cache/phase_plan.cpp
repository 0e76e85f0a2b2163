/*
 * Caches, by radius, the parts of a tail bound that repeat across a radius search. The majorant
 * claims a ring slot, and the exponential bound is then stored in that same slot, so it is kept
 * only when the majorant for that radius came first. Coefficients are not part of any key, so one
 * plan must always be given the same m.
 */
#include <algorithm>
#include <bit>
#include <cstdint>

#include "dsp/cauchy/cache.h"

namespace dsp {

// Accepts exact powers of two from 2^0 to 2^30 and gives -1 otherwise: 8.0 gives 3, while 6.0 has
// mantissa bits set and gives -1.
int cacheable_radius_exponent(double r) noexcept {
  const auto bits = std::bit_cast<std::uint64_t>(r);
  if ((bits >> 63) != 0 || (bits & ((std::uint64_t{1} << 52) - 1)) != 0) return -1;
  const auto exponent = static_cast<int>(bits >> 52) - 1023;
  return exponent >= 0 && exponent <= 30 ? exponent : -1;
}

PhasePlanSlot* CauchyPhasePlan::find(double r) noexcept {
  const auto key = std::bit_cast<std::uint64_t>(r);
  for (PhasePlanSlot& slot : slots_) {
    if (slot.state != PhasePlanSlot::kEmpty && std::bit_cast<std::uint64_t>(slot.radius) == key) {
      return &slot;
    }
  }
  return nullptr;
}

Enclosure CauchyPhasePlan::majorant(double r, const std::array<double, kCoefficients>& m,
                                    Enclosure point_r) noexcept {
  const bool cacheable = cacheable_radius_exponent(r) >= 0;
  if (cacheable) {
    if (const PhasePlanSlot* hit = find(r)) return {hit->majorant_lower, hit->majorant_upper};
  }
  Enclosure acc{0.0, 0.0};
  for (std::size_t k = kCoefficients - 1; k >= 1; --k) {
    acc = Enclosure::sparse_add(Enclosure::sparse_scale(acc, r), Enclosure::point(m[k]));
  }
  const Enclosure result = Enclosure::sparse_mul(acc, point_r);
  if (cacheable) {
    PhasePlanSlot& slot = slots_[next_slot_];
    // Resetting the state keeps the evicted radius's exponential bound from being returned for the
    // new one.
    slot.state = PhasePlanSlot::kMajorant;
    slot.radius = r;
    slot.majorant_lower = result.lower;
    slot.majorant_upper = result.upper;
    next_slot_ = next_slot_ == kSlots - 1 ? 0 : next_slot_ + 1;
  }
  return result;
}

ExpUpperBound CauchyPhasePlan::exp_bound(double r, const void* factor, Enclosure majorant,
                                         Enclosure f) noexcept {
  PhasePlanSlot* hit = find(r);
  // State 1 is an accepted bound and 0 a rejected one, so failures are reused too.
  if (hit != nullptr && hit->state <= 1 && hit->factor == factor) {
    return {hit->state == 1, hit->exp_bound};
  }
  double x = 0.0;
  if (!majorant.is_exact_zero() && !f.is_exact_zero()) {
    const double p[] = {majorant.lower * f.lower, majorant.lower * f.upper,
                        majorant.upper * f.lower, majorant.upper * f.upper};
    const bool nan = std::any_of(std::begin(p), std::end(p), [](double v) { return v != v; });
    // A NaN product, such as zero times infinity, becomes infinity, which exp_upper_bound rejects.
    x = nan ? Enclosure::kInfinity : next_up(*std::max_element(std::begin(p), std::end(p)));
  }
  const ExpUpperBound result = exp_upper_bound(x);
  if (hit != nullptr) {
    hit->state = result.ok ? 1 : 0;
    hit->exp_bound = result.value;
    hit->factor = factor;
  }
  return result;
}

double CauchyPhasePlan::derivative_sum(double r, const std::array<double, kCoefficients>& m,
                                       double t) noexcept {
  const int k = cacheable_radius_exponent(r);
  if (k >= 0 && (derivative_filled_ >> k) & 1u)
    return derivative_sums_[static_cast<std::size_t>(k)];
  // Horner in plain rounding gives the sum of k m_k t^k, an estimate rather than an enclosure.
  double s = 19.0 * m[19] + 0.0 * t;
  for (std::size_t j = 18; j >= 2; --j) {
    const double term = j == 2 ? m[2] + m[2] : static_cast<double>(j) * m[j];
    s = term + s * t;
  }
  s = m[1] + s * t;
  const double result = 0.0 * m[0] + s * t;
  if (k >= 0) {
    derivative_sums_[static_cast<std::size_t>(k)] = result;
    derivative_filled_ |= 1u << k;
  }
  return result;
}

}  // namespace dsp
