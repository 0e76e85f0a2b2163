#pragma once
// The one error value of the patch compiler and of every stage and validator it calls.
// Its first five cases are the instrument build failures, so a reservation or storage
// failure passes into it unchanged.

#include <bit>
#include <cstdint>
#include <string>
#include <variant>

#include "dsp/memory/resources.h"
#include "synth/binding_timing.h"
#include "synth/modular_patch.h"
#include "synth/patch_error.h"

namespace synth {

struct CompileError {
  struct Layout {
    dsp::StorageLayoutError error = dsp::StorageLayoutError::InvalidShape;
    friend bool operator==(const Layout&, const Layout&) = default;
  };
  struct LimitExceeded {
    dsp::StorageSize required;
    dsp::StorageSize retained;
    dsp::ResourceLimits limits;
    friend bool operator==(const LimitExceeded&, const LimitExceeded&) = default;
  };
  struct UnsupportedInstrument {
    friend bool operator==(const UnsupportedInstrument&, const UnsupportedInstrument&) = default;
  };
  struct UnadmittedAssets {
    friend bool operator==(const UnadmittedAssets&, const UnadmittedAssets&) = default;
  };
  struct UnadmittedPreparation {
    friend bool operator==(const UnadmittedPreparation&, const UnadmittedPreparation&) = default;
  };
  struct Invalid {
    std::string message;
    friend bool operator==(const Invalid&, const Invalid&) = default;
  };
  struct InvalidValue32 {
    ParameterAddress key;
    float value = 0.0f;
    // Bit patterns, so that a NaN equals itself.
    friend bool operator==(const InvalidValue32& a, const InvalidValue32& b) noexcept {
      return a.key == b.key && std::bit_cast<std::uint32_t>(a.value) ==
                                   std::bit_cast<std::uint32_t>(b.value);
    }
  };
  struct InvalidValue64 {
    ParameterAddress key;
    double value = 0.0;
    friend bool operator==(const InvalidValue64& a, const InvalidValue64& b) noexcept {
      return a.key == b.key && std::bit_cast<std::uint64_t>(a.value) ==
                                   std::bit_cast<std::uint64_t>(b.value);
    }
  };
  struct Tuning {
    std::string message;
    friend bool operator==(const Tuning&, const Tuning&) = default;
  };
  // The spectral bank validation's own failure record.
  struct SpectralBank {
    PatchError error;
    friend bool operator==(const SpectralBank&, const SpectralBank&) = default;
  };
  struct Timing {
    TimingError error;
    friend bool operator==(const Timing&, const Timing&) = default;
  };

  // In declaration order; two further cases belong to stages that do not raise them.
  std::variant<Layout, LimitExceeded, UnsupportedInstrument, UnadmittedAssets,
               UnadmittedPreparation, Invalid, InvalidValue32, InvalidValue64, Tuning,
               SpectralBank, Timing>
      value;

  static CompileError invalid(std::string message) { return {Invalid{std::move(message)}}; }
  static CompileError invalid(const PatchError& error) { return {Invalid{error.message}}; }
  static CompileError tuning(std::string message) { return {Tuning{std::move(message)}}; }
  static CompileError layout(dsp::StorageLayoutError error) { return {Layout{error}}; }
  // A reservation failure, case for case.
  static CompileError of_resource(const dsp::ResourceError& error);

  // The message of the Invalid and Tuning cases, else empty.
  std::string_view message() const noexcept;

  friend bool operator==(const CompileError&, const CompileError&) = default;
};

// Debug forms: "NodeId(3)"; "ParameterKey { node: NodeId(3), parameter: PartialRatio(2) }";
// "InvalidValue32 { key: …, value: Binary32(0.5) }"; "Invalid(\"…\")".
std::string debug_text(const ParameterAddress& key);
std::string debug_text(const Endpoint& endpoint);
std::string debug_text(const CompileError& error);

}  // namespace synth
