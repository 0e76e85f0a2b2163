#pragma once
// Authored parameter values of a patch node while the patch is written: a small list
// sorted by key and slot, in one domain (binary32 or binary64). The first binary64 write
// moves the whole list to binary64 for good. Also the copy of a node's dense authored
// values into the storage layout the compiler planned for it.

#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

#include "synth/parameter_spec.h"

namespace synth {

enum class ParameterDomain : std::uint8_t { Binary32 = 0, Binary64 = 1 };

template <typename T>
struct PatchParameterEntry {
  ParameterKeyCode key = ParameterKeyCode::Ratio;
  std::uint8_t slot = 0;  // compared only for the indexed keys
  T value{};
};

class PatchParameters {
 public:
  ParameterDomain domain() const noexcept;
  std::size_t size() const noexcept;

  // The value in the list's domain, or nothing. [worker]
  std::optional<ParameterValue> get(ParameterKeyCode key, std::uint8_t slot) const noexcept;
  // Inserts or replaces; returns the previous value (in the list's domain). A binary64
  // value converts the list to binary64 first. Allocates. [worker]
  std::optional<ParameterValue> write(ParameterKeyCode key, std::uint8_t slot,
                                      ParameterValue value);
  std::optional<ParameterValue> write_binary32(ParameterKeyCode key, std::uint8_t slot,
                                               float value);
  // Binary64 -> binary32 rounds to nearest; binary32 -> binary64 widens exactly.
  void set_domain(ParameterDomain domain);
  // Keeps only `Retrigger` and the eleven partial envelope keys, in order. The slot has
  // no effect.
  void retain_envelope_keys(std::uint8_t slot);

  // The entries in order, in the current domain.
  const std::vector<PatchParameterEntry<float>>* binary32() const noexcept {
    return std::get_if<0>(&entries_);
  }
  const std::vector<PatchParameterEntry<double>>* binary64() const noexcept {
    return std::get_if<1>(&entries_);
  }

 private:
  std::variant<std::vector<PatchParameterEntry<float>>, std::vector<PatchParameterEntry<double>>>
      entries_;
};

// A node's dense authored values, one per catalog row, in one domain.
struct AuthoredValues {
  std::variant<std::vector<float>, std::vector<double>> values;
};

// What the compiler planned for a node's parameters.
struct PlannedLayout {
  bool binary64 = false;
  std::size_t count = 0;
};

struct ParameterStorage {
  bool binary64 = false;
  std::variant<std::vector<float>, std::vector<double>> values;

  // A fresh dense copy. A domain or count that differs from the plan is a broken
  // invariant between the compiler and the document. Allocates. [worker]
  static ParameterStorage copy_authored(const AuthoredValues& authored,
                                        const PlannedLayout& layout);
};

}  // namespace synth
