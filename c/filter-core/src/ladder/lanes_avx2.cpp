// Built with -mavx2 (and no -mfma): the lockstep kernel four lanes a 256-bit vector. It runs
// only on the vector math's wide road (AVX2 and FMA present), so its math functions are
// libmvec's 256-bit forms called on the registers, the very functions tanh4, exp4 and
// expm1_4 call on that road, its fused multiply-add is the processor's instruction, and the
// scalar exp it needs for the input stage is libm's algorithm on that processor, four lanes
// at once.
#include <immintrin.h>

// With FMA enabled the compiler could fuse the kernel's products and sums on its own, which
// changes bits; the one fused form this kernel needs is written out below.
#ifdef __FMA__
#error "the lockstep ladder kernel must be built without -mfma"
#endif

#include <bit>

#include "ladder/exp_table.h"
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

// exp as libm computes it on processors with FMA, where x = k ln2/128 + r, |r| <= ln2/256:
// exp(x) = 2^(k/128) exp(r) ~= scale + scale (tail + r + r^2 (C2 + r C3) + r^4 (C4 + r C5)),
// the same operations, each fused multiply-add where libm's has one, in the same order. Its
// constants as libm holds them (bits); the table is exp_table.h's.
namespace libm_exp {
constexpr double kInverseStep = std::bit_cast<double>(0x40671547652b82feULL);  // 128 / ln2
constexpr double kStepHigh = std::bit_cast<double>(0xbf762e42fefa0000ULL);     // -ln2 / 128
constexpr double kStepLow = std::bit_cast<double>(0xbd0cf79abc9e3b3aULL);      // its low part
constexpr double kC2 = std::bit_cast<double>(0x3fdffffffffffdbdULL);
constexpr double kC3 = std::bit_cast<double>(0x3fc555555555543cULL);
constexpr double kC4 = std::bit_cast<double>(0x3fa55555cf172b91ULL);
constexpr double kC5 = std::bit_cast<double>(0x3f81111167a4d017ULL);
constexpr double kShift = 0x1.8p52;  // adding it rounds x 128 / ln2 to an integer, k
// The main range is 2^-54 <= |x| < 512 (biased exponents 0x3c9 .. 0x407); below it exp is
// 1 + x, above it (and for NaN) the scalar function takes the lane.
constexpr long long kSmallestExponent = 0x3c9;
constexpr long long kLargestExponent = 0x407;
}  // namespace libm_exp

[[gnu::always_inline]] inline V4 scalar_exp_lanes(V4 x, M4 active) noexcept {
  using namespace libm_exp;
  using U4 = unsigned long long __attribute__((vector_size(32)));
  const U4 bits = reinterpret_cast<U4>(x);
  const M4 exponent = reinterpret_cast<M4>((bits >> 52) & 0x7ffULL);
  const M4 small = exponent < kSmallestExponent;
  const M4 in_range = ~small & (exponent <= kLargestExponent);
  const V4 shifted = fused_multiply_add(x, splat(kInverseStep), splat(kShift));
  const U4 k = reinterpret_cast<U4>(shifted);
  const V4 kd = shifted - kShift;
  V4 r = fused_multiply_add(kd, splat(kStepHigh), x);
  r = fused_multiply_add(kd, splat(kStepLow), r);
  const U4 index = k % kExpTableEntries;
  const V4 tail = {kExpTail[index[0]], kExpTail[index[1]], kExpTail[index[2]], kExpTail[index[3]]};
  const V4 table_scale = {kExpScale[index[0]], kExpScale[index[1]], kExpScale[index[2]],
                          kExpScale[index[3]]};
  // 2^(k/128) with the whole powers of two of k added into the exponent (wrapping, as libm's).
  const V4 scale =
      reinterpret_cast<V4>(reinterpret_cast<U4>(table_scale) + (k << 45) - (index << 45));
  const V4 r2 = r * r;
  const V4 low = fused_multiply_add(r, splat(kC3), splat(kC2));
  const V4 first = r + tail;
  const V4 high = fused_multiply_add(r, splat(kC5), splat(kC4));
  const V4 sum = fused_multiply_add(low, r2, first);
  const V4 polynomial = fused_multiply_add(r2 * r2, high, sum);
  V4 e = pick(small, 1.0 + x, fused_multiply_add(scale, polynomial, scale));
  const M4 elsewhere = active & ~small & ~in_range;
  if (any(elsewhere)) {
    for (int j = 0; j < 4; ++j) {
      if (elsewhere[j]) e[j] = std::exp(x[j]);
    }
  }
  return e;
}

}  // namespace

namespace ladder_lanes_avx2 {

void step(LaneSteps& steps) noexcept {
  step_four(steps);
}

void step_pair(LaneSteps& first, LaneSteps& second) noexcept {
  step_both(first, second);
}

void scalar_exp(const double x[4], double out[4]) noexcept {
  store(out, scalar_exp_lanes(load(x), M4{-1, -1, -1, -1}));
}

}  // namespace ladder_lanes_avx2
}  // namespace filter
