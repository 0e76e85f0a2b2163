// The AVX2 road of the four-lane functions: libmvec's 256-bit forms. This file alone is
// compiled with -mavx2 (never -mfma: the fused steps live inside the library); it is called
// only after the processor's features were checked.

#include <immintrin.h>

#include "vector_math/levels.h"

// libmvec's vector-ABI names: four binary64 lanes in one ymm register.
extern "C" {
__m256d _ZGVdN4v_tanh(__m256d);
__m256d _ZGVdN4v_exp(__m256d);
__m256d _ZGVdN4v_expm1(__m256d);
__m256d _ZGVdN4v_sin(__m256d);
}

namespace filter::vector_math_avx2 {

void tanh4(const double in[4], double out[4]) noexcept {
  _mm256_storeu_pd(out, _ZGVdN4v_tanh(_mm256_loadu_pd(in)));
}

void exp4(const double in[4], double out[4]) noexcept {
  _mm256_storeu_pd(out, _ZGVdN4v_exp(_mm256_loadu_pd(in)));
}

void expm1_4(const double in[4], double out[4]) noexcept {
  _mm256_storeu_pd(out, _ZGVdN4v_expm1(_mm256_loadu_pd(in)));
}

void sin4(const double in[4], double out[4]) noexcept {
  _mm256_storeu_pd(out, _ZGVdN4v_sin(_mm256_loadu_pd(in)));
}

}  // namespace filter::vector_math_avx2
