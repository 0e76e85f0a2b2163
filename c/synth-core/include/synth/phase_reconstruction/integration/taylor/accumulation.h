#pragma once
// Series arithmetic on enclosure coefficients for the phase-mixture integrator: the
// truncated product, composition of a polynomial with a series, projection of a 24-term
// series onto eight outputs and monomial moments. Exact zeros are skipped everywhere:
// a product with an exactly zero factor is not computed, and accumulating an exact zero
// changes nothing, so silent terms never widen a result.

#include <array>
#include <span>

#include "dsp/enclosure.h"

namespace synth {

using Series24 = std::array<dsp::Enclosure, 24>;
using Series25 = std::array<dsp::Enclosure, 25>;
using ProjectionMatrix = std::array<std::array<dsp::Enclosure, 24>, 8>;

// a x b, exactly zero without computing when a factor is. [any thread]
dsp::Enclosure zero_skipping_product(dsp::Enclosure a, dsp::Enclosure b) noexcept;
// acc + p under the zero rules. [any thread]
void zero_skipping_accumulate(dsp::Enclosure& acc, dsp::Enclosure p) noexcept;

// out[i] = out[i] + x coef[i] lane by lane under the zero rules, the bits of
// dsp::packed_enclosure_eval: the exact-zero lanes at either end of coef are left out,
// and a run shorter than one packed group is done lane by lane here. The spans have one
// length. [any thread]
void accumulate_scaled(bool use_avx2, dsp::Enclosure x, std::span<const dsp::Enclosure> coef,
                       std::span<dsp::Enclosure> out) noexcept;

// The product of a and b truncated to degree 23; output n gets its terms in ascending
// index of a. [audio thread]
Series24 multiply_series_scalar(std::span<const dsp::Enclosure> a,
                                std::span<const dsp::Enclosure> b) noexcept;
// The same, the inner loop on the packed kernel when use_packed (same bits). [audio thread]
Series24 multiply_series(bool use_packed, std::span<const dsp::Enclosure> a,
                         std::span<const dsp::Enclosure> b) noexcept;

// out[r] = sum over k of x[k] m[r][k], ascending k. [audio thread]
std::array<dsp::Enclosure, 8> project_series(bool use_packed, const Series24& x,
                                             const ProjectionMatrix& m) noexcept;

// sum of c[i] s^i truncated to degree 24 (only the first 25 coefficients). [audio thread]
Series25 compose_series(std::span<const dsp::Enclosure> c,
                        std::span<const dsp::Enclosure> s) noexcept;

// w x (v^(k+1) - u^(k+1)) / (k + 1) from the running powers U and V, k = 0..30: the
// weighted integral of t^k from u to v. Advances U and V to u^(k+2), v^(k+2). [audio thread]
dsp::Enclosure moment_term(dsp::Enclosure& U, dsp::Enclosure& V, dsp::Enclosure u, dsp::Enclosure v,
                           dsp::Enclosure w, unsigned k) noexcept;
// The same step named by its bounds: the integral of t^a between the lower and upper
// bound, from the running powers (upper_power, lower_power) and their factors.
inline dsp::Enclosure monomial_integral_step(dsp::Enclosure& upper_power,
                                             dsp::Enclosure& lower_power,
                                             dsp::Enclosure upper_factor,
                                             dsp::Enclosure lower_factor, dsp::Enclosure scale,
                                             unsigned a) noexcept {
  return moment_term(lower_power, upper_power, lower_factor, upper_factor, scale, a);
}
std::array<dsp::Enclosure, 31> monomial_moments(dsp::Enclosure u, dsp::Enclosure v,
                                                dsp::Enclosure w) noexcept;

}  // namespace synth
