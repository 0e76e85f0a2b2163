// The AVX kernels (built with -mavx only: no fused multiply-add).
#include "sample_sinc/levels.h"

namespace dsp::sinc_avx {

#include "sample_sinc/kernel_body.h"

// Four taps are multiplied at a time, but the products are added singly in tap order, so the
// rounding is the same as with two or eight lanes.
SincSample read1_plain(const SincRowRef& read, const float* left, const float* right) noexcept {
  return plain_single<4>(read, left, right);
}

void read4_plain(SincSample* out, const SincRowRef* reads, const SincWindowPair* windows) noexcept {
  plain_quads<1>(out, reads, windows);
}

// One nonzero bandwidth fraction among the eight reads makes all of them load block k + 1.
void read8_plain(SincSample* out, const SincRowRef* reads, const SincWindowPair* windows) noexcept {
  plain_quads<2>(out, reads, windows);
}

SincSample read1_balanced(const SincRowRef& read, const float* left, const float* right) noexcept {
  return balanced_single<4>(read, left, right);
}

// Here each read decides alone whether block k + 1 is loaded.
void read4_balanced(SincSample* out, const SincRowRef* reads, const SincWindowPair* windows) noexcept {
  balanced_many<4>(out, reads, windows, 4);
}

void read8_balanced(SincSample* out, const SincRowRef* reads, const SincWindowPair* windows) noexcept {
  balanced_many<4>(out, reads, windows, 8);
}

}  // namespace dsp::sinc_avx
