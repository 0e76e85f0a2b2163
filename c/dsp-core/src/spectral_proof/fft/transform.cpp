/*
 * Transforms complex intervals in place with a radix-2 butterfly network, using interval
 * arithmetic so that rounding widens the bounds. Length and inputs are checked before anything is
 * written; then the values are put in bit-reversed order and combined in stages of doubling span.
 * A false return from a later stage leaves the values partly transformed.
 */
#include <bit>
#include <cstdint>
#include <utility>

#include "dsp/periodic/harmonic/certificate.h"
#include "dsp/spectral_proof/fft.h"

namespace dsp {

namespace {

bool finite(const Enclosure& e) noexcept {
  return e.lower - e.lower == 0.0 && e.upper - e.upper == 0.0;
}

bool finite(const ComplexEnclosure& z) noexcept {
  return finite(z.re) && finite(z.im);
}

std::uint32_t reverse_bits(std::uint32_t v) noexcept {
  v = ((v >> 1) & 0x55555555u) | ((v & 0x55555555u) << 1);
  v = ((v >> 2) & 0x33333333u) | ((v & 0x33333333u) << 2);
  v = ((v >> 4) & 0x0F0F0F0Fu) | ((v & 0x0F0F0F0Fu) << 4);
  v = ((v >> 8) & 0x00FF00FFu) | ((v & 0x00FF00FFu) << 8);
  return (v >> 16) | (v << 16);
}

}  // namespace

bool spectral_proof_fft(std::span<ComplexEnclosure> values) {
  const std::size_t n = values.size();
  if (n == 0 || n > 65536 || !std::has_single_bit(n)) return false;
  for (const ComplexEnclosure& z : values) {
    if (!finite(z)) return false;
  }
  // Leaving here also keeps the reordering shift valid: with n = 1, bits would be 0 and the shift
  // by 32 undefined.
  if (n == 1) return true;

  const auto twiddles = harmonic_twiddles(n, 0, n / 2);
  if (!twiddles) return false;
  const ComplexEnclosure* const w = twiddles->data();

  const int bits = std::countr_zero(n);
  for (std::size_t i = 0; i < n; ++i) {
    // For n = 8, index 1 reverses to 2^31 and shifts down by 29 to 4. Swapping only when i < r
    // exchanges each pair once.
    const std::size_t r = reverse_bits(static_cast<std::uint32_t>(i)) >> (32 - bits);
    if (i < r) std::swap(values[i], values[r]);
  }
  for (std::size_t span = 2; span <= n; span *= 2) {
    const std::size_t half = span / 2;
    const std::size_t stride = n / span;
    for (std::size_t group = 0; group < n; group += span) {
      for (std::size_t k = 0; k < half; ++k) {
        ComplexEnclosure& a = values[group + k];
        ComplexEnclosure& b = values[group + k + half];
        // Shorter spans stride through the one table: n = 8 with span 4 reads w[0] and w[2].
        const ComplexEnclosure& t = w[k * stride];
        const Enclosure t_re =
            Enclosure::sub(Enclosure::mul(t.re, b.re), Enclosure::mul(t.im, b.im));
        const Enclosure t_im =
            Enclosure::add(Enclosure::mul(t.re, b.im), Enclosure::mul(t.im, b.re));
        const ComplexEnclosure sum{Enclosure::add(a.re, t_re), Enclosure::add(a.im, t_im)};
        const ComplexEnclosure difference{Enclosure::sub(a.re, t_re), Enclosure::sub(a.im, t_im)};
        a = sum;
        b = difference;
        if (!finite(a) || !finite(b)) return false;
      }
    }
  }
  return true;
}

}  // namespace dsp
