#pragma once
// Small value types the modular graph passes between the compiler, the host and the
// voices, and their diagnostic text forms (broken-invariant reports and debugging output
// only, never the user interface).

#include <cstdint>
#include <functional>
#include <string>

#include "synth/parameter_spec.h"

namespace synth {

// 32-bit identities of a patch node, a sample bank, a spectral bank and a wavetable bank.
struct NodeId {
  std::uint32_t value = 0;
  friend bool operator==(const NodeId&, const NodeId&) = default;
};
struct SampleId {
  std::uint32_t value = 0;
  friend bool operator==(const SampleId&, const SampleId&) = default;
};
struct SpectrumId {
  std::uint32_t value = 0;
  friend bool operator==(const SpectrumId&, const SpectrumId&) = default;
};
struct WavetableId {
  std::uint32_t value = 0;
  friend bool operator==(const WavetableId&, const WavetableId&) = default;
};

// One parameter of one node.
struct ParameterAddress {
  NodeId node;
  ParameterKey parameter;
  friend bool operator==(const ParameterAddress&, const ParameterAddress&) = default;
};

// The arithmetic a program runs in.
enum class NumericSemantics : std::uint8_t { LegacyF32 = 0, Binary64 = 1 };

// "NodeId(3)", in decimal or, when asked, lowercase hexadecimal ("NodeId(ff)").
std::string to_string(NodeId id, bool hexadecimal = false);
std::string to_string(SampleId id, bool hexadecimal = false);
std::string to_string(SpectrumId id, bool hexadecimal = false);
std::string to_string(WavetableId id, bool hexadecimal = false);
// "Binary32(0.5)", "Binary64(NaN)": the shortest text that reads back to the same value.
std::string to_string(const ParameterValue& value);
// "LegacyF32", "Binary64"; "Invalid(n)" for another byte.
std::string to_string(NumericSemantics semantics);

}  // namespace synth

template <>
struct std::hash<synth::NodeId> {
  std::size_t operator()(const synth::NodeId& id) const noexcept {
    return std::hash<std::uint32_t>{}(id.value);
  }
};
template <>
struct std::hash<synth::SampleId> {
  std::size_t operator()(const synth::SampleId& id) const noexcept {
    return std::hash<std::uint32_t>{}(id.value);
  }
};
template <>
struct std::hash<synth::SpectrumId> {
  std::size_t operator()(const synth::SpectrumId& id) const noexcept {
    return std::hash<std::uint32_t>{}(id.value);
  }
};
template <>
struct std::hash<synth::WavetableId> {
  std::size_t operator()(const synth::WavetableId& id) const noexcept {
    return std::hash<std::uint32_t>{}(id.value);
  }
};
