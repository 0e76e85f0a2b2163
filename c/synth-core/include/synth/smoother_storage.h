#pragma once
// The parameter smoothers of one control node in one voice: one per parameter, at rest
// on the parameter's value, in the precision the compiled node storage chose. Kind 0 is
// binary32, kind 1 binary64, kind 2 binary64 with the value also held scaled by 2^512
// (and a zero low word) for the scaled recurrence. The coefficient is the fraction of
// the remaining distance covered per sample; 1 jumps to the target. Built on the builder
// thread; targets, frames, snaps and checkpoint copies run on the voice's audio thread
// and allocate nothing.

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

// The current value is (scaled + low) x 2^-512, held as an unevaluated sum; `value` is
// the target.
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

  std::size_t size() const noexcept;

  // A target in range replaces the old one; a non-finite one (or, scaled, one beyond the
  // binary32 range) is dropped. A binary64 value into binary32 storage and an index out
  // of range are broken invariants.
  void set_target(std::size_t index, ParameterValue value) noexcept;
  // Element i's target in the storage's precision.
  ParameterValue target(std::size_t index) const noexcept;

  // One frame of every active smoother (the set bits of `first`, then of each block whose
  // summary bit is set), writing its current value to `out` at its parameter index and
  // clearing the bits of those that stopped moving (and summary bits of emptied blocks).
  void advance(std::span<float> out, std::uint64_t& first, std::span<std::uint64_t> blocks,
               std::uint64_t& summary) noexcept;
  void advance(std::span<double> out, std::uint64_t& first, std::span<std::uint64_t> blocks,
               std::uint64_t& summary) noexcept;
  // Every current value to its target, written out for min(out, storage) parameters.
  void snap(std::span<float> out) noexcept;
  void snap(std::span<double> out) noexcept;
  // The checkpoint twin's smoothers, bit for bit; another kind or length aborts.
  void copy_from(const SmootherStorage& source) noexcept;

  // The coefficients of one smoothing time, exposed for the kinds' own rules.
  static float coefficient32(float smoothing_ms, float sample_rate) noexcept;
  static double coefficient64(float smoothing_ms, float sample_rate) noexcept;
};

}  // namespace synth
