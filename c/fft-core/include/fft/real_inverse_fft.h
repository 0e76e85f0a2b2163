#pragma once
// A planned inverse complex-to-real FFT of one length (FFTW underneath, kept out
// of this header). Immutable once planned and safe to execute from many threads at
// once; share it through the shared_ptr the planner returns.

#include <complex>
#include <cstddef>
#include <expected>
#include <memory>
#include <span>
#include <string>

#include "fft/aligned_buffer.h"

namespace fft {

class RealInverseFft {
 public:
  // Plans x[n] = sum over the Hermitian spectrum of X[k] e^(+2 pi i k n / size),
  // unscaled, from the size/2 + 1 bins k = 0 .. size/2. Fails with a message when
  // the length is 0, odd, too large for the FFT library, or not plannable.
  // [any thread] (planning takes the process-wide planner lock)
  static std::expected<std::shared_ptr<const RealInverseFft>, std::string> plan(std::size_t size);

  ~RealInverseFft();
  RealInverseFft(const RealInverseFft&) = delete;
  RealInverseFft& operator=(const RealInverseFft&) = delete;

  std::size_t size() const noexcept { return size_; }
  std::size_t bins() const noexcept { return size_ / 2 + 1; }            // complex inputs
  std::size_t scratch_length() const noexcept { return size_ / 2 + 1; }  // complex values

  // Transforms input (bins() values, left unchanged) into output (size() values).
  // The library's complex-to-real transform overwrites what it reads, so the input
  // is copied into `scratch` (scratch_length() values) and transformed from there;
  // only output and scratch need the library's alignment.
  // Fails with a message, before transforming, when a buffer has another length
  // or bin 0 or bin size/2 has a nonzero imaginary part. [any thread]
  std::expected<void, std::string> execute(std::span<const std::complex<float>> input,
                                           AlignedBuffer<float>& output,
                                           AlignedBuffer<std::complex<float>>& scratch) const;

 private:
  RealInverseFft(std::size_t size, void* plan) noexcept : size_(size), plan_(plan) {}
  std::size_t size_;
  void* plan_;  // fftwf_plan
};

}  // namespace fft
