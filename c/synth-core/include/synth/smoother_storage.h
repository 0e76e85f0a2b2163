#pragma once
// The parameter smoothers of one control node in one voice: one per parameter, at rest
// on the parameter's value, in the precision the compiled node storage chose. Kind 0 is
// binary32, kind 1 binary64, kind 2 binary64 with the value also held scaled by 2^512
// (and a zero low word) for the scaled recurrence. The coefficient is the fraction of
// the remaining distance covered per sample; 1 jumps to the target. [builder thread]

#include <cstdint>
#include <span>
#include <variant>
#include <vector>

#include "synth/parameter_spec.h"
#include "synth/parameter_value_list.h"

namespace synth {

struct Smoother32 {
  float current = 0.0f;
  float target = 0.0f;
  float coefficient = 1.0f;
  friend bool operator==(const Smoother32&, const Smoother32&) = default;
};

struct Smoother64 {
  double current = 0.0;
  double target = 0.0;
  double coefficient = 1.0;
  friend bool operator==(const Smoother64&, const Smoother64&) = default;
};

struct ScaledSmoother {
  double scaled = 0.0;  // value x 2^512
  double low = 0.0;
  double value = 0.0;
  double coefficient = 1.0;
  friend bool operator==(const ScaledSmoother&, const ScaledSmoother&) = default;
};

struct SmootherStorage {
  std::uint8_t kind = 0;
  std::variant<std::vector<Smoother32>, std::vector<Smoother64>, std::vector<ScaledSmoother>>
      smoothers;

  // `count` smoothers, the list of exactly that length. A catalog whose length is not the
  // value count aborts ("complete smoother catalog"); a count beyond either aborts; a kind
  // above 2 is a broken invariant.
  static SmootherStorage create(std::uint8_t kind, std::size_t count,
                                const ParameterValueList& values,
                                std::span<const ParameterSpec> rows, float sample_rate);

  // The coefficients of one smoothing time, exposed for the kinds' own rules.
  static float coefficient32(float smoothing_ms, float sample_rate) noexcept;
  static double coefficient64(float smoothing_ms, float sample_rate) noexcept;
};

}  // namespace synth
