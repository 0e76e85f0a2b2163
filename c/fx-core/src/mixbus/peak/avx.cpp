// The predictor's loops with AVX (built with -mavx alone: no fused multiply-add,
// which would change the bits): eight phases in one 256-bit register.
#include "mixbus/peak/kernels.h"

namespace fx::mixbus::peak {
namespace {

using Octet = float __attribute__((vector_size(8 * sizeof(float))));

struct Lanes {
  Octet all{};

  static Lanes load(const float* p) noexcept {
    Lanes v;
    __builtin_memcpy(&v.all, p, sizeof v.all);
    return v;
  }
  void store(float* p) const noexcept { __builtin_memcpy(p, &all, sizeof all); }
  Lanes& operator+=(const Lanes& o) noexcept {
    all += o.all;
    return *this;
  }
  friend Lanes operator*(const Lanes& a, float x) noexcept { return {a.all * x}; }
  friend Lanes operator*(const Lanes& a, const Lanes& b) noexcept { return {a.all * b.all}; }
};

#include "mixbus/peak/kernel_body.h"

}  // namespace

Kernels avx_kernels() noexcept {
  return {variation_terms, boundary_shares, "avx"};
}

}  // namespace fx::mixbus::peak
