#pragma once
// A component's note events in from and out to the host around one block: the
// event lists a MIDI-capable product reads and writes the same way.

#include <cstddef>
#include <span>

#include "vst3/abi/events.h"
#include "vst3/transport.h"

namespace vst3::abi {

// At most out.size() note-ons and note-offs from the list (a note-on whose
// velocity rounds to 0 of 127 becomes a note-off); other events are skipped.
// Returns the count written. [audio thread]
std::size_t read_host_events(IEventList* list, std::span<vst3::HostMidiEvent> out) noexcept;

// The records as live note events on bus 0, with musical positions when the
// transport has one. [audio thread]
void write_host_events(IEventList* list, std::span<const vst3::HostMidiEvent> events,
                       const vst3::TransportSnapshot& transport) noexcept;

}  // namespace vst3::abi
