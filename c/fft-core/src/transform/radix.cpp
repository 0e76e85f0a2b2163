#include <fmt/format.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "fft/radix2.h"

namespace fft {

namespace {

[[noreturn]] void contract_violation(const std::string& message) {
  std::fputs(message.c_str(), stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
  std::abort();
}

}  // namespace

void radix2_fft_recursive(std::span<float> re, std::span<float> im, float sign) {
  const std::size_t n = re.size();
  if (n <= 1) return;
  if (im.size() < n) contract_violation("radix-2 transform: imaginary part shorter than real part");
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
  constexpr float kPi = 3.1415927f;
  const float step = (sign + sign) * kPi;
  const float length = static_cast<float>(n);
  for (std::size_t j = 0; j < h; ++j) {
    const float angle = (static_cast<float>(j) * step) / length;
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

void radix2_fft(std::span<float> re, std::span<float> im, bool inverse) {
  if (re.size() != im.size()) {
    contract_violation(
        fmt::format("FFT real and imaginary slices must have equal length (real {}, imaginary {})",
                    re.size(), im.size()));
  }
  const std::size_t n = re.size();
  if (n <= 1) return;
  if (!std::has_single_bit(n)) {
    contract_violation(fmt::format("FFT length must be a power of two (or 0/1), got {}", n));
  }
  radix2_fft_recursive(re, im, inverse ? 1.0f : -1.0f);
}

}  // namespace fft
