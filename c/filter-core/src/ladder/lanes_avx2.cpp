// Built with -mavx2 (and no -mfma): the lockstep kernel four lanes a 256-bit vector. It runs
// only on the vector math's wide road (AVX2 and FMA present), so its math functions are
// libmvec's 256-bit forms called on the registers, the very functions tanh4, exp4 and
// expm1_4 call on that road, and its fused multiply-add is the processor's instruction.
#include <immintrin.h>

// With FMA enabled the compiler could fuse the kernel's products and sums on its own, which
// changes bits; the one fused form this kernel needs is written out below.
#ifdef __FMA__
#error "the lockstep ladder kernel must be built without -mfma"
#endif

#include "ladder/lanes_kernel.h"

// libmvec's vector-ABI names: four binary64 lanes in one ymm register.
extern "C" {
__m256d _ZGVdN4v_tanh(__m256d);
__m256d _ZGVdN4v_exp(__m256d);
__m256d _ZGVdN4v_expm1(__m256d);
}

namespace filter {
namespace {

V4 tanh_lanes(V4 v) noexcept {
  return reinterpret_cast<V4>(_ZGVdN4v_tanh(reinterpret_cast<__m256d>(v)));
}
V4 exp_lanes(V4 v) noexcept {
  return reinterpret_cast<V4>(_ZGVdN4v_exp(reinterpret_cast<__m256d>(v)));
}
V4 expm1_lanes(V4 v) noexcept {
  return reinterpret_cast<V4>(_ZGVdN4v_expm1(reinterpret_cast<__m256d>(v)));
}

// The one fused multiply-add form this object holds, written out so that the compiler never
// fuses anything itself (the file has no -mfma). Which NaN operand a fused multiply-add
// passes on depends on the form; this one (a the destination, c the second operand, b the
// third) passes on the one libm's fma passes on, measured over NaNs of either sign and
// payload beside infinities, zeros and numbers.
V4 fused_multiply_add(V4 a, V4 b, V4 c) noexcept {
  asm("vfmadd132pd %1, %2, %0" : "+x"(a) : "xm"(b), "x"(c));
  return a;
}

}  // namespace

namespace ladder_lanes_avx2 {

void step(LaneSteps& steps) noexcept {
  step_four(steps);
}

void step_pair(LaneSteps& first, LaneSteps& second) noexcept {
  step_both(first, second);
}

}  // namespace ladder_lanes_avx2
}  // namespace filter
