// The AVX-512F kernels (built with -mavx512f; contraction stays off, so no fused
// multiply-add). Selected only where the processor and the system support them.
#include "sample_sinc/levels.h"

namespace dsp::sinc_avx512f {

#include "sample_sinc/kernel_body.h"

// The running sums stay in tap order, so the eight-lane width does not change the result.
SincSample read1_plain(const SincRowRef& read, const float* left, const float* right) noexcept {
  return plain_single<8>(read, left, right);
}

void read8_plain(SincSample* out, const SincRowRef* reads, const SincWindowPair* windows) noexcept {
  plain_lanes<8>(out, reads, windows, true);
}

// Width 8 sets the order of the additions, so the last bits can differ from those of width 2 or 4.
// Single and batched balanced reads of this level share the width and therefore agree.
SincSample read1_balanced(const SincRowRef& read, const float* left, const float* right) noexcept {
  return balanced_single<8>(read, left, right);
}

void read4_balanced(SincSample* out, const SincRowRef* reads, const SincWindowPair* windows) noexcept {
  balanced_many<8>(out, reads, windows, 4);
}

void read8_balanced(SincSample* out, const SincRowRef* reads, const SincWindowPair* windows) noexcept {
  balanced_many<8>(out, reads, windows, 8);
}

// A NaN position or ratio fails the range test too.
bool address8(const float* table, const double* positions, const double* ratios,
              SincRowRef* reads, std::int64_t* window_starts) noexcept {
  bool in_range = true;
  // All eight are tested before anything is written, so on false the outputs are untouched and the
  // caller must address every read itself.
  for (int i = 0; i < 8; ++i) in_range = in_range && address_in_range(positions[i], ratios[i]);
  if (!in_range) return false;
  for (int i = 0; i < 8; ++i) address_one(table, positions[i], ratios[i], reads[i], window_starts[i]);
  return true;
}

}  // namespace dsp::sinc_avx512f
