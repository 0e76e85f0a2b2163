#pragma once
// The zeroth-order modified Bessel function of the Kaiser windows. Several filter
// designs pin their bits to this exact series, so there is one copy of it.

namespace base {

// I0(x) by its power series in double precision, summed from the half-argument
// h = x / 2: term_k = (h / k)^2 · term_(k-1), added in order, stopping after the
// first term below 1e-12 of the sum (the sum already holding it) or after k = 23.
// [any thread]
double bessel_i0_series(double x) noexcept;

}  // namespace base
