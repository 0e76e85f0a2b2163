#pragma once
// The four-stage zero-delay-feedback ladder with adjustable tanh saturation. One
// record serves two arithmetic forms: binary32 parameters with the basic solver
// (voice models) and binary64 parameters with the accurate solver (the modular
// node). Both keep their coefficients and states in binary64. The tangent and the
// power of ten are evaluated only when their inputs change, and once more after
// every switch of form.

#include <array>
#include <cstddef>
#include <cstdint>

namespace filter {

// Parameter order of both layouts.
enum LadderParameter : int {
  kLadderCutoff = 0,                // Hz, 20 .. 0.45 fs, default 1200
  kLadderResonance = 1,             // 0 .. 1.25, default 0.2
  kLadderDrive = 2,                 // dB, -24 .. 36, default 0
  kLadderSaturation = 3,            // tanh share of each stage, 0 .. 1, default 1
  kLadderPassbandCompensation = 4,  // 0 .. 1, default 0
};

enum class LadderMode : std::uint8_t { Lowpass = 0, Highpass = 1 };

// y1..y4 (low-pass 1..4 poles), high-pass 1..4 poles, band-pass 2 and 4 poles.
using LadderOutputs = std::array<float, 10>;
using LadderOutputsPrecise = std::array<double, 10>;

// The tangents, exponentials exp(-2 |y|) and neighbour tangent differences of the stage
// outputs of the last accurate residual, keyed by the outputs' bits: a sample's first
// guess is the last sample's solution, so its residual only evaluates the input stage
// anew.
struct LadderStageMemo {
  bool valid = false;
  std::uint64_t y_bits[4] = {};
  double tanh[4] = {};
  double exp[4] = {};
  double difference[3] = {};  // tanh y_i - tanh y_(i+1)
};

struct LadderFilter {
  std::uint32_t precision;  // form of `parameters`: 0 binary32, 1 binary64
  union {
    float single[5];
    double precise[5];
  } parameters;
  double sample_rate;
  double g;           // tan(pi fc / fs), the stage integrator gain
  double k;           // feedback gain, 4 resonance
  double input_gain;  // (compensation k + 1) 10^(drive / 20)
  double states[4];
  double outputs[4];  // last sample's stage outputs, the next solve's first guess
  double last_residual;
  std::uint64_t solver_misses;     // saturating
  std::uint64_t sanitized_values;  // saturating
  std::uint8_t last_iterations;
  LadderStageMemo memo;
  // The resonance, drive, saturation and compensation the last binary64 apply was given,
  // as given (bits): while they and the form hold, an apply only follows the cutoff.
  std::uint64_t precise_held[4];

  // Defaults at a rate clamped to 8000 .. 1536000 Hz (48000 when not finite).
  // [any thread]
  explicit LadderFilter(float fs) noexcept;

  // Sanitise (non-finite: the default, then clamp), store, update the
  // coefficients. [audio thread]
  void apply_parameters(const std::array<float, 5>& values) noexcept;
  void apply_parameters_precise(const std::array<double, 5>& values) noexcept;

  // One sample: basic solver and binary32 outputs, or the accurate solver and
  // binary64 outputs. A non-finite input counts as 0. [audio thread]
  LadderOutputs process(float x) noexcept;
  LadderOutputsPrecise process_precise(double x) noexcept;
};

// process_precise of filters[i] on x[i] for i < count, each output, state and memo bit for
// bit what process_precise gives: the Newton solves of four filters at a time run in
// lockstep, so each four-lane math call serves up to four filters. The filters must be
// distinct. [audio thread]
void process_precise_lanes(LadderFilter* const filters[], const double x[],
                           LadderOutputsPrecise out[], std::size_t count) noexcept;

// The 1- to 4-pole response of the mode's group blended for a slope of 6 .. 24 dB
// per octave (non-finite: 24). [audio thread]
float ladder_slope_response(const LadderOutputs& outputs, LadderMode mode, float slope) noexcept;
double ladder_slope_response(const LadderOutputsPrecise& outputs, LadderMode mode,
                             double slope) noexcept;

// The two taps the binary64 slope response blends and the share of the upper one, a function
// of the mode and the slope alone: ladder_slope_response(o, mode, slope) is
// o[low] + (o[high] - o[low]) * fraction. [audio thread]
struct LadderSlopeBlend {
  std::uint8_t low = 0;
  std::uint8_t high = 1;
  double fraction = 0.0;
};
LadderSlopeBlend ladder_slope_blend(LadderMode mode, double slope) noexcept;
inline double ladder_blended_response(const LadderOutputsPrecise& outputs,
                                      const LadderSlopeBlend& blend) noexcept {
  const double low = outputs[blend.low];
  const double high = outputs[blend.high];
  return low + (high - low) * blend.fraction;
}

// The implicit equations of one sample: four trapezoidal stages
// y_i = s_i + G (sigma(y_(i-1)) - sigma(y_i)) with y0 = u = x - k y4 and
// sigma(v) = c tanh(v) + (1 - c) v.
struct LadderSolveInput {
  double s[4];
  double G;
  double k;
  double c;
  double x;
};

// Residuals, the Jacobian's nonzero entries and (accurate form) the scale of the
// terms of each residual.
struct LadderResidual {
  double r[4];
  double diagonal[4];
  double sub[3];  // G sigma'(y1), G sigma'(y2), G sigma'(y3)
  double corner;  // d r1 / d y4
  double scale[4];
};

struct LadderSolution {
  double y[4];
  std::uint8_t iterations;  // 0 .. 16
  double residual;
  // Accurate form: scaled_max_ratio of the residual at y, which the step checks against
  // the tolerance without evaluating it again. Basic form: 0.
  double scaled_residual;
};

struct LadderStepResult {
  double u;
  double y[4];
};

// Solves one sample, checks and sanitises it and advances the states.
// [audio thread]
LadderStepResult ladder_step(LadderFilter& filter, double x, bool accurate) noexcept;
// ladder_step(filters[i], x[i], true) for i < count, four distinct filters' solves in
// lockstep. [audio thread]
void ladder_step_lanes(LadderFilter* const filters[], const double x[], LadderStepResult out[],
                       std::size_t count) noexcept;

LadderSolution solve_ladder_basic(const LadderSolveInput& input, const double guess[4]) noexcept;
LadderSolution solve_ladder_precise(const LadderSolveInput& input, const double guess[4]) noexcept;
LadderResidual ladder_residual_basic(const LadderSolveInput& input, const double y[4]) noexcept;
LadderResidual ladder_residual_precise(const LadderSolveInput& input, const double y[4]) noexcept;

// tanh(a) - tanh(b) without cancellation between close arguments of one sign.
double ladder_tanh_difference(double a, double b) noexcept;

// max over i of |r_i| / e_i: 0 for r_i = e_i = 0, +infinity for a nonzero r_i
// over e_i = 0 or for any non-finite value. [any thread]
double scaled_max_ratio(const double r[4], const double e[4]) noexcept;

}  // namespace filter
