/*
 * Runs an in-place complex FFT of power-of-two size on separate real and imaginary arrays. The
 * constructor builds the sine and cosine tables and the list of bit-reversal swaps; afterwards
 * they are only read. Forward and inverse share one transform, which applies the swaps first and
 * then butterfly stages of doubling half-span. The order in which the constructor lays out the
 * table blocks must match the offsets that the stages compute.
 */
#include <fmt/format.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>
#include <string>

#include "base/float_lanes.h"
#include "base/invariant.h"
#include "fft/prepared_fft.h"

namespace fft {

namespace {

// Swaps neighbouring bits, then pairs, nibbles, bytes and halves, so 1 becomes 0x80000000.
std::uint32_t reverse_bits(std::uint32_t v) noexcept {
  v = ((v >> 1) & 0x55555555u) | ((v & 0x55555555u) << 1);
  v = ((v >> 2) & 0x33333333u) | ((v & 0x33333333u) << 2);
  v = ((v >> 4) & 0x0F0F0F0Fu) | ((v & 0x0F0F0F0Fu) << 4);
  v = ((v >> 8) & 0x00FF00FFu) | ((v & 0x00FF00FFu) << 8);
  return (v >> 16) | (v << 16);
}

// One butterfly over k: forward t = conj(w) x odd, inverse t = w x odd.
template <bool Inverse, class T>
inline void butterfly(T c, T s, T& er, T& ei, T& or_, T& oi) noexcept {
  T t_re, t_im;
  if constexpr (Inverse) {
    t_re = c * or_ - s * oi;
    t_im = s * or_ + c * oi;
  } else {
    t_re = c * or_ + s * oi;
    t_im = c * oi - s * or_;
  }
  // The odd outputs are written first because they need er and ei before the sums overwrite them.
  or_ = er - t_re;
  oi = ei - t_im;
  er = er + t_re;
  ei = ei + t_im;
}

// The vector lanes of one precision.
template <class T>
struct Precision;

template <>
struct Precision<float> {
  using Lanes = base::FloatLanes;
  static constexpr std::size_t kLanes = base::kFloatLanes;
};

template <>
struct Precision<double> {
  using Lanes = base::DoubleLanes;
  static constexpr std::size_t kLanes = base::kDoubleLanes;
};

}  // namespace

template <class T>
BasicPreparedFft<T>::BasicPreparedFft(std::size_t size) : size_(size) {
  if (size < 2 || !std::has_single_bit(size))
    base::fail_invariant("FFT size must be a power of two >= 2");
  const int bits = std::countr_zero(size);
  if (bits > 32) base::fail_invariant("FFT size must fit the bit-reversal table");

  // The blocks hold N/2 + N/4 + ... + 1 = N - 1 entries.
  cos_.reserve(size - 1);
  sin_.reserve(size - 1);
  const std::size_t half = size / 2;
  const T n = static_cast<T>(size);
  for (std::size_t k = 0; k < half; ++k) {
    const T theta = (static_cast<T>(k) * (T{2} * std::numbers::pi_v<T>)) / n;
    cos_.push_back(std::cos(theta));
    sin_.push_back(std::sin(theta));
  }
  // Stage blocks of half-span N/4, N/8, ..., 1 are every 2^s-th entry of the first.
  for (int s = 1; s < bits; ++s) {
    // For N = 8 the first block holds k = 0..3, stride 2 adds entries 0 and 2, and stride 4 adds
    // entry 0.
    const std::size_t stride = std::size_t{1} << s;
    for (std::size_t k = 0; k < half; k += stride) {
      cos_.push_back(cos_[k]);
      sin_.push_back(sin_[k]);
    }
  }

  // root counts the indices that equal their own reversal; the others form pairs. For size 8 root
  // is 4, leaving (8 - 4) / 2 = 2 swaps: (1, 4) and (3, 6).
  const std::size_t root = std::size_t{1} << ((bits + 1) / 2);
  swaps_.reserve((size - root) / 2);
  for (std::size_t i = 0; i < size; ++i) {
    // bits lies in 1..32, so the shift stays below the word width. For size 8, index 1 reverses to
    // 0x80000000 and shifts right by 29 to 4.
    const std::uint32_t j = reverse_bits(static_cast<std::uint32_t>(i)) >> (32 - bits);
    // Storing a pair only from its smaller index matters: a second swap would undo the first.
    if (i < j) swaps_.emplace_back(static_cast<std::uint32_t>(i), j);
  }
}

template <class T>
void BasicPreparedFft<T>::forward(std::span<T> re, std::span<T> im) const noexcept {
  transform<false>(re, im);
}

template <class T>
void BasicPreparedFft<T>::inverse(std::span<T> re, std::span<T> im) const noexcept {
  transform<true>(re, im);
  // Scaling by 1/N here makes forward followed by inverse return the input within rounding.
  const T r = T{1} / static_cast<T>(size_);
  for (T& v : re) v *= r;
  for (T& v : im) v *= r;
}

template <class T>
void BasicPreparedFft<T>::check_length(const char* part, std::size_t length) const noexcept {
  if (length == size_) return;
  base::fail_invariant(fmt::format("FFT {} parts must hold the plan size: {} given, {} planned",
                                   part, length, size_));
}

template <class T>
template <bool Inverse>
void BasicPreparedFft<T>::transform(std::span<T> re, std::span<T> im) const noexcept {
  using Lanes = typename Precision<T>::Lanes;
  constexpr std::size_t kLanes = Precision<T>::kLanes;
  const std::size_t n_total = size_;
  // Both lengths are checked before any element moves, since the loops below index raw pointers.
  check_length("real", re.size());
  check_length("imaginary", im.size());
  T* r = re.data();
  T* i = im.data();
  for (const auto& [a, b] : swaps_) {
    std::swap(r[a], r[b]);
    std::swap(i[a], i[b]);
  }
  for (std::size_t n = 1; n < n_total; n *= 2) {
    // The block for half-span n starts at N - 2n: for N = 8, offsets 6, 4 and 0 serve n = 1, 2 and
    // 4.
    const T* c = cos_.data() + (n_total - 2 * n);
    const T* s = sin_.data() + (n_total - 2 * n);
    for (std::size_t g = 0; g < n_total; g += 2 * n) {
      T* er = r + g;
      T* ei = i + g;
      T* odd_r = r + g + n;
      T* odd_i = i + g + n;
      std::size_t k = 0;
      // n is a power of two, so a stage wider than the lanes fills whole vectors.
      if (n >= kLanes) {
        for (; k < n; k += kLanes) {
          Lanes ver = base::load_lanes(er + k), vei = base::load_lanes(ei + k),
                vor = base::load_lanes(odd_r + k), voi = base::load_lanes(odd_i + k);
          butterfly<Inverse>(base::load_lanes(c + k), base::load_lanes(s + k), ver, vei, vor, voi);
          base::store_lanes(er + k, ver);
          base::store_lanes(ei + k, vei);
          base::store_lanes(odd_r + k, vor);
          base::store_lanes(odd_i + k, voi);
        }
      }
      // Stages narrower than the lanes run here in full; after the vector loop k already equals n.
      for (; k < n; ++k) butterfly<Inverse>(c[k], s[k], er[k], ei[k], odd_r[k], odd_i[k]);
    }
  }
}

// The members are defined in this source file, so other sources link against these two
// instantiations; a further type would also need its own Precision.
template class BasicPreparedFft<float>;
template class BasicPreparedFft<double>;

}  // namespace fft
