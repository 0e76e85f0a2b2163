#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <numbers>

#include "dsp/invariant.h"
#include "synth/comb_resonator.h"

namespace synth {

namespace {

double bounded(double x, double low, double high, double fallback) noexcept {
  if (!std::isfinite(x)) return fallback;
  return std::clamp(x, low, high);
}

std::uint64_t saturated_count(double x) noexcept {
  if (!(x > 0.0)) return 0;
  if (x >= 18446744073709551616.0) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(x);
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

CombControls CombControls::sanitized(const CombLayout& layout) const noexcept {
  const double low = static_cast<double>(layout.minimum_frequency_hz);
  CombControls c;
  c.frequency = std::clamp(std::isfinite(frequency) ? frequency : 440.0, low,
                           std::max(low, layout.sample_rate * 0.125));
  c.feedback = bounded(feedback, -kCombFeedbackLimit, kCombFeedbackLimit, 0.8);
  c.damping = bounded(damping, 0.0, 0.95, 0.25);
  c.decay_ms = bounded(decay_ms, 50.0, 60000.0, 1000.0);
  c.excitation_gain = bounded(excitation_gain, -4.0, 4.0, 1.0);
  c.output_gain = bounded(output_gain, 0.0, 4.0, 1.0);
  c.mix = bounded(mix, 0.0, 1.0, 1.0);
  return c;
}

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
    k = 6.907755278982137 / (c.decay_ms * fs * 0.001);
    s = mode == CombMode::DecayNegative ? -1.0 : 1.0;
  }
  const double m = std::exp(k);

  const double phi = std::atan2(m * d * std::sin(omega), 1.0 - m * d * std::cos(omega));
  const double turn = s > 0.0 ? 2.0 * pi : pi;
  const double delay = (turn - phi) / omega;
  const std::uint64_t n = saturated_count(std::floor(delay));
  const double theta = std::clamp((delay - static_cast<double>(n)) * omega, 0.0, omega);
  const double w =
      std::clamp(std::sin(theta) / (std::sin(theta) + m * std::sin(omega - theta)), 0.0, 1.0);

  double target = c.feedback;
  if (mode != CombMode::Feedback) {
    const std::complex<double> back = m * std::exp(std::complex<double>(0.0, -omega));
    const double tap = std::abs((1.0 - w) + w * back);
    const double damper = (1.0 - d) / std::abs(1.0 - d * back);
    target = s / (std::exp(static_cast<double>(n) * k) * tap * damper);
  }

  CombDesign out;
  out.rate = fs;
  out.frequency_target = std::isfinite(raw.frequency) ? raw.frequency : 440.0;
  out.tuning_frequency = f;
  out.delay_samples = n;
  out.interpolation_weight = w;
  out.target_feedback = target;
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

}  // namespace synth
