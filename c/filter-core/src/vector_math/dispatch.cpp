#include <cmath>

#include "filter/vector_math.h"
#include "vector_math/levels.h"

namespace filter {

namespace {

using Lanes = void (*)(const double*, double*) noexcept;

struct Road {
  bool wide;
  Lanes tanh;
  Lanes exp;
  Lanes expm1;
  Lanes sin;
};

template <double (*F)(double)>
void scalar_lanes(const double in[4], double out[4]) noexcept {
  for (int i = 0; i < 4; ++i) out[i] = F(in[i]);
}

double scalar_tanh(double x) {
  return std::tanh(x);
}
double scalar_exp(double x) {
  return std::exp(x);
}
double scalar_expm1(double x) {
  return std::expm1(x);
}
double scalar_sin(double x) {
  return std::sin(x);
}

// libmvec's 256-bit forms pick their AVX2 code only with FMA too (else a wrapper of the
// 128-bit forms, with other last bits): require both, so one road gives one set of bits.
Road choose(bool wide) noexcept {
  if (wide && __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma")) {
    return {true, vector_math_avx2::tanh4, vector_math_avx2::exp4, vector_math_avx2::expm1_4,
            vector_math_avx2::sin4};
  }
  return {false, scalar_lanes<scalar_tanh>, scalar_lanes<scalar_exp>, scalar_lanes<scalar_expm1>,
          scalar_lanes<scalar_sin>};
}

Road& road() noexcept {
  static Road chosen = choose(true);
  return chosen;
}

}  // namespace

bool vector_math_wide() noexcept {
  return road().wide;
}

bool choose_vector_math_road(bool wide) noexcept {
  road() = choose(wide);
  return road().wide == wide;
}

void tanh4(const double in[4], double out[4]) noexcept {
  road().tanh(in, out);
}

void exp4(const double in[4], double out[4]) noexcept {
  road().exp(in, out);
}

void expm1_4(const double in[4], double out[4]) noexcept {
  road().expm1(in, out);
}

void sin4(const double in[4], double out[4]) noexcept {
  road().sin(in, out);
}

}  // namespace filter
