#pragma once
// The small radix-2 complex FFT on split real/imaginary arrays. Its results are
// fixed to the bit (f32 arithmetic, the recursive decimation in time below), so
// callers that compare against stored values use it rather than a planned FFT.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace fft {

// In-place X[k] = sum x[n] e^(sign 2 pi i k n / len), unscaled, natural order.
// sign is +1 or -1. The caller guarantees equal power-of-two lengths; a length of
// 0 or 1 returns unchanged. Allocates scratch at every level: the definition the
// faster plan below is held to. [any thread]
void radix2_fft_recursive(std::span<float> re, std::span<float> im, float sign);

// The same transform without recursion or allocation: the bit-reversal order and
// every level's twiddles are computed once for one length, and each butterfly
// performs the recursion's operations on the same values, so the results are the
// recursive ones to the bit. Immutable after construction: share it freely.
class Radix2Plan {
 public:
  // `length` must be 0, 1 or a power of two; anything else stops the process
  // with a message (a caller bug). [any thread]
  explicit Radix2Plan(std::size_t length);

  std::size_t size() const noexcept { return n_; }

  // Forward (e^-) or, with `inverse`, e^+, unscaled, in place. Both spans must
  // hold size() values (a caller bug otherwise, checked). [any thread]
  void transform(std::span<float> re, std::span<float> im, bool inverse) const;

 private:
  std::size_t n_;
  std::vector<std::uint32_t> swaps_;  // bit-reversal pairs (i, j), i < j, flattened
  // Level of length L uses entries [L/2, L): cos and sin of j·(±2π)/L, j < L/2.
  std::vector<float> cos_forward_, sin_forward_, cos_inverse_, sin_inverse_;
};

// Guarded entry point: forward (e^-) or, with `inverse`, e^+; neither scaled, so a
// forward then inverse pass returns the input times the length. Unequal lengths or a
// length that is not a power of two (other than 0 or 1) is a caller bug and stops the
// process with a message. [any thread]
void radix2_fft(std::span<float> re, std::span<float> im, bool inverse);

}  // namespace fft

namespace fft {

// The in-place complex transform the offline vocoder calls: the guarded radix-2 entry.
inline void complex_fft_in_place(std::span<float> re, std::span<float> im, bool inverse) {
  radix2_fft(re, im, inverse);
}

}  // namespace fft
