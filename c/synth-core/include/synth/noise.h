#pragma once
// Coloured noise: white noise through a cascade of first-order shelving sections whose
// corners are spaced evenly on a logarithmic axis, so that the cascade approximates a
// constant slope in dB per octave between two band edges (-3.0103 dB per octave is
// pink), normalised to unity gain at a reference frequency. A second form shapes the
// noise with second-order sections whose coefficients a retuner derives all at once
// when the colour changes.

#include <array>
#include <cstdint>
#include <optional>
#include <span>

namespace synth {

// slope dB per octave, low and high band edges (Hz), unity-gain reference (Hz).
struct SpectrumGeometry {
  float slope = -3.0103f;
  float low_edge = 20.0f;
  float high_edge = 20000.0f;
  float reference = 1000.0f;

  // Clamps every value into its range against L = min(0.45 x rate, 20000): a
  // non-finite edge takes min(L, 20) or min(L, 20000), a non-finite reference min(L,
  // 1000), a non-finite slope -3.0103; the edges come out ordered. A limit below 1 is a
  // broken invariant (rates are at least 8000 Hz) and aborts.
  SpectrumGeometry sanitized(double sample_rate) const noexcept;
  friend bool operator==(const SpectrumGeometry&, const SpectrumGeometry&) = default;
};

struct ShelfSection {
  double b0 = 1.0;
  double b1 = 0.0;
  double a1 = 0.0;
  double state = 0.0;
};

class TiltShelfBank {
 public:
  static constexpr std::uint32_t kMaxSections = 32;

  // The rate is clamped to 8000..1536000 Hz (48000 when not finite); 0 sections build
  // one, more than 32 build 32. Section states start at 0. [any thread]
  TiltShelfBank(float sample_rate, std::uint32_t section_count,
                const SpectrumGeometry& controls) noexcept;

  // [audio thread] Applies changed controls; the section states stay. The corners are
  // derived again only when an edge changed; unchanged controls do nothing.
  void update(const SpectrumGeometry& controls) noexcept;

  // [audio thread] One sample. A non-finite input counts as 0; a cascade that produces
  // a non-finite value clears every state and gives 0.
  float process(float x) noexcept;

  // [audio thread] Zeroes the memory of every active section; coefficients stay.
  void clear_section_memories() noexcept;

  const SpectrumGeometry& geometry() const noexcept { return geometry_; }
  double sample_rate() const noexcept { return sample_rate_; }
  std::uint32_t section_count() const noexcept { return count_; }
  std::span<const ShelfSection> sections() const noexcept { return {sections_.data(), count_}; }
  std::span<const double> corners() const noexcept { return {corners_.data(), count_}; }
  double log_step() const noexcept { return log_step_; }
  // How many times the corners were derived (construction counts once).
  std::uint32_t corner_derivations() const noexcept { return corner_derivations_; }

 private:
  void derive_corners() noexcept;
  void derive_coefficients() noexcept;

  std::array<ShelfSection, kMaxSections> sections_{};
  SpectrumGeometry geometry_;
  double sample_rate_ = 48000.0;
  std::uint32_t count_ = 1;
  std::array<double, kMaxSections> corners_{};
  double log_step_ = 0.0;
  std::uint32_t corner_derivations_ = 0;
};

// --- The retuned form -------------------------------------------------------------

// A section's coefficients: denominator 1 + k0 z^-1 + k1 z^-2, numerator k4 + k5 z^-1 +
// k6 z^-2; k2 and k3 are the section's own two memories, which the retuner leaves.
using NoiseCoefficients = std::array<double, 7>;
// P, Qm, U, H of a section: the values that do not depend on the frequency scale.
using NoiseRetunerCache = std::array<double, 4>;

struct NoiseRetuneRequest {
  std::span<const double> freqs;  // section frequencies, at most 32
  double a = 0.0;                 // rate constant
  double b = 1.0;                 // frequency scale
  double x = 0.0;                 // reference point
  std::uint32_t n = 0;            // section count
  bool prepare = false;
};

struct NoiseRetuner {
  // [audio thread] Computes sections first .. n - 1: in prepare mode from the
  // frequencies (and fills the cache), otherwise from the cache. Each section keeps
  // its gain at the reference point x. A section index of 32 or more aborts.
  static void retune(const NoiseRetuneRequest& request, std::span<NoiseRetunerCache> cache,
                     std::span<NoiseCoefficients> coefficients, std::uint32_t first) noexcept;
};

// The retuner form a bank uses, chosen once when it is built. Every form gives the
// same bits.
enum class NoiseRetunerForm : std::uint8_t { Baseline, Avx, Avx512 };
// Baseline below 4 sections; AVX-512 above 7 sections with AVX-512F; else AVX when
// present; else the baseline.
NoiseRetunerForm choose_noise_retuner(std::uint32_t sections, bool has_avx,
                                      bool has_avx512f) noexcept;

// The same contract as NoiseRetuner::retune from section 0, in blocks of 4 (AVX) or 8
// (AVX-512F) sections while a full block remains; the portable routine does the rest (all
// of it below one block). Only for a processor with the features. [audio thread]
void retune_noise_sections_avx(const NoiseRetuneRequest& request,
                               std::span<NoiseRetunerCache> cache,
                               std::span<NoiseCoefficients> coefficients) noexcept;
void retune_noise_sections_avx512(const NoiseRetuneRequest& request,
                                  std::span<NoiseRetunerCache> cache,
                                  std::span<NoiseCoefficients> coefficients) noexcept;
// Runs the form chosen for a bank; returns how many sections the wide blocks did.
// [audio thread]
std::uint32_t retune_noise_sections(NoiseRetunerForm form, const NoiseRetuneRequest& request,
                                    std::span<NoiseRetunerCache> cache,
                                    std::span<NoiseCoefficients> coefficients) noexcept;

struct NoiseBank {
  std::uint32_t count = 0;
  std::array<double, 32> freqs{};
  std::array<NoiseRetunerCache, 32> cache{};
  std::array<NoiseCoefficients, 32> coefficients{};
  double a = 0.0;
  double b = 1.0;
  double x = 0.0;
  NoiseRetunerForm form = NoiseRetunerForm::Baseline;

  // Lays out `sections` (capped at 32, at least 1) frequencies geometrically from
  // `low_hz` to `high_hz`, prepares the coefficients at scale 1 and picks the retuner
  // form from the processor. [any thread]
  static NoiseBank build(std::uint32_t sections, double low_hz, double high_hz, double a,
                         double x) noexcept;
  static NoiseBank build(std::uint32_t sections, double low_hz, double high_hz, double a, double x,
                         bool has_avx, bool has_avx512f) noexcept;
};

// The white noise both forms shape: a 32-bit linear congruential generator mapped to
// [-1, 1).
struct WhiteNoise {
  std::uint32_t state = 1;
  float next() noexcept {
    state = state * 1664525u + 1013904223u;
    return static_cast<float>(static_cast<double>(state >> 8) / 8388607.5 - 1.0);
  }
};

// What a noise source renders into: the caller's white noise, one value a sample, which
// the source shapes in place.
struct NoiseOutput {
  std::span<float> samples;
};

}  // namespace synth
