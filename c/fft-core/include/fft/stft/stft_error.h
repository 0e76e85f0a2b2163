#pragma once
// The error of the invertible STFT and of the cepstrum. Not the spectral front
// end's fft::StftError: this one lives in fft::stft.

#include <ostream>
#include <string>

namespace fft::stft {

struct StftError {
  // In the documented order.
  enum class Kind {
    InvalidGeometry,  // "invalid STFT geometry"
    NonFinite,        // "STFT input contains a nonfinite value"
    Cancelled,        // "STFT cancelled"
    Fft,              // "FFT failed: " and the FFT library's text
  };

  Kind kind = Kind::InvalidGeometry;
  std::string message;  // Fft: the FFT library's text

  static StftError invalid_geometry() { return {Kind::InvalidGeometry, {}}; }
  static StftError non_finite() { return {Kind::NonFinite, {}}; }
  static StftError cancelled() { return {Kind::Cancelled, {}}; }
  static StftError fft(std::string message) { return {Kind::Fft, std::move(message)}; }

  friend bool operator==(const StftError&, const StftError&) = default;
};

// The display text, e.g. "invalid STFT geometry". [any thread]
std::string error_text(const StftError& e);
std::ostream& operator<<(std::ostream& os, const StftError& e);

}  // namespace fft::stft
