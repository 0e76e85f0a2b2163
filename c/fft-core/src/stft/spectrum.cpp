#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "fft/stft_spectrum.h"

namespace fft {

std::string error_text(const StftError& e) {
  switch (e.kind) {
    case StftErrorKind::ZeroFrameSize:
      return "STFT frame size must be nonzero";
    case StftErrorKind::InputLimit:
      return fmt::format("STFT input limit {} exceeds planned frame size {}", e.limit,
                         e.frame_size);
    case StftErrorKind::Fft:
      return fmt::format("FFT failed: {}", e.message);
  }
  return {};
}

std::ostream& operator<<(std::ostream& os, const StftError& e) {
  return os << error_text(e);
}

std::expected<StftSpectrum, StftError> StftSpectrum::create(std::size_t frame_size) {
  if (frame_size == 0) return std::unexpected(StftError::zero_frame_size());
  // Planned before the window is built so that a length the FFT library cannot
  // handle is reported as an error rather than attempted as an allocation.
  auto plan = RealForwardFft::plan(frame_size);
  if (!plan) return std::unexpected(StftError::fft(plan.error()));
  return StftSpectrum(hann_window(frame_size), std::move(*plan), frame_size);
}

std::expected<std::vector<float>, StftError> StftSpectrum::magnitudes_into(
    std::span<const float> samples, std::size_t limit, AlignedBuffer<float>& input,
    AlignedBuffer<std::complex<float>>& output) const {
  if (limit > frame_size_) return std::unexpected(StftError::input_limit(limit, frame_size_));
  const std::size_t m = std::min(limit, samples.size());
  for (std::size_t i = 0; i < m; ++i) input[i] = samples[i] * window_[i];
  std::fill(input.data() + m, input.data() + frame_size_, 0.0f);
  plan_->execute(input, output);
  std::vector<float> result(plan_->bins());
  for (std::size_t k = 0; k < result.size(); ++k) {
    result[k] = std::hypot(output[k].real(), output[k].imag());
  }
  return result;
}

std::expected<std::vector<float>, StftError> StftSpectrum::magnitudes(
    std::span<const float> samples, std::size_t limit) const {
  if (limit > frame_size_) return std::unexpected(StftError::input_limit(limit, frame_size_));
  AlignedBuffer<float> input(frame_size_);
  AlignedBuffer<std::complex<float>> output(plan_->bins());
  return magnitudes_into(samples, limit, input, output);
}

std::expected<std::vector<SpectrumFrame>, StftError> StftSpectrum::analyze(
    std::span<const float> signal, const FrameParams& params) const {
  if (params.frame_size > frame_size_) {
    return std::unexpected(StftError::input_limit(params.frame_size, frame_size_));
  }
  std::vector<FrameSlice> frames = slice_frames(signal, params);
  std::vector<SpectrumFrame> spectra;
  spectra.reserve(frames.size());
  // The transform buffers are reused across the frames of one call; every frame
  // is fully rewritten, so no state carries from one frame to the next.
  AlignedBuffer<float> input(frame_size_);
  AlignedBuffer<std::complex<float>> output(plan_->bins());
  for (FrameSlice& frame : frames) {
    auto magnitudes = magnitudes_into(frame.samples, params.frame_size, input, output);
    if (!magnitudes) return std::unexpected(std::move(magnitudes.error()));
    spectra.push_back(SpectrumFrame{std::move(*magnitudes), frame.time});
    std::vector<float>().swap(frame.samples);  // release each slice once analysed
  }
  return spectra;
}

}  // namespace fft
