#pragma once
// The roads of the four-lane functions (filter/vector_math.h).

namespace filter::vector_math_avx2 {

void tanh4(const double in[4], double out[4]) noexcept;
void exp4(const double in[4], double out[4]) noexcept;
void expm1_4(const double in[4], double out[4]) noexcept;
void sin4(const double in[4], double out[4]) noexcept;

}  // namespace filter::vector_math_avx2
