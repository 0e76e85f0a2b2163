#pragma once
// The small recursive radix-2 complex FFT on split real/imaginary arrays. Its
// results are fixed to the bit (f32 arithmetic, twiddles computed per call), so
// callers that compare against stored values use it rather than a planned FFT.

#include <span>

namespace fft {

// In-place X[k] = sum x[n] e^(sign 2 pi i k n / len), unscaled, natural order.
// sign is +1 or -1. The caller guarantees equal power-of-two lengths; a length of
// 0 or 1 returns unchanged. Allocates scratch at every level. [any thread]
void radix2_fft_recursive(std::span<float> re, std::span<float> im, float sign);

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
