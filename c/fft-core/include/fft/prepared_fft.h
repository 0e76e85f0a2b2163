#pragma once
// A complex FFT plan for one power-of-two size, in single or double precision:
// every twiddle and the bit-reversal permutation are computed once, so a
// transform is an in-place radix-2 pass over split real and imaginary arrays
// that allocates nothing and evaluates no trigonometric function. Each product
// and sum is rounded on its own, so results are the same on every vector width.
// Both precisions share one structure and one body of code.

#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

namespace fft {

template <class T>
class BasicPreparedFft {
  static_assert(sizeof(T) == 4 || sizeof(T) == 8);

 public:
  // Builds the plan. A size that is not a power of two >= 2, or whose base-2
  // logarithm exceeds 32, is a caller bug and stops the process with a message.
  // Allocates; allocation failure is fatal. [any thread]
  explicit BasicPreparedFft(std::size_t size);

  // In place X[k] = sum x[m] e^(-2 pi i m k / N), unscaled. Both arrays must hold
  // exactly N values, else the process stops. [any thread, audio thread]
  void forward(std::span<T> re, std::span<T> im) const noexcept;
  // In place x[m] = (1 / N) sum X[k] e^(+2 pi i m k / N). Same contract. [any thread]
  void inverse(std::span<T> re, std::span<T> im) const noexcept;

  std::size_t size() const noexcept { return size_; }
  // Per-stage twiddle blocks: the stage of half-span n owns the n entries at
  // offset N - 2n, so the last stage's block (cos, sin of 2 pi k / N) comes first.
  std::span<const T> cosines() const noexcept { return cos_; }
  std::span<const T> sines() const noexcept { return sin_; }
  // Every (i, j) with j the bit reversal of i and i < j, in increasing i.
  std::span<const std::pair<std::uint32_t, std::uint32_t>> swap_pairs() const noexcept {
    return swaps_;
  }

 private:
  void check_length(const char* part, std::size_t length) const noexcept;
  template <bool Inverse>
  void transform(std::span<T> re, std::span<T> im) const noexcept;

  std::vector<T> cos_;
  std::vector<T> sin_;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> swaps_;
  std::size_t size_ = 0;
};

extern template class BasicPreparedFft<float>;
extern template class BasicPreparedFft<double>;

// The binary32 plan (audio paths) and its binary64 twin (wavetable preparation).
using PreparedFft = BasicPreparedFft<float>;
using PreparedFft64 = BasicPreparedFft<double>;

}  // namespace fft
