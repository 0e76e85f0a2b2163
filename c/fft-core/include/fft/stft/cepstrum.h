#pragma once
// The unscaled inverse transform of a real half spectrum (the autocorrelation
// used for period detection) and cepstral smoothing of a log spectrum with a
// symmetric lifter.

#include <complex>
#include <cstddef>
#include <expected>
#include <memory>
#include <span>

#include "fft/aligned_buffer.h"
#include "fft/stft/stft_error.h"

namespace fft {
class RealForwardFft;
class RealInverseFft;
}  // namespace fft

namespace fft::stft {

// Per-call buffers of one CepstrumPlan (never shared between threads).
class CepstrumBuffers {
 public:
  std::span<const float> signal() const noexcept { return signal_.span(); }  // N samples

 private:
  friend class CepstrumPlan;
  explicit CepstrumBuffers(std::size_t n);
  AlignedBuffer<std::complex<float>> spectrum_;  // N/2 + 1 bins
  AlignedBuffer<float> signal_;                  // N samples
  AlignedBuffer<std::complex<float>> inverse_scratch_;
};

// Real forward and inverse transforms of one size N (even, 4 ..= 65536), planned
// once. Immutable; copies share the plans.
class CepstrumPlan {
 public:
  // InvalidGeometry for a size out of range; Fft when a transform cannot be
  // planned. [any thread]
  static std::expected<CepstrumPlan, StftError> create(std::size_t size);

  std::size_t size() const noexcept { return size_; }
  CepstrumBuffers buffers() const { return CepstrumBuffers(size_); }

  // r[n] = S[0] + (-1)^n S[N/2] + 2 sum_{k=1}^{N/2-1} S[k] cos(2 pi k n / N), unscaled,
  // into buffers.signal(). InvalidGeometry unless S has N/2 + 1 values. [any thread]
  std::expected<void, StftError> transform(CepstrumBuffers& buffers,
                                           std::span<const float> half_spectrum) const;

  // Smooths S in place: its quefrencies n < La are weighted by low[n] / N, the last
  // Lb (N - Lb + i) by high[i] / N, the rest dropped, and the real part of the
  // forward transform replaces S. Empty weights turn S into zeros.
  // InvalidGeometry unless S has N/2 + 1 values, Lb <= N and La <= N - Lb.
  // [any thread]
  std::expected<void, StftError> lifter(CepstrumBuffers& buffers, std::span<float> half_spectrum,
                                        std::span<const float> low,
                                        std::span<const float> high) const;

 private:
  CepstrumPlan(std::shared_ptr<const RealForwardFft> forward,
               std::shared_ptr<const RealInverseFft> inverse, std::size_t size)
      : forward_(std::move(forward)), inverse_(std::move(inverse)), size_(size) {}

  std::expected<void, StftError> inverse_into_signal(CepstrumBuffers& buffers,
                                                     std::span<const float> half_spectrum) const;

  std::shared_ptr<const RealForwardFft> forward_;
  std::shared_ptr<const RealInverseFft> inverse_;
  std::size_t size_ = 0;
};

}  // namespace fft::stft
