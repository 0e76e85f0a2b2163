#pragma once
// Double-double arithmetic of the binary64 function engine's curve. Each value is an
// unevaluated sum hi + lo with |lo| at most half an ulp of hi.

#include <cmath>

namespace synth::dd {

struct Value {
  double hi = 0.0;
  double lo = 0.0;
};

inline Value quick_two_sum(double a, double b) noexcept {
  const double s = a + b;
  return {s, b - (s - a)};
}

inline Value two_sum(double a, double b) noexcept {
  const double s = a + b;
  const double bb = s - a;
  return {s, (a - (s - bb)) + (b - bb)};
}

inline Value two_prod(double a, double b) noexcept {
  const double p = a * b;
  return {p, std::fma(a, b, -p)};
}

inline Value add(Value a, Value b) noexcept {
  Value s = two_sum(a.hi, b.hi);
  const Value t = two_sum(a.lo, b.lo);
  s.lo += t.hi;
  s = quick_two_sum(s.hi, s.lo);
  s.lo += t.lo;
  return quick_two_sum(s.hi, s.lo);
}

inline Value neg(Value a) noexcept {
  return {-a.hi, -a.lo};
}
inline Value sub(Value a, Value b) noexcept {
  return add(a, neg(b));
}

inline Value mul(Value a, Value b) noexcept {
  Value p = two_prod(a.hi, b.hi);
  p.lo += a.hi * b.lo + a.lo * b.hi;
  return quick_two_sum(p.hi, p.lo);
}

inline Value mul(Value a, double b) noexcept {
  Value p = two_prod(a.hi, b);
  p.lo += a.lo * b;
  return quick_two_sum(p.hi, p.lo);
}

inline Value div(Value a, Value b) noexcept {
  const double q1 = a.hi / b.hi;
  Value r = sub(a, mul(b, q1));
  const double q2 = r.hi / b.hi;
  r = sub(r, mul(b, q2));
  const double q3 = r.hi / b.hi;
  return add(quick_two_sum(q1, q2), Value{q3, 0.0});
}

// Sign of the exact value: -1, 0 or 1.
inline int sign(Value a) noexcept {
  const Value s = two_sum(a.hi, a.lo);
  if (s.hi > 0.0 || (s.hi == 0.0 && s.lo > 0.0)) return 1;
  if (s.hi < 0.0 || (s.hi == 0.0 && s.lo < 0.0)) return -1;
  return 0;
}

// exp(x) - 1 for |x| <= 8: a Taylor series on x / 2^j below 2^-9, then
// expm1(2y) = expm1(y) (expm1(y) + 2) j times.
inline Value expm1(Value x) noexcept {
  int halvings = 0;
  while (std::fabs(x.hi) >= 0x1p-9 && halvings < 64) {
    x = {x.hi * 0.5, x.lo * 0.5};
    ++halvings;
  }
  Value sum{1.0, 0.0};
  for (int n = 13; n >= 2; --n) {
    sum = add(Value{1.0, 0.0}, div(mul(x, sum), Value{static_cast<double>(n), 0.0}));
  }
  Value e = mul(x, sum);
  for (int i = 0; i < halvings; ++i) e = mul(e, add(e, Value{2.0, 0.0}));
  return e;
}

}  // namespace synth::dd
