#pragma once
// The catalog row of a modular node parameter, as far as value resolution reads
// it, and the resolution of an authored value into one a node may use.

#include <cstdint>
#include <variant>

namespace synth {

enum class ParameterUnit : std::uint8_t {
  Hertz = 0,
  Milliseconds = 1,
  Semitones = 2,
  Cents = 3,
  Plain = 4,
  Choice = 7,
};

enum class ParameterScale : std::uint8_t { Stepped = 2 };

// A parameter value in the precision the patch gives it.
struct ParameterValue {
  std::variant<float, double> value;
};

struct ParameterSpec {
  float minimum = 0.0f;
  float maximum = 1.0f;
  float default_value = 0.0f;
  std::uint8_t unit = 4;   // ParameterUnit; 0 is hertz
  std::uint8_t scale = 0;  // ParameterScale; 2 rounds to integers
  // A hertz minimum must not exceed 3600 Hz (0.45 x 8000), so that the capped range
  // is never empty; an empty range is a broken invariant and aborts.

  // [any thread] Non-finite -> default, clamped to [minimum, maximum] (hertz
  // maxima also to 0.45 x the sample rate clamped to 8000..384000 Hz; 21600 for a
  // non-finite rate), stepped values rounded half away from zero. Keeps the tag.
  ParameterValue resolve_value(ParameterValue authored, float sample_rate) const noexcept;
};

}  // namespace synth
