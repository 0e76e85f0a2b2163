/*
 * Runs a tuned feedback comb: a delay line read between two samples, a one-pole damping filter,
 * and a gain that feeds the result back into the line. plan_comb_layout sizes the line, make or
 * build allocates it, and process_frame then runs once per frame without allocating. Each frame
 * first lets update_controls turn inputs and parameters into sanitized controls, and
 * CombLoop::design is run again only when a control that shapes the loop has changed. The layout,
 * the history length and the design must stay consistent, since the read positions rely on the
 * delay fitting the history.
 */
#include <algorithm>
#include <bit>
#include <cmath>
#include <complex>
#include <limits>
#include <numbers>

#include "dsp/invariant.h"
#include "synth/comb_resonator.h"
#include "synth/numeric.h"

namespace synth {

namespace {

double bounded(double x, double low, double high, double fallback) noexcept {
  if (!std::isfinite(x)) return fallback;
  return std::clamp(x, low, high);
}

// NaN fails the first test and counts as 0. The bound is 2^64, the first double that does not fit;
// converting it or anything larger would be undefined.
std::uint64_t saturated_count(double x) noexcept {
  if (!(x > 0.0)) return 0;
  if (x >= 18446744073709551616.0) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(x);
}

double finite_or_zero(double x) noexcept {
  return std::isfinite(x) ? x : 0.0;
}

// A binary32 output: clamped to the largest finite binary32, not finite gives 0.
float output_value(double x) noexcept {
  if (!std::isfinite(x)) return 0.0f;
  return static_cast<float>(std::clamp(x, -3.4028234663852886e38, 3.4028234663852886e38));
}

}  // namespace

std::string_view message(CombConstructionError e) noexcept {
  switch (e) {
    case CombConstructionError::InvalidSampleRate:
      return "comb sample rate must be finite and in 8000..=1536000 Hz";
    case CombConstructionError::InvalidMinimumFrequency:
      return "comb construction minimum must be in 20..=1000 Hz";
    case CombConstructionError::HistoryCapacityOverflow:
      return "comb history capacity or byte count exceeds addressable memory";
  }
  return "";
}

std::string_view variant_name(CombConstructionError e) noexcept {
  switch (e) {
    case CombConstructionError::InvalidSampleRate:
      return "InvalidSampleRate";
    case CombConstructionError::InvalidMinimumFrequency:
      return "InvalidMinimumFrequency";
    case CombConstructionError::HistoryCapacityOverflow:
      return "HistoryCapacityOverflow";
  }
  return "";
}

// Reports bad arguments as a value instead of stopping. 44100 Hz with a 1000 Hz minimum gives
// 44.1, rounded up to 45, so 49 slots and 392 bytes. The slots beyond one period leave room for
// the second interpolation read, one sample older than the whole delay.
std::expected<CombLayout, CombConstructionError> plan_comb_layout(
    double render_rate, std::int32_t minimum_frequency_hz) noexcept {
  if (!std::isfinite(render_rate) || render_rate < 8000.0 || render_rate > 1536000.0)
    return std::unexpected(CombConstructionError::InvalidSampleRate);
  if (minimum_frequency_hz < 20 || minimum_frequency_hz > 1000)
    return std::unexpected(CombConstructionError::InvalidMinimumFrequency);
  const double samples = std::ceil(render_rate / minimum_frequency_hz);
  // Unreachable within the ranges above, kept so that the byte count stays addressable
  // whatever the limits become.
  constexpr double kMaxSamples =
      static_cast<double>(std::numeric_limits<std::ptrdiff_t>::max() / 8 - 4);
  if (!(samples <= kMaxSamples))
    return std::unexpected(CombConstructionError::HistoryCapacityOverflow);
  CombLayout layout;
  layout.sample_rate = render_rate;
  layout.minimum_frequency_hz = minimum_frequency_hz;
  layout.capacity = static_cast<std::uint64_t>(samples) + 4;
  layout.bytes = layout.capacity * 8;
  return layout;
}

// Values that are not finite take a fixed fallback, finite ones are clamped. The frequency never
// goes below the layout minimum, because a longer period would not fit the history.
CombControls CombControls::sanitized(const CombLayout& layout) const noexcept {
  const double low = static_cast<double>(layout.minimum_frequency_hz);
  CombControls c;
  // std::clamp needs low <= high, which the max guarantees. In a planned layout an eighth of the
  // rate is at least 1000 Hz, so the minimum never exceeds it.
  c.frequency = std::clamp(std::isfinite(frequency) ? frequency : 440.0, low,
                           std::max(low, layout.sample_rate * 0.125));
  c.feedback = bounded(feedback, -kCombFeedbackLimit, kCombFeedbackLimit, 0.8);
  c.damping = bounded(damping, 0.0, 0.95, 0.25);
  c.decay_ms = bounded(decay_ms, 50.0, 60000.0, 1000.0);
  c.excitation_gain = bounded(excitation_gain, 0.0, 4.0, 1.0);
  c.output_gain = bounded(output_gain, -4.0, 4.0, 1.0);
  c.mix = bounded(mix, 0.0, 1.0, 1.0);
  return c;
}

// Solves for the delay and gain at which the loop repeats itself at the wanted frequency. The loop
// is evaluated at a partial that turns by omega and shrinks by exp(-k) each sample; k is 0 in
// Feedback mode, where the gain is given and only the tuning is solved.
CombDesign CombLoop::design(const CombLayout& layout, CombMode mode,
                            const CombControls& raw) noexcept {
  using std::numbers::pi;
  const CombControls c = raw.sanitized(layout);
  const double fs = layout.sample_rate;
  const double f = c.frequency;
  const double d = c.damping;
  const double omega = 2.0 * pi * f / fs;
  if (!(omega >= 0.0)) dsp::invariant_failure("comb design: negative or NaN loop frequency");

  double k = 0.0, s = 1.0;
  if (mode == CombMode::Feedback) {
    s = c.feedback < 0.0 ? -1.0 : 1.0;
  } else {
    // Over decay_ms worth of samples the factor exp(-k) multiplies up to exp(-6.9078) = 0.001, a
    // fall of 60 dB.
    k = 6.907755278982137 / (c.decay_ms * fs * 0.001);
    s = mode == CombMode::DecayNegative ? -1.0 : 1.0;
  }
  const double m = std::exp(k);

  // Phase lag of the damping filter at the partial. The product m * d stays below 1 (at most about
  // 0.967, at 8000 Hz and 50 ms), so the second argument is positive and the lag is under a
  // quarter turn.
  const double phi = std::atan2(m * d * std::sin(omega), 1.0 - m * d * std::cos(omega));
  // A negative gain already contributes half a turn, so the delay has to supply only the other
  // half.
  const double turn = s > 0.0 ? 2.0 * pi : pi;
  // The filter's lag is taken off so that damping does not detune the loop. 440 Hz at 48000 Hz
  // without damping gives 109.09 samples: n is 109 and the rest goes to interpolation.
  const double delay = (turn - phi) / omega;
  const std::uint64_t n = saturated_count(std::floor(delay));
  const double theta = std::clamp((delay - static_cast<double>(n)) * omega, 0.0, omega);
  // The weight for which (1 - w) + w * m * exp(-i * omega) lags by exactly theta. The plain
  // fraction of a sample would be only approximately in tune.
  const double w =
      std::clamp(std::sin(theta) / (std::sin(theta) + m * std::sin(omega - theta)), 0.0, 1.0);

  double target = c.feedback;
  if (mode != CombMode::Feedback) {
    const std::complex<double> back = m * std::exp(std::complex<double>(0.0, -omega));
    const double tap = std::abs((1.0 - w) + w * back);
    const double damper = (1.0 - d) / std::abs(1.0 - d * back);
    // Makes the gain of one trip round the loop exactly 1 at the decaying partial. With a
    // 100-sample delay, no damping and 1000 ms at 48000 Hz, k is about 0.000144 and the target
    // about 0.9857.
    target = s / (std::exp(static_cast<double>(n) * k) * tap * damper);
  }

  CombDesign out;
  out.rate = fs;
  // Keeps the request before clamping, because update_controls compares against it to detect a new
  // request.
  out.frequency_target = std::isfinite(raw.frequency) ? raw.frequency : 440.0;
  out.tuning_frequency = f;
  out.delay_samples = n;
  out.interpolation_weight = w;
  out.target_feedback = target;
  // The requested decay needs more feedback than is allowed, so the comb will ring for less time
  // than asked.
  out.decay_limited = mode != CombMode::Feedback && std::abs(target) > kCombFeedbackLimit;
  out.actual_feedback = std::clamp(target, -kCombFeedbackLimit, kCombFeedbackLimit);
  out.damping = d;
  out.decay_ms = c.decay_ms;
  out.decay_factor = std::exp(-k);
  return out;
}

CombResonatorState CombResonatorState::make(const CombLayout& layout, CombMode mode) {
  CombResonatorState state;
  state.layout = layout;
  state.mode = mode;
  state.design = CombLoop::design(layout, mode, state.controls);
  state.history.assign(static_cast<std::size_t>(layout.capacity), 0.0);
  return state;
}

// Converts the prepared layout and applies the parameters with all inputs at zero. For finite
// parameters that requests 0 Hz, so the design sits at the layout minimum until process_frame
// brings real inputs.
CombResonatorState CombResonatorState::build(const comb_memory::CombLayout& prepared,
                                             std::uint8_t variant,
                                             std::span<const float> parameters) {
  if (variant > 2) dsp::invariant_failure("comb resonator: construction variant");
  CombLayout layout;
  layout.sample_rate = prepared.sample_rate;
  layout.minimum_frequency_hz = prepared.minimum_frequency_hz;
  layout.capacity = prepared.capacity;
  layout.bytes = prepared.bytes;
  CombResonatorState state = make(layout, static_cast<CombMode>(variant));
  const float zeros[kCombInputs] = {};
  state.update_controls(zeros, parameters);
  return state;
}

void CombResonatorState::update_controls(std::span<const float> in,
                                         std::span<const float> p) noexcept {
  if (in.size() < kCombInputs || p.size() < kCombParameters) {
    dsp::invariant_failure("comb resonator: fewer inputs or parameters than the node reads");
  }
  // A sum in semitones, with p[2] in hundredths: p[1] = 11 and p[2] = 100 give 12, a ratio of 2.
  // NaN passes both limits and ends as the 440 Hz fallback in sanitized.
  float s = p[2] / 100.0f + p[1] + in[2];
  if (s < -192.0f) s = -192.0f;
  if (s > 192.0f) s = 192.0f;
  const std::uint32_t bits = std::bit_cast<std::uint32_t>(s);
  // Comparing bits skips exp2 while the transposition holds still, even when it is NaN, which
  // would never equal itself.
  if (bits != transposition_bits) {
    transposition_bits = bits;
    transposition_ratio = std::exp2(s / 12.0f);
  }
  CombControls raw;
  raw.frequency = static_cast<double>(in[3] + in[1] * p[0] * transposition_ratio);
  if (mode == CombMode::Feedback) {
    raw.feedback = static_cast<double>(p[3]) + static_cast<double>(in[4]);
    // The control a mode does not use is held constant so that it cannot trigger a new design.
    raw.decay_ms = 1000.0;
  } else {
    raw.feedback = 0.8;
    raw.decay_ms = static_cast<double>(p[3]) + static_cast<double>(in[6]);
  }
  raw.damping = static_cast<double>(p[4]) + static_cast<double>(in[5]);
  raw.excitation_gain = p[5];
  raw.output_gain = p[6];
  raw.mix = static_cast<double>(p[7]) + static_cast<double>(in[7]);
  const CombControls c = raw.sanitized(layout);
  // The unclamped request is compared too: moving from 5 to 10 Hz leaves the clamped frequency
  // alone, yet frequency_target must follow. Gains and mix are absent from the test because the
  // design does not depend on them.
  const double request = std::isfinite(raw.frequency) ? raw.frequency : 440.0;
  if (!same_bits(c.frequency, controls.frequency) || !same_bits(c.feedback, controls.feedback) ||
      !same_bits(c.damping, controls.damping) || !same_bits(c.decay_ms, controls.decay_ms) ||
      !same_bits(request, design.frequency_target)) {
    design = CombLoop::design(layout, mode, raw);
  }
  controls = c;
}

// Leaves the old samples in place and costs the same for any history length. With fill at 0,
// process_frame cannot reach them.
void CombResonatorState::invalidate() noexcept {
  damped = 0.0;
  write_position = 0;
  fill = 0;
}

void CombResonatorState::process_frame(std::span<const float> in, std::span<const float> p,
                                       std::span<float> out) noexcept {
  if (in.size() < kCombInputs || p.size() < kCombParameters || out.size() != kCombOutputs) {
    dsp::invariant_failure("comb resonator: port or parameter counts");
  }
  const bool high = in[8] > 0.0f;
  // Only a rising input clears the loop, so holding it high does not mute the comb. This comes
  // before the reads so that the same frame already starts from silence.
  if (high && !reset_high) invalidate();
  reset_high = high;
  update_controls(in, p);

  const std::uint64_t capacity = history.size();
  const std::uint64_t d = design.delay_samples;
  const double w = design.interpolation_weight;
  // Reads the sample written d frames ago; fill guards against slots not written since the last
  // reset. Adding capacity first keeps the unsigned index from wrapping: capacity 10, position 2
  // and d = 3 give slot 9.
  const double a = d >= 1 && d <= fill ? history[(write_position + capacity - d) % capacity] : 0.0;
  const double b = d < fill ? history[(write_position + capacity - d - 1) % capacity] : 0.0;
  // The stages of the loop replace a value that is not finite by 0, since one stored in the
  // history would keep circulating.
  const double wet = finite_or_zero((1.0 - w) * a + w * b);
  const double m = design.damping;
  const double filtered = finite_or_zero((1.0 - m) * wet + m * damped);
  damped = filtered;
  const double audio_in = std::isfinite(in[0]) ? static_cast<double>(in[0]) : 0.0;
  const double dry = finite_or_zero(controls.excitation_gain * audio_in);
  const double feedback = finite_or_zero(design.actual_feedback * filtered);
  const double loop = finite_or_zero(dry + feedback);
  // Written after both reads, because this slot holds the oldest sample, which a delay equal to
  // the capacity still needs.
  history[write_position] = loop;
  write_position = (write_position + 1) % capacity;
  fill = std::min(fill + 1, capacity);
  const double mix = controls.mix;
  const double audio = finite_or_zero((mix * wet + (1.0 - mix) * dry) * controls.output_gain);

  out[0] = output_value(audio);
  out[1] = output_value(wet);
  out[2] = output_value(dry);
  out[3] = output_value(loop);
  out[4] = output_value(filtered);
  out[5] = output_value(feedback);
  out[6] = output_value(design.actual_feedback);
  out[7] = output_value(static_cast<double>(d) + w);
  out[8] = design.decay_limited ? 1.0f : 0.0f;
  out[9] = output_value(design.tuning_frequency);
}

// Copies into the existing history without allocating, so both sides must have the same length.
// That is checked before anything changes.
void CombResonatorState::copy_from_checkpoint(const CombResonatorState& other) noexcept {
  if (history.size() != other.history.size()) {
    dsp::invariant_failure(
        "source slice length does not match destination slice length (comb history)");
  }
  std::copy(other.history.begin(), other.history.end(), history.begin());
  layout = other.layout;
  mode = other.mode;
  controls = other.controls;
  design = other.design;
  write_position = other.write_position;
  fill = other.fill;
  transposition_bits = other.transposition_bits;
  transposition_ratio = other.transposition_ratio;
  damped = other.damped;
  reset_high = other.reset_high;
}

}  // namespace synth
