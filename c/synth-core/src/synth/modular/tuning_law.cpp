/*
 * Computes an oscillator frequency from control inputs and tuning parameters, and separately
 * resolves an authored parameter value into the range its spec allows at a given sample rate.
 */
#include "synth/tuning_law.h"

#include <bit>
#include <cmath>

#include "synth/numeric.h"
#include "synth/parameter_spec.h"

namespace synth {

float TuningLaw::frequency(TuningCache& cache, std::span<const float> inputs,
                           std::span<const float> parameters) noexcept {
  if (inputs.size() < 3 || parameters.size() < 3) {
    invariant_failure("tuning law: fewer than three inputs or parameters");
  }
  // The sum is in semitones, with parameters[2] in hundredths: 50, 12 and an input of 0 give 12.5.
  float s = parameters[2] / 100.0f + parameters[1] + inputs[1];
  s = clamp_keep_nan(s, -192.0f, 192.0f);
  const float multiplier = cached_semitone_ratio(cache.semitone_bits, cache.multiplier, s);
  // inputs[2] is added after the ratio, so it shifts the result by a fixed amount at every pitch.
  return inputs[2] + (inputs[0] * parameters[0]) * multiplier;
}

namespace {

template <typename T>
T resolve(T v, T fallback, T lo, T hi, bool stepped) noexcept {
  if (!std::isfinite(v)) v = fallback;
  v = clamp_keep_nan(v, lo, hi);
  return stepped ? std::round(v) : v;
}

}  // namespace

ParameterValue ParameterSpec::resolve_value(ParameterValue authored,
                                            float sample_rate) const noexcept {
  float cap = 21600.0f;
  if (std::isfinite(sample_rate)) cap = clamp_keep_nan(sample_rate, 8000.0f, 384000.0f) * 0.45f;
  const float lo = minimum;
  float hi = maximum;
  // A NaN maximum also takes the cap, which is about 21600 at 48000.
  if (unit == ParameterUnit::Hertz && (std::isnan(hi) || cap < hi)) {
    hi = cap;
  }
  // Written as a negation so that a NaN bound fails too.
  if (!(lo <= hi)) invariant_failure("parameter value: the capped range is empty");
  const bool stepped = scale == ParameterScale::Stepped;
  if (const double* d = std::get_if<double>(&authored.value)) {
    return {resolve<double>(*d, default_value, lo, hi, stepped)};
  }
  return {resolve<float>(std::get<float>(authored.value), default_value, lo, hi, stepped)};
}

}  // namespace synth
