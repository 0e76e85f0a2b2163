// Built with -mavx2 (and no FMA): the lockstep kernel four lanes a 256-bit vector. It runs
// only on the vector math's wide road (AVX2 and FMA present), so its math functions are
// libmvec's 256-bit forms called on the registers, the very functions tanh4, exp4 and
// expm1_4 call on that road.
#include <immintrin.h>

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

}  // namespace

namespace ladder_lanes_avx2 {

void newton(LaneSolves& solves) noexcept {
  solve_lanes(solves);
}

}  // namespace ladder_lanes_avx2
}  // namespace filter
