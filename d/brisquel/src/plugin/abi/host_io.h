#pragma once
// What the synthesizer's component reads from and writes to the host around one
// block (transport, note events) and the texts of its six parameters.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "vst3/abi/audio_processor.h"
#include "vst3/abi/block_road.h"
#include "vst3/abi/events.h"
#include "vst3/transport.h"

namespace brisquel::plugin {

inline constexpr std::uint16_t kParameterCount = 6;

// The block's transport is the VST3 layer's `vst3::abi::transport_from_context`.

// At most out.size() note-ons and note-offs from the list (a note-on whose
// velocity rounds to 0 of 127 becomes a note-off); other events are skipped.
// Returns the count written. [audio thread]
std::size_t read_host_events(vst3::abi::IEventList* list,
                             std::span<vst3::HostMidiEvent> out) noexcept;

// The records as live note events on bus 0, with musical positions when the
// transport has one. [audio thread]
void write_host_events(vst3::abi::IEventList* list, std::span<const vst3::HostMidiEvent> events,
                       const vst3::TransportSnapshot& transport) noexcept;

// The shown text of a normalized value, and the value of a typed text (none when
// it does not read as one). [ui thread]
std::string parameter_text(std::uint16_t id, double value);
std::optional<double> parse_parameter_text(std::uint16_t id, std::string_view text);

}  // namespace brisquel::plugin
