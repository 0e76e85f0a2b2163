#pragma once
// Bus topology of a hosted instance: which audio buses it uses with which speaker
// arrangements and channel counts, which event buses it reads and writes, and their
// activation. Preparation calls these in a fixed order around setupProcessing and
// setActive. [ui thread: every call goes into the plug-in]

#include <cstdint>
#include <expected>
#include <optional>
#include <vector>

#include "vst3/abi/audio_processor.h"
#include "vst3/abi/component.h"
#include "vst3host/bus_layout.h"
#include "vst3host/host_error.h"

namespace vst3host {

struct AudioTopology {
  std::vector<AudioBusInfo> inputs;
  std::vector<AudioBusInfo> outputs;
};

struct BusCounts {
  std::uint32_t inputs = 0;
  std::uint32_t outputs = 0;
};

// Default mode: stereo main buses, the optional auxiliary input `sidechain`, one
// fallback to the plug-in's own arrangements; the slots it ends with.
std::expected<AudioBusSlots, Vst3HostError> negotiate_default_buses(
    vst3::abi::IComponent* component, vst3::abi::IAudioProcessor* processor,
    std::optional<std::uint32_t> sidechain);
// Switches every bus on or off as its slot says.
std::expected<void, Vst3HostError> activate_default_buses(vst3::abi::IComponent* component,
                                                          const AudioBusSlots& slots);

// Requested mode: resolves each request (writing the arrangement it settles on back into
// it), sets the arrangements when they differ and verifies them; the bus counts seen.
std::expected<BusCounts, Vst3HostError> negotiate_requested_buses(
    vst3::abi::IComponent* component, vst3::abi::IAudioProcessor* processor,
    BusLayoutRequest& request);
std::expected<void, Vst3HostError> activate_requested_buses(vst3::abi::IComponent* component,
                                                            const BusLayoutRequest& request);
// After setActive(1): verifies again and gives every bus a slot (active = requested).
std::expected<AudioBusSlots, Vst3HostError> confirm_requested_buses(
    vst3::abi::IComponent* component, vst3::abi::IAudioProcessor* processor,
    const BusLayoutRequest& request, BusCounts counts);

// Every audio bus of both directions as the plug-in reports it.
std::expected<AudioTopology, Vst3HostError> read_audio_topology(
    vst3::abi::IComponent* component, vst3::abi::IAudioProcessor* processor);

// Switches on event input 0 when there is one; the plug-in's answer is ignored.
void activate_first_event_input(vst3::abi::IComponent* component);
// The selected event buses of a direction (every one when `selection` is null).
std::expected<std::vector<EventBusInfo>, Vst3HostError> read_event_buses(
    vst3::abi::IComponent* component, BusDirection direction,
    const std::vector<std::uint32_t>* selection);
// Reads the selected event buses, then switches each on in order.
std::expected<void, Vst3HostError> activate_event_buses(vst3::abi::IComponent* component,
                                                        BusDirection direction,
                                                        const std::vector<std::uint32_t>& indices);

// Sorts the selection; a bus named twice is EventInputBusRepeated.
std::expected<EventInputSelection, Vst3HostError> validate_event_input_selection(
    EventInputSelection selection);

}  // namespace vst3host
