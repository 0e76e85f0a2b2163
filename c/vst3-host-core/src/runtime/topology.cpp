/*
 * Settles which audio and event buses a hosted plug-in runs with, and with how many channels.
 * There are two audio paths: the default one asks for stereo on the main buses and adapts to what
 * the plug-in answers, while the requested one must get exactly the arrangements the caller named.
 * In both, negotiation comes before activation, and the requested path ends with a second check
 * against the bus counts that negotiation returned. Nothing is stored here between calls: the
 * plug-in holds the state and is read again wherever its answer matters. Event buses are listed,
 * checked and activated separately.
 */
#include "runtime/topology.h"

#include <fmt/format.h>

#include <algorithm>
#include <limits>
#include <new>

#include "vst3/abi/text.h"

namespace vst3host {

using namespace vst3::abi;

namespace {

std::unexpected<Vst3HostError> config_error(std::string detail) {
  return std::unexpected(
      Vst3HostError{Vst3HostError::InvalidAudioConfiguration{std::move(detail)}});
}
std::unexpected<Vst3HostError> call_failed(std::string_view call, tresult status) {
  return std::unexpected(Vst3HostError{Vst3HostError::AbiCallFailed{call, status}});
}

vst3::abi::BusDirection abi_direction(BusDirection d) {
  return d == BusDirection::Input ? kInput : kOutput;
}

// "Some(80000)" or "None": how verification messages show an arrangement.
std::string arrangement_text(const std::optional<SpeakerArrangement>& a) {
  return a ? fmt::format("Some({:x})", *a) : std::string("None");
}

// The current arrangement of a bus: what getBusArrangement reports, else one derived
// from the BusInfo channel count, else none.
std::optional<SpeakerArrangement> bus_speaker_arrangement(IComponent* component,
                                                          IAudioProcessor* processor,
                                                          BusDirection direction,
                                                          std::int32_t index) {
  // A zero mask counts as no answer even when the call succeeds, so the channel count below gets
  // its turn.
  SpeakerArrangement mask = 0;
  if (processor->getBusArrangement(abi_direction(direction), index, &mask) == kResultOk &&
      mask != 0)
    return mask;
  BusInfo info{};
  if (component->getBusInfo(kAudio, abi_direction(direction), index, &info) == kResultOk) {
    if (info.channelCount == 1) return kMonoArrangement;
    if (info.channelCount == 2) return kStereoArrangement;
    // Builds a mask with one low bit per channel: 6 channels give (1 << 6) - 1 = 0x3F. From 63
    // channels up the mask stays at 63 bits, because shifting a 64-bit value by 64 or more is
    // undefined. A count of 0 falls through to no arrangement.
    if (info.channelCount > 2)
      return info.channelCount >= 63 ? (SpeakerArrangement{1} << 63) - 1
                                     : (SpeakerArrangement{1} << info.channelCount) - 1;
  }
  return std::nullopt;
}

// Asks in order of trust: the arrangement in force, then the BusInfo count, then the arrangement
// the caller read earlier. Unlike bus_speaker_arrangement, it takes a BusInfo count of 0 as a real
// answer.
std::uint64_t bus_channel_count(IComponent* component, IAudioProcessor* processor,
                                BusDirection direction, std::int32_t index,
                                SpeakerArrangement fallback) {
  SpeakerArrangement mask = 0;
  if (processor->getBusArrangement(abi_direction(direction), index, &mask) == kResultOk &&
      mask != 0)
    return arrangement_channels(mask);
  BusInfo info{};
  if (component->getBusInfo(kAudio, abi_direction(direction), index, &info) == kResultOk &&
      info.channelCount >= 0)
    return static_cast<std::uint64_t>(info.channelCount);
  return arrangement_channels(fallback);
}

// A negative count reads as no buses, so callers can loop over it and cast it to unsigned.
// read_audio_buses asks the plug-in directly instead, because there a negative count is an error.
std::int32_t audio_bus_count(IComponent* component, BusDirection direction) {
  return std::max(component->getBusCount(kAudio, abi_direction(direction)), 0);
}

// Lets a direction without buses go to setBusArrangements as a null pointer with a count of 0.
SpeakerArrangement* array_or_null(std::vector<SpeakerArrangement>& v) {
  return v.empty() ? nullptr : v.data();
}

// Reads the buses of one direction and refuses the whole list at the first inconsistent entry.
// Each bus's index equals its position in the result, and the other functions index the vector by
// bus number on that basis.
std::expected<std::vector<AudioBusInfo>, Vst3HostError> read_audio_buses(IComponent* component,
                                                                         IAudioProcessor* processor,
                                                                         BusDirection direction) {
  const std::int32_t n = component->getBusCount(kAudio, abi_direction(direction));
  // Must come before the reserve: a negative count cast to size_t would ask for an enormous
  // allocation.
  if (n < 0 || n > kMaxAudioBuses)
    return config_error(
        fmt::format("plugin reported {} {} buses (max {})", n, to_text(direction), kMaxAudioBuses));
  std::vector<AudioBusInfo> buses;
  buses.reserve(static_cast<std::size_t>(n));
  for (std::int32_t i = 0; i < n; ++i) {
    BusInfo info{};
    if (const tresult r = component->getBusInfo(kAudio, abi_direction(direction), i, &info);
        r != kResultOk)
      return call_failed("getBusInfo(audio)", r);
    // The plug-in fills this struct, so it has to repeat the media type and direction it was asked
    // for, and its channel count must be in range before anything is sized by it.
    if (info.mediaType != kAudio || info.direction != abi_direction(direction) ||
        info.channelCount < 0 || info.channelCount > kMaxBusInfoChannels)
      return config_error(fmt::format("invalid BusInfo for {} bus {}", to_text(direction), i));
    if (info.busType != kMain && info.busType != kAux)
      return config_error(
          fmt::format("unknown bus type {} for {} bus {}", info.busType, to_text(direction), i));
    AudioBusInfo bus;
    bus.name = string128_to_utf8(info.name);
    bus.channels = info.channelCount;
    bus.index = static_cast<std::uint32_t>(i);
    bus.bus_type = info.busType;
    bus.default_active = (info.flags & kDefaultActive) != 0;
    bus.control_voltage = (info.flags & kIsControlVoltage) != 0;
    SpeakerArrangement mask = 0;
    // A plug-in that does not answer leaves the arrangement empty, which is allowed. One that does
    // answer must agree with its own BusInfo: a stereo mask on a bus with channelCount 1 is an
    // error.
    if (processor->getBusArrangement(abi_direction(direction), i, &mask) == kResultOk) {
      if (static_cast<std::int32_t>(arrangement_channels(mask)) != info.channelCount)
        return config_error(
            fmt::format("{} bus {} reports {} channels but its speaker mask is {:#x}",
                        to_text(direction), i, info.channelCount, mask));
      bus.arrangement = mask;
    }
    buses.push_back(std::move(bus));
  }
  return buses;
}

// Resolves the requests of one direction against its buses into `wanted`.
std::expected<void, Vst3HostError> resolve_bus_requests(
    BusDirection direction, const std::vector<AudioBusInfo>& buses,
    std::vector<BusRequest>& requests, std::vector<std::optional<SpeakerArrangement>>& wanted) {
  wanted.clear();
  // Starts from the current arrangement of every bus, so buses nobody asked about are passed back
  // unchanged. With buses {stereo, mono} and a request for stereo on bus 1, wanted becomes
  // {stereo, stereo}.
  for (const AudioBusInfo& bus : buses) wanted.push_back(bus.arrangement);
  std::vector<bool> seen(buses.size(), false);
  for (BusRequest& request : requests) {
    if (request.index >= buses.size())
      return std::unexpected(
          Vst3HostError{Vst3HostError::AudioBusUnavailable{direction, request.index}});
    // Two requests for one bus could ask for different arrangements, so a repeated index is
    // refused and the later one does not win.
    if (seen[request.index])
      return std::unexpected(
          Vst3HostError{Vst3HostError::AudioBusBoundTwice{direction, request.index}});
    seen[request.index] = true;
    // A request that names no arrangement takes the bus's current one.
    const std::optional<SpeakerArrangement> arrangement =
        request.arrangement ? request.arrangement : buses[request.index].arrangement;
    if (!arrangement || *arrangement == 0)
      return config_error(fmt::format("{} bus {} needs a nonempty speaker arrangement",
                                      to_text(direction), request.index));
    // Written back into the caller's request, so that the later verification compares against a
    // concrete arrangement and not against an empty one.
    request.arrangement = arrangement;
    wanted[request.index] = arrangement;
  }
  return {};
}

// The match is exact: mono in place of stereo fails, and so does a bus that reports no
// arrangement. Only requested buses are compared; the others may have changed.
std::expected<void, Vst3HostError> verify_requests(BusDirection direction,
                                                   const std::vector<AudioBusInfo>& buses,
                                                   const std::vector<BusRequest>& requests) {
  for (const BusRequest& request : requests) {
    const std::optional<SpeakerArrangement> current =
        request.index < buses.size() ? buses[request.index].arrangement : std::nullopt;
    if (current != request.arrangement)
      return config_error(fmt::format(
          "{} bus {} requested speaker arrangement {}, plugin reports {}", to_text(direction),
          request.index, arrangement_text(request.arrangement), arrangement_text(current)));
  }
  return {};
}

std::expected<AudioTopology, Vst3HostError> verify_bus_arrangements(IComponent* component,
                                                                    IAudioProcessor* processor,
                                                                    const BusLayoutRequest& request,
                                                                    BusCounts counts) {
  auto topology = read_audio_topology(component, processor);
  if (!topology) return std::unexpected(std::move(topology.error()));
  // With a different number of buses, the requested indices might no longer mean the same buses,
  // so this is checked before the arrangements.
  if (topology->inputs.size() != counts.inputs || topology->outputs.size() != counts.outputs)
    return config_error("plugin changed its audio bus counts during preparation");
  if (auto ok = verify_requests(BusDirection::Input, topology->inputs, request.inputs); !ok)
    return std::unexpected(std::move(ok.error()));
  if (auto ok = verify_requests(BusDirection::Output, topology->outputs, request.outputs); !ok)
    return std::unexpected(std::move(ok.error()));
  return topology;
}

// An event bus may report 0 channels; only a negative count makes it invalid.
bool event_bus_valid(const BusInfo& info, vst3::abi::BusDirection direction) {
  return info.mediaType == kEvent && info.direction == direction && info.channelCount >= 0;
}

}  // namespace

// Validates the sidechain choice, asks for stereo main buses, then builds one slot per bus from
// what the plug-in ended up with. A plug-in that refuses stereo is not an error in itself; only
// too many channels, or a sidechain that is neither mono nor stereo, ends the negotiation at that
// point.
std::expected<AudioBusSlots, Vst3HostError> negotiate_default_buses(
    IComponent* component, IAudioProcessor* processor, std::optional<std::uint32_t> sidechain) {
  const std::int32_t n_in = audio_bus_count(component, BusDirection::Input);
  const std::int32_t n_out = audio_bus_count(component, BusDirection::Output);
  if (n_in > kMaxAudioBuses || n_out > kMaxAudioBuses)
    return config_error(
        fmt::format("plugin declares unsupported audio bus count ({} in, {} out)", n_in, n_out));

  if (sidechain) {
    const std::uint32_t s = *sidechain;
    // Bus 0 is the main input and cannot serve as the sidechain. With two inputs only index 1
    // passes; with none or one, no index does.
    if (s == 0 || s >= static_cast<std::uint32_t>(n_in))
      return config_error(fmt::format("no auxiliary audio input bus {}", s));
    BusInfo info{};
    if (const tresult r =
            component->getBusInfo(kAudio, kInput, static_cast<std::int32_t>(s), &info);
        r != kResultOk)
      return call_failed("getBusInfo(sidechain)", r);
    if (info.busType != kAux)
      return config_error(fmt::format("audio input bus {} is not auxiliary", s));
  }

  // Records two lists per direction: what the plug-in has now and what it will be asked for. Only
  // bus 0 is changed, so reported {mono, mono} becomes wanted {stereo, mono}. A bus without any
  // known arrangement counts as stereo in both.
  const auto arrangements = [&](BusDirection direction, std::int32_t n,
                                std::vector<SpeakerArrangement>& reported,
                                std::vector<SpeakerArrangement>& wanted) {
    for (std::int32_t i = 0; i < n; ++i) {
      const SpeakerArrangement r =
          bus_speaker_arrangement(component, processor, direction, i).value_or(kStereoArrangement);
      reported.push_back(r);
      wanted.push_back(i == 0 ? kStereoArrangement : r);
    }
  };
  std::vector<SpeakerArrangement> reported_in, wanted_in, reported_out, wanted_out;
  arrangements(BusDirection::Input, n_in, reported_in, wanted_in);
  arrangements(BusDirection::Output, n_out, reported_out, wanted_out);

  if (n_in + n_out > 0) {
    // Both directions go in one call, so a change of the input is judged together with that of the
    // output. kNotImplemented brings no second attempt, and neither does a refusal when the wanted
    // lists equal the reported ones. The answer to the fallback is not looked at, since the slots
    // below read the outcome.
    const tresult r = processor->setBusArrangements(array_or_null(wanted_in), n_in,
                                                    array_or_null(wanted_out), n_out);
    // One fallback: a plug-in that refuses stereo gets its own arrangements back.
    if (r != kResultOk && r != kNotImplemented &&
        (wanted_in != reported_in || wanted_out != reported_out))
      processor->setBusArrangements(array_or_null(reported_in), n_in, array_or_null(reported_out),
                                    n_out);
  }

  AudioBusSlots slots;
  for (std::int32_t i = 0; i < n_in; ++i) {
    // Asked again after the negotiation, so the slot has the channels in force now. If stereo was
    // refused and mono restored, the slot gets 1 channel, not 2.
    const std::uint64_t channels =
        bus_channel_count(component, processor, BusDirection::Input, i, reported_in[i]);
    if (channels > kMaxDefaultBusChannels)
      return config_error(fmt::format("audio input bus {} requires {} channels (max {})", i,
                                      channels, kMaxDefaultBusChannels));
    const bool is_sidechain = sidechain && *sidechain == static_cast<std::uint32_t>(i);
    if (is_sidechain && channels != 1 && channels != 2)
      return config_error(fmt::format("sidechain bus {} has {} channels", i, channels));
    // Inactive buses get a slot too, so slot i stays bus i. On the input side only the main bus
    // and the chosen sidechain are active.
    slots.inputs.push_back(AudioBusSlot{channels, i == 0 || is_sidechain});
  }
  for (std::int32_t i = 0; i < n_out; ++i) {
    const std::uint64_t channels =
        bus_channel_count(component, processor, BusDirection::Output, i, reported_out[i]);
    if (channels > kMaxDefaultBusChannels)
      return config_error(fmt::format("audio output bus {} requires {} channels (max {})", i,
                                      channels, kMaxDefaultBusChannels));
    slots.outputs.push_back(AudioBusSlot{channels, i == 0});
  }
  return slots;
}

// Goes through all slots and switches the unused buses off explicitly, because a plug-in may have
// some on by default.
std::expected<void, Vst3HostError> activate_default_buses(IComponent* component,
                                                          const AudioBusSlots& slots) {
  for (std::size_t i = 0; i < slots.inputs.size(); ++i) {
    const bool active = slots.inputs[i].active;
    const tresult r =
        component->activateBus(kAudio, kInput, static_cast<std::int32_t>(i), active ? 1 : 0);
    // Only the sidechain must come on; the main buses' answers are ignored.
    if (r != kResultOk && active && i != 0) return call_failed("activateBus(sidechain)", r);
  }
  for (std::size_t i = 0; i < slots.outputs.size(); ++i)
    component->activateBus(kAudio, kOutput, static_cast<std::int32_t>(i),
                           slots.outputs[i].active ? 1 : 0);
  return {};
}

std::expected<AudioTopology, Vst3HostError> read_audio_topology(IComponent* component,
                                                                IAudioProcessor* processor) {
  AudioTopology topology;
  auto inputs = read_audio_buses(component, processor, BusDirection::Input);
  if (!inputs) return std::unexpected(std::move(inputs.error()));
  auto outputs = read_audio_buses(component, processor, BusDirection::Output);
  if (!outputs) return std::unexpected(std::move(outputs.error()));
  topology.inputs = std::move(*inputs);
  topology.outputs = std::move(*outputs);
  return topology;
}

// Fills the request in as it goes: arrangements left open are set to the bus's current ones, and
// the same request must then go to confirm_requested_buses together with the returned counts. The
// first error ends the negotiation; up to the setBusArrangements call the plug-in has only been
// read.
std::expected<BusCounts, Vst3HostError> negotiate_requested_buses(IComponent* component,
                                                                  IAudioProcessor* processor,
                                                                  BusLayoutRequest& request) {
  auto topology = read_audio_topology(component, processor);
  if (!topology) return std::unexpected(std::move(topology.error()));
  std::vector<std::optional<SpeakerArrangement>> wanted_in, wanted_out;
  if (auto ok =
          resolve_bus_requests(BusDirection::Input, topology->inputs, request.inputs, wanted_in);
      !ok)
    return std::unexpected(std::move(ok.error()));
  if (auto ok = resolve_bus_requests(BusDirection::Output, topology->outputs, request.outputs,
                                     wanted_out);
      !ok)
    return std::unexpected(std::move(ok.error()));
  const BusCounts counts{static_cast<std::uint32_t>(topology->inputs.size()),
                         static_cast<std::uint32_t>(topology->outputs.size())};

  // When nothing would change, setBusArrangements is not called at all. That also lets through a
  // plug-in with an unrequested bus of unknown arrangement, since two empty values compare equal.
  const auto unchanged = [](const std::vector<AudioBusInfo>& buses,
                            const std::vector<std::optional<SpeakerArrangement>>& wanted) {
    for (std::size_t i = 0; i < buses.size(); ++i)
      if (buses[i].arrangement != wanted[i]) return false;
    return true;
  };
  if (unchanged(topology->inputs, wanted_in) && unchanged(topology->outputs, wanted_out))
    return counts;

  // setBusArrangements needs a value for every bus of both directions, not just the requested
  // ones. So once anything changes, one bus of unknown arrangement stops the negotiation, even if
  // nobody asked for it.
  const auto collect =
      [](BusDirection direction, const std::vector<std::optional<SpeakerArrangement>>& wanted,
         std::vector<SpeakerArrangement>& out) -> std::expected<void, Vst3HostError> {
    for (std::size_t i = 0; i < wanted.size(); ++i) {
      if (!wanted[i])
        return config_error(fmt::format("plugin omitted the speaker arrangement for {} bus {}",
                                        to_text(direction), i));
      out.push_back(*wanted[i]);
    }
    return {};
  };
  std::vector<SpeakerArrangement> inputs, outputs;
  if (auto ok = collect(BusDirection::Input, wanted_in, inputs); !ok)
    return std::unexpected(std::move(ok.error()));
  if (auto ok = collect(BusDirection::Output, wanted_out, outputs); !ok)
    return std::unexpected(std::move(ok.error()));
  const tresult r = processor->setBusArrangements(
      array_or_null(inputs), static_cast<std::int32_t>(inputs.size()), array_or_null(outputs),
      static_cast<std::int32_t>(outputs.size()));
  // A refusal is judged by what the plug-in reports afterwards.
  if (r != kResultOk && r != kResultFalse && r != kNotImplemented)
    return call_failed("setBusArrangements", r);
  // Run even after kResultOk, so a plug-in that accepts the call but keeps its old arrangement is
  // still caught.
  if (auto verified = verify_bus_arrangements(component, processor, request, counts); !verified)
    return std::unexpected(std::move(verified.error()));
  return counts;
}

// Only switches buses on; those not listed keep their state. A failure returns at once and leaves
// the buses before it active.
std::expected<void, Vst3HostError> activate_requested_buses(IComponent* component,
                                                            const BusLayoutRequest& request) {
  for (const auto& [direction, requests] :
       {std::pair{kInput, &request.inputs}, std::pair{kOutput, &request.outputs}}) {
    for (const BusRequest& r : *requests) {
      if (const tresult status =
              component->activateBus(kAudio, direction, static_cast<std::int32_t>(r.index), 1);
          status != kResultOk)
        return call_failed("activateBus(audio)", status);
    }
  }
  return {};
}

// Reads everything again, so the slots describe the plug-in as it is now and not as it was when
// negotiated. The counts must be those from negotiate_requested_buses.
std::expected<AudioBusSlots, Vst3HostError> confirm_requested_buses(IComponent* component,
                                                                    IAudioProcessor* processor,
                                                                    const BusLayoutRequest& request,
                                                                    BusCounts counts) {
  auto topology = verify_bus_arrangements(component, processor, request, counts);
  if (!topology) return std::unexpected(std::move(topology.error()));
  const auto slots_of = [](const std::vector<AudioBusInfo>& buses,
                           const std::vector<BusRequest>& requests) {
    std::vector<AudioBusSlot> slots;
    for (const AudioBusInfo& bus : buses) {
      // Every bus gets a slot, in bus order, and counts as active only if the request names it.
      const bool requested = std::any_of(requests.begin(), requests.end(),
                                         [&](const BusRequest& r) { return r.index == bus.index; });
      slots.push_back(AudioBusSlot{static_cast<std::uint64_t>(bus.channels), requested});
    }
    return slots;
  };
  return AudioBusSlots{slots_of(topology->inputs, request.inputs),
                       slots_of(topology->outputs, request.outputs)};
}

// Event input is optional here: a plug-in without an event bus is left alone, and a refusal to
// activate is ignored.
void activate_first_event_input(IComponent* component) {
  if (component->getBusCount(kEvent, kInput) >= 1) component->activateBus(kEvent, kInput, 0, 1);
}

// A null selection means every bus of the direction; otherwise the result follows the selection's
// order, repeats included. An empty selection gives an empty list. The first bad index or invalid
// bus fails the whole read.
std::expected<std::vector<EventBusInfo>, Vst3HostError> read_event_buses(
    IComponent* component, BusDirection direction, const std::vector<std::uint32_t>* selection) {
  const bool input = direction == BusDirection::Input;
  const auto unavailable = [&](std::uint32_t bus) {
    return input ? Vst3HostError{Vst3HostError::EventInputBusUnavailable{bus}}
                 : Vst3HostError{Vst3HostError::EventOutputBusUnavailable{bus}};
  };
  const std::int32_t n = component->getBusCount(kEvent, abi_direction(direction));
  // A negative count has no bus of its own to name, so the input side reports bus 0 as
  // unavailable.
  if (n < 0)
    return std::unexpected(input ? unavailable(0)
                                 : Vst3HostError{Vst3HostError::InvalidOutputCapture{}});
  std::vector<std::uint32_t> all;
  if (selection == nullptr) {
    for (std::int32_t i = 0; i < n; ++i) all.push_back(static_cast<std::uint32_t>(i));
    selection = &all;
  }
  std::vector<EventBusInfo> buses;
  try {
    // A failed reservation becomes an ordinary error, worded for the direction, so the exception
    // does not leave this function.
    buses.reserve(selection->size());
  } catch (const std::bad_alloc&) {
    return std::unexpected(input ? Vst3HostError{Vst3HostError::EventInputStorageExceeded{}}
                                 : Vst3HostError{Vst3HostError::OutputCaptureReserveFailed{}});
  }
  for (const std::uint32_t index : *selection) {
    // The cast holds because a negative n has already returned above.
    if (index >= static_cast<std::uint32_t>(n)) return std::unexpected(unavailable(index));
    BusInfo info{};
    if (const tresult r = component->getBusInfo(kEvent, abi_direction(direction),
                                                static_cast<std::int32_t>(index), &info);
        r != kResultOk)
      return call_failed(input ? "getBusInfo(event input)" : "getBusInfo(event output)", r);
    if (!event_bus_valid(info, abi_direction(direction)))
      return std::unexpected(unavailable(index));
    buses.push_back(EventBusInfo{string128_to_utf8(info.name), info.channelCount, index,
                                 (info.flags & kDefaultActive) != 0});
  }
  return buses;
}

// All the buses are read and checked before the first is activated. With two buses, the indices
// {0, 5} fail on 5 and bus 0 is not touched. If an activation itself fails, the buses before it
// stay on.
std::expected<void, Vst3HostError> activate_event_buses(IComponent* component,
                                                        BusDirection direction,
                                                        const std::vector<std::uint32_t>& indices) {
  auto buses = read_event_buses(component, direction, &indices);
  if (!buses) return std::unexpected(std::move(buses.error()));
  for (const EventBusInfo& bus : *buses) {
    if (const tresult r = component->activateBus(kEvent, abi_direction(direction),
                                                 static_cast<std::int32_t>(bus.index), 1);
        r != kResultOk)
      return call_failed(direction == BusDirection::Input ? "activateBus(event input)"
                                                          : "activateBus(event output)",
                         r);
  }
  return {};
}

// Sorting puts repeats side by side, where adjacent_find sees them: {2, 0, 2} becomes {0, 2, 2}
// and is refused for bus 2. A valid selection comes back in ascending order, and an empty one
// passes. Whether the buses exist is left to read_event_buses.
std::expected<EventInputSelection, Vst3HostError> validate_event_input_selection(
    EventInputSelection selection) {
  std::sort(selection.buses.begin(), selection.buses.end());
  const auto repeated = std::adjacent_find(selection.buses.begin(), selection.buses.end());
  if (repeated != selection.buses.end())
    return std::unexpected(Vst3HostError{Vst3HostError::EventInputBusRepeated{*repeated}});
  return selection;
}

}  // namespace vst3host
