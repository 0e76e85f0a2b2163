#pragma once
// The MIDI controller mapping of a hosted instance: a caller's table, validated,
// bounded and sorted by controller address, with the MIDI-mapping generation of the
// instance's handler at the moment it was made. A restart that moves the generation
// makes it stale until it is made again.

#include <cstdint>
#include <expected>
#include <span>
#include <vector>

#include "vst3host/host_error.h"
#include "vst3host/midi_mapping.h"

namespace vst3host {

// Whether an address is one a controller can have: bus at least 0, channel 0..15, a
// controller number up to 129 (kind 0) or two 7-bit address bytes (other kinds).
bool controller_address_valid(const ControllerAddress& address) noexcept;
// Address order: (bus, channel, kind, number or both bytes).
bool address_less(const ControllerAddress& a, const ControllerAddress& b) noexcept;

class MidiControllerMapping {
 public:
  // MidiMappingLimitExceeded above kMidiMappingLimit rows, MidiMappingInvalid for a row
  // with an invalid address; rows sharing an address keep their table order.
  // [ui thread]
  static std::expected<MidiControllerMapping, Vst3HostError> create(
      std::span<const MidiMappingEntry> table, std::uint32_t generation);

  std::uint32_t generation() const noexcept { return generation_; }
  std::span<const MidiMappingEntry> entries() const noexcept { return entries_; }
  // The rows of `address`, in table order (bisection). [audio thread]
  std::span<const MidiMappingEntry> find(const ControllerAddress& address) const noexcept;

 private:
  std::vector<MidiMappingEntry> entries_;
  std::uint32_t generation_ = 0;
};

}  // namespace vst3host
