#pragma once
// Short-time magnitude spectra: Hann-windowed frames through a planned real FFT.

#include <cstddef>
#include <expected>
#include <memory>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "fft/frame_slicing.h"
#include "fft/real_forward_fft.h"

namespace fft {

enum class StftErrorKind { ZeroFrameSize, InputLimit, Fft };

struct StftError {
  StftErrorKind kind = StftErrorKind::ZeroFrameSize;
  std::size_t limit = 0;       // InputLimit: the requested limit
  std::size_t frame_size = 0;  // InputLimit: the planned frame size
  std::string message;         // Fft: the FFT library's error text

  static StftError zero_frame_size() { return {StftErrorKind::ZeroFrameSize, 0, 0, {}}; }
  static StftError input_limit(std::size_t limit, std::size_t frame_size) {
    return {StftErrorKind::InputLimit, limit, frame_size, {}};
  }
  static StftError fft(std::string message) {
    return {StftErrorKind::Fft, 0, 0, std::move(message)};
  }
  bool operator==(const StftError&) const = default;
};

std::string error_text(const StftError& e);
std::ostream& operator<<(std::ostream& os, const StftError& e);

// One analysed frame.
struct SpectrumFrame {
  std::vector<float> magnitudes;  // N/2 + 1 values; bin k is at k * sample_rate / N Hz
  float time = 0.0f;              // start time of the source frame, seconds
};

// Planned analyser of frame size N. Immutable; one instance may serve several
// threads at once (every call uses its own buffers).
class StftSpectrum {
 public:
  // Plans afresh (nothing is shared between instances). [any thread]
  static std::expected<StftSpectrum, StftError> create(std::size_t frame_size);

  std::size_t frame_size() const noexcept { return frame_size_; }
  const std::vector<float>& window() const noexcept { return window_; }

  // Plain (unscaled, linear) magnitudes of the first min(limit, samples) samples
  // weighted by the first values of the N-point window and zero-padded to N.
  // limit > N is InputLimit. [any thread]
  std::expected<std::vector<float>, StftError> magnitudes(std::span<const float> samples,
                                                          std::size_t limit) const;

  // Spectra of every frame slice_frames cuts with params, in frame order. A frame
  // size above N is InputLimit before anything is cut. [any thread]
  std::expected<std::vector<SpectrumFrame>, StftError> analyze(std::span<const float> signal,
                                                               const FrameParams& params) const;

 private:
  StftSpectrum(std::vector<float> window, std::shared_ptr<const RealForwardFft> plan,
               std::size_t frame_size)
      : window_(std::move(window)), plan_(std::move(plan)), frame_size_(frame_size) {}

  std::expected<std::vector<float>, StftError> magnitudes_into(
      std::span<const float> samples, std::size_t limit, AlignedBuffer<float>& input,
      AlignedBuffer<std::complex<float>>& output) const;

  std::vector<float> window_;
  std::shared_ptr<const RealForwardFft> plan_;
  std::size_t frame_size_;
};

}  // namespace fft
