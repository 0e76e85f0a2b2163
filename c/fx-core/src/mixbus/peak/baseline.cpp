// The predictor's loops on baseline x86-64: eight phases as two SSE quads.
#include "mixbus/peak/kernels.h"

namespace fx::mixbus::peak {
namespace {

using Quad = float __attribute__((vector_size(4 * sizeof(float))));

struct Lanes {
  // Low holds lanes 0 to 3 and high lanes 4 to 7; both start at zero, so a fresh set can serve as
  // a running sum.
  Quad low{}, high{};

  static Lanes load(const float* p) noexcept {
    Lanes v;
    // A byte copy asks no alignment of p, which variation_terms relies on when it loads from
    // variation + j + 1.
    __builtin_memcpy(&v.low, p, sizeof v.low);
    __builtin_memcpy(&v.high, p + 4, sizeof v.high);
    return v;
  }
  void store(float* p) const noexcept {
    __builtin_memcpy(p, &low, sizeof low);
    __builtin_memcpy(p + 4, &high, sizeof high);
  }
  Lanes& operator+=(const Lanes& o) noexcept {
    low += o.low;
    high += o.high;
    return *this;
  }
  friend Lanes operator*(const Lanes& a, float x) noexcept { return {a.low * x, a.high * x}; }
  friend Lanes operator*(const Lanes& a, const Lanes& b) noexcept {
    return {a.low * b.low, a.high * b.high};
  }
};

#include "mixbus/peak/kernel_body.h"

}  // namespace

Kernels baseline_kernels() noexcept {
  return {variation_terms, boundary_shares, "baseline"};
}

const Kernels& chosen_kernels() noexcept {
  // avx_kernels is called only once the check passes, and the static's one-time initialisation
  // gives concurrent first callers the same result.
  static const Kernels chosen = __builtin_cpu_supports("avx") ? avx_kernels() : baseline_kernels();
  return chosen;
}

}  // namespace fx::mixbus::peak
