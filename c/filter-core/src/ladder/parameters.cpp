/*
 * Turns the five controls into the coefficients the ladder solver reads, and wraps that solver's
 * step into sample-by-sample processing. Both apply methods clamp the controls, refresh g, k and
 * input_gain where needed, and record in precision which copy of parameters, single or precise, is
 * current. Processing then gains the input, advances the filter by one step and forms ten taps
 * from the result, one filter at a time or in groups of up to eight. The slope functions only
 * blend taps already computed and change no filter.
 */
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>

#include "base/invariant.h"
#include "filter/ladder_filter.h"
#include "ladder/lanes.h"
#include "ladder/solver_limits.h"
#include "ladder/taps.h"

namespace filter {

namespace {

constexpr double kPi = std::numbers::pi;
constexpr float kDefaultResonance = 0.2f;

template <typename T>
T sanitized(T x, T fallback, T lo, T hi) noexcept {
  // An infinity takes the fallback too, not the nearer bound: a cutoff of +infinity gives 1200,
  // not the top. This must come before the comparisons, which would turn a NaN into lo.
  if (!std::isfinite(x)) x = fallback;
  x = x > lo ? x : lo;
  return x < hi ? x : hi;
}

// The highest cutoff; the clamp needs it to reach 20 Hz in binary32.
double top_cutoff(double fs) noexcept {
  const double top = 0.45 * fs;
  // The constant lies 2^-20 under 20, halfway to the next lower binary32 value. That tie rounds to
  // even, to 20, so a top from here up still casts to at least 20.0f. The negated comparison
  // catches a NaN as well.
  if (!(top >= 19.999999046325684)) {
    base::fail_invariant("ladder filter: rate too low for the cutoff range");
  }
  return top;
}

void set_gains(LadderFilter& f, double resonance, double drive, double compensation) noexcept {
  f.k = 4.0 * resonance;
  // Reads the k set just above, so the order matters. With resonance 0.2, compensation 0.5 and
  // drive 20, k is 0.8 and the gain is (0.4 + 1) * 10 = 14.
  f.input_gain = (compensation * f.k + 1.0) * std::pow(10.0, drive / 20.0);
}

}  // namespace

LadderFilter::LadderFilter(float fs) noexcept {
  fs = sanitized(fs, 48000.0f, 8000.0f, 1536000.0f);
  sample_rate = fs;
  const double top = top_cutoff(sample_rate);
  const float top32 = static_cast<float>(top);
  const float fc = top32 < 1200.0f ? top32 : 1200.0f;
  // The cutoff is at most about 0.45 of the rate, which keeps the angle below pi/2, where the
  // tangent has its pole.
  g = std::tan(kPi * static_cast<double>(fc) / sample_rate);
  precision = 0;
  parameters.single[kLadderCutoff] = fc;
  parameters.single[kLadderResonance] = kDefaultResonance;
  parameters.single[kLadderDrive] = 0.0f;
  parameters.single[kLadderSaturation] = 1.0f;
  parameters.single[kLadderPassbandCompensation] = 0.0f;
  k = 4.0 * static_cast<double>(kDefaultResonance);
  // What set_gains would give for these defaults: no compensation and a drive of 0 make it (0 + 1)
  // * 1.
  input_gain = 1.0;
  for (int i = 0; i < 4; ++i) states[i] = outputs[i] = 0.0;
  last_residual = 0.0;
  solver_misses = 0;
  sanitized_values = 0;
  last_iterations = 0;
  for (std::uint64_t& bits : precise_held) bits = 0;
}

void LadderFilter::apply_parameters(const std::array<float, 5>& values) noexcept {
  const float top = static_cast<float>(top_cutoff(sample_rate));
  const float cutoff = sanitized(values[kLadderCutoff], 1200.0f, 20.0f, top);
  const float resonance = sanitized(values[kLadderResonance], kDefaultResonance, 0.0f, 1.25f);
  const float drive = sanitized(values[kLadderDrive], 0.0f, -24.0f, 36.0f);
  const float compensation = sanitized(values[kLadderPassbandCompensation], 0.0f, 0.0f, 1.0f);
  const float saturation = sanitized(values[kLadderSaturation], 1.0f, 0.0f, 1.0f);
  const bool was_precise = precision == 1;
  const auto stored = [&](int i) {
    return was_precise ? static_cast<float>(parameters.precise[i]) : parameters.single[i];
  };
  // After a precise call everything is recomputed: a double can narrow to the very float now
  // given, while g still comes from the double. Otherwise an unchanged cutoff saves the tangent.
  if (was_precise || cutoff != stored(kLadderCutoff))
    g = std::tan(kPi * static_cast<double>(cutoff) / sample_rate);
  // Saturation is not compared, since neither gain depends on it.
  if (was_precise || resonance != stored(kLadderResonance) || drive != stored(kLadderDrive) ||
      compensation != stored(kLadderPassbandCompensation))
    set_gains(*this, resonance, drive, compensation);
  parameters.single[kLadderCutoff] = cutoff;
  parameters.single[kLadderResonance] = resonance;
  parameters.single[kLadderDrive] = drive;
  parameters.single[kLadderSaturation] = saturation;
  parameters.single[kLadderPassbandCompensation] = compensation;
  // Also keeps the next precise call off its shortcut, so precise_held may stay stale here.
  precision = 0;
}

void LadderFilter::apply_parameters_precise(const std::array<double, 5>& values) noexcept {
  const double top = top_cutoff(sample_rate);
  const double cutoff = sanitized(values[kLadderCutoff], 1200.0, 20.0, top);
  // The raw bits, taken before sanitising: a NaN held from call to call matches itself, which it
  // would not do as a double. A zero that changes sign merely takes the full path.
  const std::uint64_t held[4] = {std::bit_cast<std::uint64_t>(values[kLadderResonance]),
                                 std::bit_cast<std::uint64_t>(values[kLadderDrive]),
                                 std::bit_cast<std::uint64_t>(values[kLadderSaturation]),
                                 std::bit_cast<std::uint64_t>(values[kLadderPassbandCompensation])};
  // The other four sanitise to what is stored and leave the gains as they are: a held
  // control set (an envelope on the cutoff, every frame) only follows the cutoff.
  if (precision == 1 && held[0] == precise_held[0] && held[1] == precise_held[1] &&
      held[2] == precise_held[2] && held[3] == precise_held[3]) {
    if (cutoff != parameters.precise[kLadderCutoff]) g = std::tan(kPi * cutoff / sample_rate);
    parameters.precise[kLadderCutoff] = cutoff;
    return;
  }
  const double resonance =
      sanitized(values[kLadderResonance], static_cast<double>(kDefaultResonance), 0.0, 1.25);
  const double drive = sanitized(values[kLadderDrive], 0.0, -24.0, 36.0);
  const double compensation = sanitized(values[kLadderPassbandCompensation], 0.0, 0.0, 1.0);
  const double saturation = sanitized(values[kLadderSaturation], 1.0, 0.0, 1.0);
  const bool was_single = precision == 0;
  const auto stored = [&](int i) {
    return was_single ? static_cast<double>(parameters.single[i]) : parameters.precise[i];
  };
  // Coming from single, the coefficients are recomputed even for equal values, so both apply
  // methods treat a change of precision alike.
  if (was_single || cutoff != stored(kLadderCutoff)) g = std::tan(kPi * cutoff / sample_rate);
  if (was_single || resonance != stored(kLadderResonance) || drive != stored(kLadderDrive) ||
      compensation != stored(kLadderPassbandCompensation))
    set_gains(*this, resonance, drive, compensation);
  parameters.precise[kLadderCutoff] = cutoff;
  parameters.precise[kLadderResonance] = resonance;
  parameters.precise[kLadderDrive] = drive;
  parameters.precise[kLadderSaturation] = saturation;
  parameters.precise[kLadderPassbandCompensation] = compensation;
  precision = 1;
  for (int i = 0; i < 4; ++i) precise_held[i] = held[i];
}

namespace {

double clamp_output(double v) noexcept {
  if (!std::isfinite(v)) return 0.0;
  return clamp_ladder_value(v);
}

}  // namespace

// The lockstep kernel's finish forms its taps with the same ladder_tap_values and the same
// sanitising, so a change to either must be made in both.
LadderOutputsPrecise ladder_taps(const LadderStepResult& s) noexcept {
  const double u = s.u, y1 = s.y[0], y2 = s.y[1], y3 = s.y[2], y4 = s.y[3];
  LadderOutputsPrecise out = ladder_tap_values(u, y1, y2, y3, y4);
  for (double& v : out) v = clamp_output(v);
  return out;
}

namespace {

double gained_input(double x, double gain) noexcept {
  if (!std::isfinite(x)) x = 0.0;
  // Clamped before the gain and not after it, so the product can exceed the ladder's value limit.
  x = clamp_ladder_value(x);
  return x * gain;
}

// The two taps' indices and the upper one's share for the mode and the slope.
template <typename T>
void slope_blend(LadderMode mode, T slope, std::size_t& low, std::size_t& high,
                 T& fraction) noexcept {
  if (!std::isfinite(slope)) slope = T(24);
  slope = slope > T(6) ? slope : T(6);
  slope = slope < T(24) ? slope : T(24);
  // Slopes 6 to 24 map to 0 to 3. A slope of 15 gives b = 1.5, hence i = 1, the taps base + 1 and
  // base + 2, and a fraction of 0.5.
  const T b = slope / T(6) - T(1);
  const auto i = static_cast<unsigned>(std::floor(b));
  if (i >= 4) {
    base::fail_invariant("ladder slope index out of range");
  }
  const std::size_t base = mode == LadderMode::Highpass ? 4 : 0;
  low = base + i;
  // At slope 24, i is 3 and the cap makes high equal low, with a fraction of 0. Uncapped, high
  // would leave the mode's group of four taps.
  high = base + (i < 2 ? i : 2) + 1;
  fraction = b - static_cast<T>(i);
}

template <typename Outputs, typename T>
T slope_response(const Outputs& outputs, LadderMode mode, T slope) noexcept {
  std::size_t low_tap = 0, high_tap = 0;
  T fraction{};
  slope_blend(mode, slope, low_tap, high_tap, fraction);
  const T low = outputs[low_tap];
  const T high = outputs[high_tap];
  return low + (high - low) * fraction;
}

}  // namespace

LadderOutputs LadderFilter::process(float x) noexcept {
  const double wide = static_cast<double>(x);
  const LadderOutputsPrecise precise =
      ladder_taps(ladder_step(*this, gained_input(wide, input_gain), false));
  LadderOutputs out;
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = static_cast<float>(precise[i]);
  return out;
}

LadderOutputsPrecise LadderFilter::process_precise(double x) noexcept {
  return ladder_taps(ladder_step(*this, gained_input(x, input_gain), true));
}

void process_precise_lanes(LadderFilter* const filters[], const double x[],
                           LadderOutputsPrecise out[], std::size_t count) noexcept {
  // Eight at a time: step_lanes runs two four-lane groups side by side.
  for (std::size_t first = 0; first < count; first += 8) {
    // A count of 11 runs as 8 and then 3. The filters of a group must be distinct, because the
    // kernel loads its lanes' states before it stores any.
    const std::size_t lanes = count - first < 8 ? count - first : 8;
    double gained[8];
    for (std::size_t j = 0; j < lanes; ++j)
      gained[j] = gained_input(x[first + j], filters[first + j]->input_gain);
    step_lanes(filters + first, gained, nullptr, out + first, lanes);
  }
}

float ladder_slope_response(const LadderOutputs& outputs, LadderMode mode, float slope) noexcept {
  return slope_response(outputs, mode, slope);
}

double ladder_slope_response(const LadderOutputsPrecise& outputs, LadderMode mode,
                             double slope) noexcept {
  return slope_response(outputs, mode, slope);
}

LadderSlopeBlend ladder_slope_blend(LadderMode mode, double slope) noexcept {
  std::size_t low = 0, high = 0;
  double fraction = 0.0;
  slope_blend(mode, slope, low, high, fraction);
  return {static_cast<std::uint8_t>(low), static_cast<std::uint8_t>(high), fraction};
}

}  // namespace filter
