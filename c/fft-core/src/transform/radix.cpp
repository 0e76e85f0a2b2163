#include <fmt/format.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numbers>
#include <utility>
#include <vector>

#include "base/invariant.h"
#include "fft/radix2.h"

namespace fft {

namespace {

// The recursion's twiddle of butterfly j in a transform of `length` points.
float twiddle_angle(std::size_t j, std::size_t length, float sign) {
  const float step = (sign + sign) * std::numbers::pi_v<float>;
  return (static_cast<float>(j) * step) / static_cast<float>(length);
}

void check_power_of_two(std::size_t n) {
  if (n > 1 && !std::has_single_bit(n))
    base::fail_invariant(fmt::format("FFT length must be a power of two (or 0/1), got {}", n));
}

// One level: every transform of length 2h combines its even half [0, h) and odd
// half [h, 2h) with the level's twiddles, exactly as one return of the recursion
// does. Lanes of a vector build compute the same operations on different j.
template <std::size_t H>
[[gnu::always_inline]] inline void combine_level(float* r, float* m, std::size_t n,
                                                 std::size_t h_runtime, const float* c,
                                                 const float* sn) noexcept {
  const std::size_t h = H == 0 ? h_runtime : H;
  for (std::size_t start = 0; start < n; start += 2 * h) {
    float* const er = r + start;
    float* const ei = m + start;
    float* const odr = er + h;
    float* const odi = ei + h;
    for (std::size_t j = 0; j < h; ++j) {
      const float t_re = odr[j] * c[j] - odi[j] * sn[j];
      const float t_im = odr[j] * sn[j] + odi[j] * c[j];
      const float e_re = er[j];
      const float e_im = ei[j];
      er[j] = e_re + t_re;
      ei[j] = e_im + t_im;
      odr[j] = e_re - t_re;
      odi[j] = e_im - t_im;
    }
  }
}

// Eight butterflies of a level of at least 16 points at once: each lane performs
// the scalar operations of its j.
typedef float Eight __attribute__((vector_size(32)));

[[gnu::always_inline]] inline void combine_wide_level(float* r, float* m, std::size_t n,
                                                      std::size_t h, const float* c,
                                                      const float* sn) noexcept {
  for (std::size_t start = 0; start < n; start += 2 * h) {
    float* const er = r + start;
    float* const ei = m + start;
    float* const odr = er + h;
    float* const odi = ei + h;
    for (std::size_t j = 0; j < h; j += 8) {
      // Loads and stores through memcpy: no vector crosses a function boundary.
      Eight o_re, o_im, cj, sj, e_re, e_im;
      std::memcpy(&o_re, odr + j, sizeof o_re);
      std::memcpy(&o_im, odi + j, sizeof o_im);
      std::memcpy(&cj, c + j, sizeof cj);
      std::memcpy(&sj, sn + j, sizeof sj);
      std::memcpy(&e_re, er + j, sizeof e_re);
      std::memcpy(&e_im, ei + j, sizeof e_im);
      const Eight t_re = o_re * cj - o_im * sj;
      const Eight t_im = o_re * sj + o_im * cj;
      const Eight sum_re = e_re + t_re, sum_im = e_im + t_im;
      const Eight diff_re = e_re - t_re, diff_im = e_im - t_im;
      std::memcpy(er + j, &sum_re, sizeof sum_re);
      std::memcpy(ei + j, &sum_im, sizeof sum_im);
      std::memcpy(odr + j, &diff_re, sizeof diff_re);
      std::memcpy(odi + j, &diff_im, sizeof diff_im);
    }
  }
}

// All levels, shortest first; level h reads the twiddles at [h, 2h). Built for
// AVX2 as well as the baseline and picked once at run time; neither fuses
// multiply-add, so both give the recursion's bits. The choice is a plain
// function pointer rather than a loader-resolved clone: a resolver runs before
// the sanitizer runtimes are up and crashes instrumented test binaries.
[[gnu::always_inline]] inline void combine_all_levels(float* r, float* m, std::size_t n,
                                                      const float* cosines,
                                                      const float* sines) noexcept {
  std::size_t h = 1;
  for (; h < n && h < 8; h *= 2) combine_level<0>(r, m, n, h, cosines + h, sines + h);
  for (; h < n; h *= 2) combine_wide_level(r, m, n, h, cosines + h, sines + h);
}

void combine_levels_baseline(float* r, float* m, std::size_t n, const float* cosines,
                             const float* sines) noexcept {
  combine_all_levels(r, m, n, cosines, sines);
}

__attribute__((target("avx2"))) void combine_levels_avx2(float* r, float* m, std::size_t n,
                                                         const float* cosines,
                                                         const float* sines) noexcept {
  combine_all_levels(r, m, n, cosines, sines);
}

using CombineLevels = void (*)(float*, float*, std::size_t, const float*, const float*) noexcept;

CombineLevels pick_combine_levels() noexcept {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") ? combine_levels_avx2 : combine_levels_baseline;
}

void combine_levels(float* r, float* m, std::size_t n, const float* cosines,
                    const float* sines) noexcept {
  static const CombineLevels chosen = pick_combine_levels();
  chosen(r, m, n, cosines, sines);
}

}  // namespace

void radix2_fft_recursive(std::span<float> re, std::span<float> im, float sign) {
  const std::size_t n = re.size();
  if (n <= 1) return;
  if (im.size() < n)
    base::fail_invariant("radix-2 transform: imaginary part shorter than real part");
  const std::size_t h = n / 2;
  std::vector<float> even_re(h), even_im(h), odd_re(h), odd_im(h);
  for (std::size_t j = 0; j < h; ++j) {
    even_re[j] = re[2 * j];
    even_im[j] = im[2 * j];
    odd_re[j] = re[2 * j + 1];
    odd_im[j] = im[2 * j + 1];
  }
  radix2_fft_recursive(even_re, even_im, sign);
  radix2_fft_recursive(odd_re, odd_im, sign);
  for (std::size_t j = 0; j < h; ++j) {
    const float angle = twiddle_angle(j, n, sign);
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    const float t_re = odd_re[j] * c - odd_im[j] * s;
    const float t_im = odd_re[j] * s + odd_im[j] * c;
    re[j] = even_re[j] + t_re;
    im[j] = even_im[j] + t_im;
    re[j + h] = even_re[j] - t_re;
    im[j + h] = even_im[j] - t_im;
  }
}

Radix2Plan::Radix2Plan(std::size_t length) : n_(length) {
  check_power_of_two(n_);
  if (n_ <= 1) return;
  if (n_ > (std::size_t{1} << 31))
    base::fail_invariant(fmt::format("FFT length {} is beyond the plan's index range", n_));
  const unsigned bits = static_cast<unsigned>(std::countr_zero(n_));
  for (std::size_t i = 0; i < n_; ++i) {
    std::size_t r = 0;
    for (unsigned b = 0; b < bits; ++b) r |= ((i >> b) & 1u) << (bits - 1 - b);
    if (i < r) {
      swaps_.push_back(static_cast<std::uint32_t>(i));
      swaps_.push_back(static_cast<std::uint32_t>(r));
    }
  }
  cos_forward_.resize(n_);
  sin_forward_.resize(n_);
  cos_inverse_.resize(n_);
  sin_inverse_.resize(n_);
  for (std::size_t length = 2; length <= n_; length *= 2) {
    for (std::size_t j = 0; j < length / 2; ++j) {
      const float forward = twiddle_angle(j, length, -1.0f);
      const float inverse = twiddle_angle(j, length, 1.0f);
      cos_forward_[length / 2 + j] = std::cos(forward);
      sin_forward_[length / 2 + j] = std::sin(forward);
      cos_inverse_[length / 2 + j] = std::cos(inverse);
      sin_inverse_[length / 2 + j] = std::sin(inverse);
    }
  }
}

void Radix2Plan::transform(std::span<float> re, std::span<float> im, bool inverse) const {
  if (re.size() != n_ || im.size() != n_)
    base::fail_invariant(fmt::format("FFT plan of length {} given slices of length {} and {}", n_,
                                     re.size(), im.size()));
  if (n_ <= 1) return;
  float* const r = re.data();
  float* const m = im.data();
  // The recursion's leaves, in the order its even/odd splits leave them.
  for (std::size_t s = 0; s < swaps_.size(); s += 2) {
    std::swap(r[swaps_[s]], r[swaps_[s + 1]]);
    std::swap(m[swaps_[s]], m[swaps_[s + 1]]);
  }
  const float* const cosines = inverse ? cos_inverse_.data() : cos_forward_.data();
  const float* const sines = inverse ? sin_inverse_.data() : sin_forward_.data();
  combine_levels(r, m, n_, cosines, sines);
}

void radix2_fft(std::span<float> re, std::span<float> im, bool inverse) {
  if (re.size() != im.size()) {
    base::fail_invariant(
        fmt::format("FFT real and imaginary slices must have equal length (real {}, imaginary {})",
                    re.size(), im.size()));
  }
  const std::size_t n = re.size();
  if (n <= 1) return;
  check_power_of_two(n);
  Radix2Plan(n).transform(re, im, inverse);
}

}  // namespace fft
