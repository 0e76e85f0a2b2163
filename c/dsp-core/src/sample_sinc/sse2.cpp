// The baseline (SSE2) kernels.
#include "sample_sinc/levels.h"

namespace dsp::sinc_sse2 {

#include "sample_sinc/kernel_body.h"

SincSample read1_plain(const SincRowRef& read, const float* left, const float* right) noexcept {
  return plain_single<2>(read, left, right);
}

// The reads run one after another and load both bandwidth blocks even when the fraction is 0,
// which gives the same values as skipping the second block.
void read4_plain(SincSample* out, const SincRowRef* reads, const SincWindowPair* windows) noexcept {
  for (int i = 0; i < 4; ++i) out[i] = plain_single<2>(reads[i], windows[i].left, windows[i].right);
}

void read8_plain(SincSample* out, const SincRowRef* reads, const SincWindowPair* windows) noexcept {
  for (int i = 0; i < 8; ++i) out[i] = plain_single<2>(reads[i], windows[i].left, windows[i].right);
}

// Partial sums are split into even and odd taps, so the rounding belongs to width 2.
SincSample read1_balanced(const SincRowRef& read, const float* left, const float* right) noexcept {
  return balanced_single<2>(read, left, right);
}

void read4_balanced(SincSample* out, const SincRowRef* reads, const SincWindowPair* windows) noexcept {
  balanced_many<2>(out, reads, windows, 4);
}

void read8_balanced(SincSample* out, const SincRowRef* reads, const SincWindowPair* windows) noexcept {
  balanced_many<2>(out, reads, windows, 8);
}

}  // namespace dsp::sinc_sse2

namespace dsp {

// False leaves read and window_start unchanged.
bool sinc_address(const float* table, double position, double ratio, SincRowRef& read,
                  std::int64_t& window_start) noexcept {
  using namespace sinc_sse2;
  if (!address_in_range(position, ratio)) return false;
  // Position 10.25 and ratio 1.5 give h = 16, so k = 16 and b = 0; q = 128, so g = 128 and a = 0;
  // the window starts at 10 - 31 = -21.
  address_one(table, position, ratio, read, window_start);
  return true;
}

}  // namespace dsp
