#pragma once
// Four binary64 lanes of the platform math library's tanh, exp, expm1 and sin a call.
// With AVX2 and FMA the vector forms of glibc's libmvec run (documented to within 4 ulp of
// the scalar functions); otherwise the scalar functions run lane by lane, so a processor
// without them keeps the scalar bits. The road is chosen once, by the processor's features:
// every call of a process takes the same one, and equal inputs give equal outputs.

namespace filter {

// True when the vector forms run. [any thread]
bool vector_math_wide() noexcept;

// For tests of both roads in one process: the vector road from now on when `wide` and the
// processor has it, else the scalar road; true when the road asked for runs. Never while
// another thread calls the functions. [test thread]
bool choose_vector_math_road(bool wide) noexcept;

// out[i] = f(in[i]) for i = 0 .. 3; `in` and `out` may be the same array. [any thread]
void tanh4(const double in[4], double out[4]) noexcept;
void exp4(const double in[4], double out[4]) noexcept;
void expm1_4(const double in[4], double out[4]) noexcept;
void sin4(const double in[4], double out[4]) noexcept;

}  // namespace filter
