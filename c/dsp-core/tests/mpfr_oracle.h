#pragma once
// Correctly rounded reference values from MPFR for the enclosure tests: the largest
// binary64 at or below, and the smallest at or above, the exact result.

#include <mpfr.h>

#include <utility>

namespace dsp_test {

enum class Op { Add, Sub, Mul, Div };

// Directed rounding at binary64's precision: MPFR's exponent range is wider, so the
// result is rounded once more below, in the same direction, onto binary64's grid.
inline constexpr mpfr_prec_t kOracleBits = 53;

// (floor, ceiling) in binary64 of `a op b`; both NaN when the exact result is undefined.
inline std::pair<double, double> exact_bounds(Op op, double a, double b) {
  mpfr_t x, y, down, up;
  mpfr_inits2(kOracleBits, x, y, down, up, static_cast<mpfr_ptr>(nullptr));
  mpfr_set_d(x, a, MPFR_RNDN);
  mpfr_set_d(y, b, MPFR_RNDN);
  for (auto [r, rnd] : {std::pair{down, MPFR_RNDD}, std::pair{up, MPFR_RNDU}}) {
    switch (op) {
      case Op::Add:
        mpfr_add(r, x, y, rnd);
        break;
      case Op::Sub:
        mpfr_sub(r, x, y, rnd);
        break;
      case Op::Mul:
        mpfr_mul(r, x, y, rnd);
        break;
      case Op::Div:
        mpfr_div(r, x, y, rnd);
        break;
    }
  }
  // Rounding a directed result again in the same direction onto the coarser binary64
  // grid (subnormals included) gives the binary64 floor and ceiling of the exact value.
  const std::pair<double, double> result{mpfr_get_d(down, MPFR_RNDD), mpfr_get_d(up, MPFR_RNDU)};
  mpfr_clears(x, y, down, up, static_cast<mpfr_ptr>(nullptr));
  return result;
}

}  // namespace dsp_test
