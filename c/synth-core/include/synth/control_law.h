#pragma once
// The effective value of one node parameter under the current macro values: its built
// value plus every macro row aimed at it, resolved against its catalog row. The compiled
// program's mapping law picks the arithmetic: binary64 mappings sum exact products in a
// double-double accumulator (a tiny depth survives a cancelling one), binary32 mappings
// round each depth and macro value to binary32 and sum their products in binary64.
// [any thread] The law only reads the shared program.

#include <array>
#include <cstdint>
#include <variant>

#include "synth/parameter_spec.h"
#include "synth/program.h"

namespace synth {

inline constexpr std::size_t kMacroSlots = 8;

// The current values of the eight macro slots, all in one precision.
struct MacroValues {
  std::variant<std::array<float, kMacroSlots>, std::array<double, kMacroSlots>> values{
      std::array<float, kMacroSlots>{}};

  // The value at `slot` widened to binary64; a slot above 7 is a broken invariant.
  double at(std::uint64_t slot) const noexcept;
};

struct ControlLaw {
  // The parameter's effective value in the precision of `base`. A node index, parameter
  // slot or macro slot outside the program is a broken invariant and aborts.
  static ParameterValue effective_value(const Program& program, ParameterValue base,
                                        const MacroValues& macros, float sample_rate,
                                        std::uint64_t node_index, std::uint64_t parameter_slot);
};

}  // namespace synth
