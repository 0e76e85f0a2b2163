/*
 * Turns a real half-spectrum into its time-domain sequence and can weight both ends of that
 * sequence, clear its middle and transform it back. The plan holds the two transforms for one
 * size, while the caller's buffers hold all working data and must have been made for the same
 * size. Each call overwrites what the previous one left in them.
 */
#include "fft/stft/cepstrum.h"

#include <algorithm>

#include "fft/real_forward_fft.h"
#include "fft/real_inverse_fft.h"

namespace fft::stft {

CepstrumBuffers::CepstrumBuffers(std::size_t n)
    : spectrum_(n / 2 + 1), signal_(n), inverse_scratch_(n / 2 + 1) {}

std::expected<CepstrumPlan, StftError> CepstrumPlan::create(std::size_t size) {
  if (size % 2 != 0 || size < 4 || size > 65536) {
    return std::unexpected(StftError::invalid_geometry());
  }
  auto forward = RealForwardFft::plan(size);
  if (!forward) return std::unexpected(StftError::fft(forward.error()));
  auto inverse = RealInverseFft::plan(size);
  if (!inverse) return std::unexpected(StftError::fft(inverse.error()));
  return CepstrumPlan(std::move(*forward), std::move(*inverse), size);
}

std::expected<void, StftError> CepstrumPlan::inverse_into_signal(
    CepstrumBuffers& buffers, std::span<const float> half_spectrum) const {
  for (std::size_t k = 0; k < half_spectrum.size(); ++k) {
    // A zero imaginary part makes the resulting sequence even, so entries i and n - i match.
    buffers.spectrum_[k] = {half_spectrum[k], 0.0f};
  }
  // The result is left unscaled: lifter applies 1/n itself, transform does not.
  auto done =
      inverse_->execute(buffers.spectrum_.span(), buffers.signal_, buffers.inverse_scratch_);
  if (!done) return std::unexpected(StftError::fft(std::move(done.error())));
  return {};
}

std::expected<void, StftError> CepstrumPlan::transform(CepstrumBuffers& buffers,
                                                       std::span<const float> half_spectrum) const {
  if (half_spectrum.size() != size_ / 2 + 1 || buffers.signal_.size() != size_) {
    return std::unexpected(StftError::invalid_geometry());
  }
  return inverse_into_signal(buffers, half_spectrum);
}

std::expected<void, StftError> CepstrumPlan::lifter(CepstrumBuffers& buffers,
                                                    std::span<float> half_spectrum,
                                                    std::span<const float> low,
                                                    std::span<const float> high) const {
  const std::size_t n = size_;
  // high is checked against n first so that n - high.size() cannot wrap. The last test keeps the
  // two ends from overlapping: with n = 8 and three high weights, low may hold at most five.
  if (half_spectrum.size() != n / 2 + 1 || buffers.signal_.size() != n || high.size() > n ||
      low.size() > n - high.size()) {
    return std::unexpected(StftError::invalid_geometry());
  }
  // With no weights the whole sequence would be cleared, so the zero result is written without any
  // transform.
  if (low.empty() && high.empty()) {
    std::fill(half_spectrum.begin(), half_spectrum.end(), 0.0f);
    return {};
  }
  if (auto done = inverse_into_signal(buffers, half_spectrum); !done) return done;
  float* c = buffers.signal_.data();
  const float scale = 1.0f / static_cast<float>(n);
  for (std::size_t i = 0; i < low.size(); ++i) c[i] = c[i] * scale * low[i];
  // With n = 8, three low and two high weights, entries 0..2 and 6..7 are weighted and 3..5
  // cleared.
  std::fill(c + low.size(), c + (n - high.size()), 0.0f);
  const std::size_t tail = n - high.size();
  for (std::size_t i = 0; i < high.size(); ++i) c[tail + i] = c[tail + i] * scale * high[i];
  forward_->execute(buffers.signal_, buffers.spectrum_);
  // Taking the real part drops whatever odd share the weighting introduced; weights mirrored
  // around entry 0 leave the bins real up to rounding.
  for (std::size_t k = 0; k < half_spectrum.size(); ++k)
    half_spectrum[k] = buffers.spectrum_[k].real();
  return {};
}

}  // namespace fft::stft
