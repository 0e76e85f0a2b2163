#pragma once
// The trapezoidal (topology-preserving) two-integrator state-variable filter of
// the synthesizer's voices and nodes: one record, binary32, whose coefficients
// follow from the sample rate, a cutoff and a damping factor. The tangent is
// evaluated again only when the clamped cutoff changes.

#include <cstdint>

namespace filter {

struct StateVariableFilter {
  float sample_rate;  // Hz, at least 8000, fixed at construction
  float g;            // tan(pi cutoff / sample_rate)
  float cutoff;       // Hz, 20 .. 0.45 sample_rate
  float k;            // damping
  float a1, a2, a3;   // 1 / (1 + g (g + k)), g a1, g a2
  float ic1eq, ic2eq;
  std::uint8_t mode;  // 0 low-pass, 1 band-pass, 2 high-pass

  // Cutoff min(0.45 fs, 1000) Hz, damping 2, silent states; a non-finite rate
  // is taken as 48000 Hz, a lower one as 8000. [any thread]
  explicit StateVariableFilter(float fs) noexcept;

  // Resonance 0..1 maps to damping 2..0.1 (non-finite: 0); cutoff clamped to
  // 20 .. 0.45 fs (non-finite: 1000 Hz). Unchanged values change nothing. [audio thread]
  void set_cutoff_resonance(float cutoff, float resonance) noexcept;

  // Damping 1/Q with Q clamped to 0.25..32 (non-finite: 1); cutoff as above.
  // [audio thread]
  void set_cutoff_q(float cutoff, float q) noexcept;

  // The three outputs of one step.
  struct Outputs {
    float low, band, high;
  };

  // One sample through the filter, all three outputs at once (`mode`
  // ignored). [audio thread]
  Outputs tick(float x) noexcept {
    const float d = x - ic2eq;
    const float band = a2 * d + a1 * ic1eq;
    const float low = a3 * d + (ic2eq + a2 * ic1eq);
    ic1eq = 2.0f * band - ic1eq;
    ic2eq = 2.0f * low - ic2eq;
    return {low, band, (x - band * k) - low};
  }

  // One sample through the filter; the output follows `mode`. [audio thread]
  float step(float x) noexcept {
    const Outputs out = tick(x);
    if (mode == 0) return out.low;
    if (mode == 1) return out.band;
    return out.high;
  }

 private:
  void apply(float cutoff, float damping) noexcept;
};

}  // namespace filter
