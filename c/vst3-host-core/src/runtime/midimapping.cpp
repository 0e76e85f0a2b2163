/*
 * Keeps the table that leads from a controller address to parameters, sorted once so that lookups
 * are binary searches. create checks and sorts the entries, and find returns the run that matches
 * an address. Both compare through address_less, and a lookup works only while they share that
 * order.
 */
#include "runtime/midimapping.h"

#include <algorithm>
#include <new>
#include <tuple>

namespace vst3host {

namespace {

// For the two-byte kinds the number's low byte is the second address byte.
auto address_key(const ControllerAddress& a) noexcept {
  // Kind 0 ignores `first`, so addresses that differ only there count as equal. For other kinds,
  // first 2 and number 5 give 2 * 256 + 5 = 517.
  const std::uint32_t address =
      a.kind == 0 ? a.number : (std::uint32_t{a.first} << 8) | (a.number & 0xFFu);
  return std::tuple(a.bus, a.channel, a.kind, address);
}

}  // namespace

bool controller_address_valid(const ControllerAddress& a) noexcept {
  if (a.bus < 0 || a.channel > 15) return false;
  return a.kind == 0 ? a.number <= 129 : a.first <= 127 && a.number <= 127;
}

bool address_less(const ControllerAddress& a, const ControllerAddress& b) noexcept {
  return address_key(a) < address_key(b);
}

std::expected<MidiControllerMapping, Vst3HostError> MidiControllerMapping::create(
    std::span<const MidiMappingEntry> table, std::uint32_t generation) {
  if (table.size() > kMidiMappingLimit)
    return std::unexpected(
        Vst3HostError{Vst3HostError::MidiMappingLimitExceeded{kMidiMappingLimit}});
  // One invalid entry refuses the whole table.
  for (const MidiMappingEntry& entry : table)
    if (!controller_address_valid(entry.address))
      return std::unexpected(Vst3HostError{Vst3HostError::MidiMappingInvalid{}});
  MidiControllerMapping mapping;
  try {
    mapping.entries_.assign(table.begin(), table.end());
    // Several entries may share an address; the stable sort keeps them in table order.
    std::stable_sort(mapping.entries_.begin(), mapping.entries_.end(),
                     [](const MidiMappingEntry& a, const MidiMappingEntry& b) {
                       return address_less(a.address, b.address);
                     });
  } catch (const std::bad_alloc&) {
    return std::unexpected(
        Vst3HostError{Vst3HostError::MidiMappingLimitExceeded{kMidiMappingLimit}});
  }
  mapping.generation_ = generation;
  return mapping;
}

std::span<const MidiMappingEntry> MidiControllerMapping::find(
    const ControllerAddress& address) const noexcept {
  // The parameter 0 in the search entry is a filler that the comparison ignores. The span is empty
  // when nothing matches, and it points into this mapping's own entries.
  const auto [first, last] =
      std::equal_range(entries_.begin(), entries_.end(), MidiMappingEntry{address, 0},
                       [](const MidiMappingEntry& a, const MidiMappingEntry& b) {
                         return address_less(a.address, b.address);
                       });
  return std::span(first, last);
}

}  // namespace vst3host
