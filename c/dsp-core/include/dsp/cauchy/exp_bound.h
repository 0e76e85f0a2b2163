#pragma once
// A guaranteed upper bound of e^a for the Cauchy-type remainder bounds.

namespace dsp {

struct ExpUpperBound {
  bool ok = false;
  double value = 0.0;  // meaningless unless ok
  friend bool operator==(const ExpUpperBound&, const ExpUpperBound&) = default;
};

// value >= e^a, value >= 1 and finite when ok. Scaling and squaring around a 12-term
// Taylor sum with an explicit tail, every operation stepped up one unit (no rounding-mode
// change). Not ok for a < 0, a > 1024, a non-finite a, or when squaring overflows.
// [any thread]
ExpUpperBound exp_upper_bound(double a) noexcept;

}  // namespace dsp
