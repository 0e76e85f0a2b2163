#pragma once
// Rounding a double-double held scaled by 2^512 back to one binary64. The scale keeps
// products of small operands out of the subnormal range while they are formed; the final
// rounding then lands correctly in that range too.

namespace synth {

// Tie rule of the final rounding: positive rounds a halfway value toward plus infinity,
// zero to even, negative toward minus infinity.
using TieMode = int;

// The binary64 nearest to (hi + lo) x 2^-512. Above 2^-510 in scaled magnitude it is the
// rounded sum times 2^-512, below it `round_scaled_to_subnormal`. [any thread]
double double_double_to_binary64(double hi, double lo, TieMode tie = 0) noexcept;

// The correctly rounded subnormal (or smallest normal) value of the scaled double-double:
// the exact sum times 2^562 rounded to an integer under `tie`, used as the magnitude bits
// of the result (saturated to 64 bits), with the sign of the rounded integer (the input's
// sign when it is 0). [any thread]
double round_scaled_to_subnormal(double hi, double lo, TieMode tie) noexcept;

// A double-double value scaled by 2^512.
struct ScaledDoubleDouble {
  double hi = 0.0;
  double lo = 0.0;
  double round_to_binary64(TieMode tie = 0) const noexcept {
    return double_double_to_binary64(hi, lo, tie);
  }
};

}  // namespace synth
