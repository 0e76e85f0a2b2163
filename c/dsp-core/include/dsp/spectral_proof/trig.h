#pragma once
// Certified sine and cosine. Angles in turns (1 turn = 2 pi radians) are reduced to the
// nearest quarter turn exactly, exact quarter turns answer exact values, and the small
// remaining angle is enclosed by an alternating Taylor series with its first omitted
// term as the tail bound, then rotated by the quadrant.

#include <cstdint>
#include <optional>

#include "dsp/enclosure.h"

namespace dsp {

// Enclosures of a sine and a cosine, both within [-1, 1].
struct SinCos {
  Enclosure sine;
  Enclosure cosine;
  friend bool operator==(const SinCos&, const SinCos&) = default;
};

// Encloses sin x and cos x for every x in an angle of radians of magnitude at most 1
// (callers pass at most pi/4 plus rounding). Aborts when a term is not a finite ordered
// enclosure, which a finite angle within the contract never gives. [any thread]
SinCos sin_cos_kernel(Enclosure x) noexcept;

// The pair for x turned into the pair for x + quadrant x pi/2 (only the two low bits
// of quadrant count), negating exactly. An operand that must be negated but is not
// finite and ordered aborts. [any thread]
SinCos rotate_quadrant(Enclosure sine, Enclosure cosine, std::uint32_t quadrant) noexcept;

// [3.141592653589793, 3.1415926535897936], made once per process. [any thread]
std::optional<Enclosure> pi_enclosure() noexcept;

// Sine and cosine of an angle in turns; the enclosures mean nothing when not present.
struct TurnSinCos {
  bool present = false;
  Enclosure sine;
  Enclosure cosine;
  friend bool operator==(const TurnSinCos&, const TurnSinCos&) = default;
};

// sin and cos of 2 pi a / b (a / b turns, harmonic a of a b-point grid); absent when b
// is 0. [any thread]
TurnSinCos turn_sincos_rational(std::int64_t a, std::uint64_t b) noexcept;

// Enclosures holding sin 2 pi x and cos 2 pi x for every x in [a, b] turns; absent when
// a bound is not finite or b < a. [any thread]
TurnSinCos turn_sincos_interval(double a, double b) noexcept;

}  // namespace dsp
