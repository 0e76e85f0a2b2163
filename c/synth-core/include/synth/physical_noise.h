#pragma once
// The noise spectrum of the physical-hertz noise source: white noise through a cascade
// of up to 32 second-order sections centred geometrically from five octaves below the
// band's start to five octaves above its end, each tilting by the slope's share of one
// band and keeping unity gain at the reference frequency. It redesigns only when the
// spectrum changed, and lays the centres out again only when a band edge moved. A noise
// node's source holds it as its retuner, or shapes with the shelf-bank coloured spectrum.

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "synth/noise.h"

namespace synth {

// slope (dB per octave), start and end (Hz, the band edges) and reference (Hz), made
// safe for a rate by SpectrumGeometry::sanitized.
using NoiseSpectrumParameters = SpectrumGeometry;

// a1, a2 (feedback), s1, s2 (the section's state), b0, b1, b2 (feedforward).
using NoiseSection = NoiseCoefficients;

class PhysicalNoiseSpectrum {
 public:
  static constexpr std::uint64_t kMaxSections = 32;

  // [any thread] Rate 48000 Hz when not finite, else 8000..1,536,000 Hz; 0 sections
  // build one, more than 32 build 32. Designed coefficients, zeroed states. The kernel
  // is chosen from the processor once.
  PhysicalNoiseSpectrum(float sample_rate, std::uint8_t section_count,
                        const NoiseSpectrumParameters& parameters) noexcept;
  // The same with the processor's vector support given (for tests and benchmarks).
  PhysicalNoiseSpectrum(float sample_rate, std::uint8_t section_count,
                        const NoiseSpectrumParameters& parameters, bool has_avx,
                        bool has_avx512f) noexcept;

  // [audio thread] Redesigns when the sanitized parameters differ from those in force;
  // the centres are laid out again only when start or end moved. The states stay.
  void retune(const NoiseSpectrumParameters& parameters) noexcept;

  // [audio thread] One sample through the cascade. A non-finite input counts as 0; a
  // non-finite output clears every state and gives 0; a finite one is clamped to
  // +-1,000,000.
  float process(float x) noexcept;

  // [audio thread] Zeroes both memories of every active section; coefficients stay.
  void clear_section_memories() noexcept;

  NoiseRetunerForm kernel() const noexcept { return kernel_; }
  double sample_rate() const noexcept { return sample_rate_; }
  std::uint64_t section_count() const noexcept { return section_count_; }
  const NoiseSpectrumParameters& parameters() const noexcept { return parameters_; }
  std::span<const double> centers() const noexcept { return {centers_.data(), kMaxSections}; }
  double log_step() const noexcept { return log_step_; }
  std::span<const NoiseSection> sections() const noexcept {
    return {sections_.data(), section_count_};
  }
  // How many times the kernel ran, and whether its last run laid out new centres.
  std::uint64_t designs() const noexcept { return designs_; }
  bool last_retuned() const noexcept { return last_retuned_; }

 private:
  friend struct PhysicalNoiseSpectrumProbe;  // tests reach the recovery path through it
  void lay_out_centers() noexcept;
  void design(bool retuned) noexcept;

  NoiseRetunerForm kernel_ = NoiseRetunerForm::Baseline;
  double sample_rate_ = 48000.0;
  std::uint64_t section_count_ = 1;
  NoiseSpectrumParameters parameters_;
  std::array<double, kMaxSections> centers_{};
  double log_step_ = 0.0;
  std::array<NoiseRetunerCache, kMaxSections> design_{};
  std::array<NoiseSection, kMaxSections> sections_{};
  std::uint64_t designs_ = 0;
  bool last_retuned_ = false;
};

// [audio thread] The retuned form of a noise source: the spectrum law's cascade over
// every sample of `out`, in place.
void retuned_noise_render(PhysicalNoiseSpectrum& retuner, NoiseOutput out) noexcept;

// A coloured-noise source of the modular graph: with a retuner present (the spectrum
// law, whose coefficients follow its geometry) it shapes the noise; otherwise its tilt
// shelves do.
struct NoiseSource {
  std::optional<PhysicalNoiseSpectrum> retuner;
  TiltShelfBank shelves{48000.0f, 32, SpectrumGeometry{}};

  // [audio thread] Shapes the white noise of `out` in place.
  static void render(NoiseSource& source, NoiseOutput out) noexcept;
};

// A noise node's spectrum: its generator and its noise source, the physical model as
// the retuner or the coloured shelf bank alone.
class NoiseSpectrum {
 public:
  // [any thread] The physical spectrum when `physical` is set, else the shelf bank.
  NoiseSpectrum(float sample_rate, std::uint8_t section_count,
                const NoiseSpectrumParameters& parameters, bool physical) noexcept;

  // [audio thread] The held model's own update.
  void retune(const NoiseSpectrumParameters& parameters) noexcept;
  // [audio thread]
  float process(float x) noexcept;

  // [audio thread] A note start or a voice reset: the four generator words become the
  // first four outputs of SplitMix64 seeded with `seed`, and the active sections'
  // memories are cleared. Allocates nothing.
  void reseed(std::uint64_t seed) noexcept;
  // [audio thread] A checkpoint copy: generator, scalar state, coefficients and all 32
  // section memories. Both must hold the same form, else a broken invariant (abort).
  void copy_from(const NoiseSpectrum& other) noexcept;
  const std::array<std::uint64_t, 4>& generator() const noexcept { return generator_; }
  // [audio thread] The next xoshiro256++ draw of the generator words as a uniform value
  // in [-1, 1) with 24-bit resolution.
  float next_white() noexcept;

  bool physical() const noexcept { return source_.retuner.has_value(); }
  const PhysicalNoiseSpectrum* physical_model() const noexcept {
    return source_.retuner ? &*source_.retuner : nullptr;
  }
  const TiltShelfBank* colored_model() const noexcept {
    return source_.retuner ? nullptr : &source_.shelves;
  }

 private:
  std::array<std::uint64_t, 4> generator_{};
  NoiseSource source_;
};

}  // namespace synth
