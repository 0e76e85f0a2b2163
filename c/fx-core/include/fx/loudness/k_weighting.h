#pragma once
// The K-weighting of programme loudness: a high-frequency shelf followed by the
// revised low-frequency B-curve high-pass, two biquads in transposed direct
// form II, in double precision so that long programmes do not drift.

namespace fx::loudness {

struct Biquad {
  double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
};

struct KWeightingCoefficients {
  Biquad shelf;
  Biquad high_pass;
};

// The coefficients at `rate` Hz, clamped to 8000..768000 (NaN: 48000). [any thread]
KWeightingCoefficients k_weighting_coefficients(double rate) noexcept;

// One channel of K-weighting, zero state.
class KWeighting {
 public:
  explicit KWeighting(double rate) noexcept : coefficients_(k_weighting_coefficients(rate)) {}

  // One sample in, one K-weighted sample out. [audio thread]
  double process(double x) noexcept {
    x = step(coefficients_.shelf, shelf_, x);
    return step(coefficients_.high_pass, high_pass_, x);
  }
  // Zero state, coefficients kept. [audio thread]
  void reset() noexcept { shelf_ = high_pass_ = {}; }
  const KWeightingCoefficients& coefficients() const noexcept { return coefficients_; }

 private:
  struct State {
    double s1 = 0.0, s2 = 0.0;
  };
  static double step(const Biquad& c, State& s, double x) noexcept {
    const double y = c.b0 * x + s.s1;
    s.s1 = c.b1 * x - c.a1 * y + s.s2;
    s.s2 = c.b2 * x - c.a2 * y;
    return y;
  }

  KWeightingCoefficients coefficients_;
  State shelf_, high_pass_;
};

// The left and right filters of a stereo measurement.
struct KWeightingPair {
  explicit KWeightingPair(double rate) noexcept : left(rate), right(rate) {}
  void reset() noexcept {
    left.reset();
    right.reset();
  }
  KWeighting left;
  KWeighting right;
};

}  // namespace fx::loudness
