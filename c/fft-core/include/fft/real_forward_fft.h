#pragma once
// A planned forward real-to-complex FFT of one length (FFTW underneath, kept out
// of this header). Immutable once planned and safe to execute from many threads at
// once; share it through the shared_ptr the planner returns.

#include <complex>
#include <cstddef>
#include <expected>
#include <memory>
#include <string>

#include "fft/aligned_buffer.h"

namespace fft {

class RealForwardFft {
 public:
  // Plans X[k] = sum x[n] e^(-2 pi i k n / size), k = 0 .. size/2, unscaled. Fails with
  // a message when the length is 0, too large for the FFT library, or not plannable.
  // [any thread] (planning takes the process-wide planner lock)
  static std::expected<std::shared_ptr<const RealForwardFft>, std::string> plan(std::size_t size);

  ~RealForwardFft();
  RealForwardFft(const RealForwardFft&) = delete;
  RealForwardFft& operator=(const RealForwardFft&) = delete;

  std::size_t size() const noexcept { return size_; }
  std::size_t bins() const noexcept { return size_ / 2 + 1; }  // complex outputs

  // Transforms input (at least size() values; left unchanged) into output (at least
  // bins() values). Buffers shorter than that are a caller bug and stop the process.
  // [any thread]
  void execute(const AlignedBuffer<float>& input, AlignedBuffer<std::complex<float>>& output) const;

 private:
  RealForwardFft(std::size_t size, void* plan) noexcept : size_(size), plan_(plan) {}
  std::size_t size_;
  void* plan_;  // fftwf_plan
};

}  // namespace fft
