#pragma once
// Numeric building blocks shared by the fixed instrument models, the unison voice, the
// sampler and the modular nodes: the band-limited oscillator with its four waveforms,
// the wavefolder controls' sanitizer, certified bounds of degree-7 polynomial pieces and
// the printed names of a few two-valued enumerations. The binary32 envelope is the
// binary32 form of `AdsrLaw` (synth/adsr_law.h). Plain values, no allocation.

#include <array>
#include <cstdint>
#include <ostream>
#include <span>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>

#include "synth/waveform.h"

namespace synth {

// The PolyBLEP residual at phase t for increment dt.
float polyblep(float t, float dt) noexcept;

struct BandLimitedOscillator {
  float sample_rate = 48000.0f;
  float phase = 0.0f;      // cycles, 0..1
  float increment = 0.0f;  // cycles per frame
  float pulse_width = 0.5f;
  float triangle_state = -1.0f;
  float leak = 1.0f;
  Waveform waveform = Waveform::Saw;

  // A non-finite frequency plays 440 Hz; clamped to 0..0.45 x rate. A rate that is not a
  // positive finite number is a broken invariant and aborts. [audio thread]
  void set_frequency(float hz) noexcept;
  // One sample in -1..1; advances the phase. [audio thread]
  float sample() noexcept;
  // The leak of the triangle's integrator for an increment at this rate.
  static float leak_for(float sample_rate, float increment) noexcept;
};

// The modular runtime's name for it: the compact band-limited wave of the ordinary
// oscillator node.
using BandLimitedWave = BandLimitedOscillator;

struct WavefolderControls {
  float drive = 2.0f;          // "Fold drive"
  float bias = 0.0f;           // "Input bias"
  float threshold = 1.0f;      // "Fold threshold"
  float mix = 1.0f;            // "Aligned dry / folded mix"
  float output_gain = 1.0f;    // "Output gain"
  float output_offset = 0.0f;  // "Output offset"

  // Non-finite values take 2, 0, 1, 1, 1, 0; then clamped to 0..32, -8..8, 0.01..4,
  // 0..1, -4..4, -4..4.
  WavefolderControls sanitized() const noexcept;
  friend bool operator==(const WavefolderControls&, const WavefolderControls&) = default;
};

// c0..c7 of a polynomial of degree at most 7.
using PolynomialPiece = std::array<double, 8>;

struct PolynomialBounds {
  double value = 0.0;  // at least sum |ck|
  double slope = 0.0;  // at least sum k |ck|
  friend bool operator==(const PolynomialBounds&, const PolynomialBounds&) = default;
};
// The maximum over the pieces, rounded upward step by step; a non-finite coefficient
// gives (inf, inf), no pieces (0, 0).
PolynomialBounds polynomial_bounds(std::span<const PolynomialPiece> pieces) noexcept;

// Two-valued enumerations whose names the program prints (value 0 first). The shape
// error is dsp::StorageLayoutError, printed by dsp::debug_text.
enum class SignalPrecision : std::uint8_t { LegacyF32 = 0, Binary64 = 1 };
enum class CoordinateForm : std::uint8_t { Polar = 0, Cartesian = 1 };
enum class Gating : std::uint8_t { OneShot = 0, Gated = 1 };
std::string_view name_of(SignalPrecision v) noexcept;
std::string_view name_of(CoordinateForm v) noexcept;
std::string_view name_of(Gating v) noexcept;

// A rejected value, printed as "Invalid(<content>)".
template <class T>
struct Invalid {
  T value;
  friend std::ostream& operator<<(std::ostream& os, const Invalid& v) {
    return os << "Invalid(" << v.value << ")";
  }
};
template <class T>
std::string debug_text(const Invalid<T>& v) {
  std::ostringstream os;
  os << v;
  return os.str();
}

}  // namespace synth
