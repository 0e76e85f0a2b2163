#pragma once
// What a hosted instance is asked to use of its plug-in's buses, and what it ends up
// with: the layout a caller chooses (default stereo, optionally with one sidechain, or
// explicitly requested buses and speaker arrangements), the audio buses as read from
// the plug-in, the negotiated slots that size the host buffers, event bus choices and
// the output-capture configuration.

#include <bit>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "vst3/abi/com_ptr.h"
#include "vst3/abi/events.h"
#include "vst3/abi/parameter_changes.h"

namespace vst3host {

// A VST3 speaker mask: one bit per speaker; its channel count is the number of set bits.
using SpeakerArrangement = std::uint64_t;
inline constexpr SpeakerArrangement kMonoArrangement = 0x80000;  // kSpeakerM
inline constexpr SpeakerArrangement kStereoArrangement = 0x3;    // L and R

inline constexpr std::uint32_t arrangement_channels(SpeakerArrangement mask) noexcept {
  return static_cast<std::uint32_t>(std::popcount(mask));
}

// Limits: audio buses per direction, channels per bus in the default mode, channels a
// BusInfo may report.
inline constexpr std::int32_t kMaxAudioBuses = 16;
inline constexpr std::uint64_t kMaxDefaultBusChannels = 8;
inline constexpr std::int32_t kMaxBusInfoChannels = 64;

// One explicitly requested audio bus; negotiation writes the arrangement it settled on
// back into `arrangement`.
struct BusRequest {
  std::uint32_t index = 0;
  std::optional<SpeakerArrangement> arrangement;
  friend bool operator==(const BusRequest&, const BusRequest&) = default;
};

struct BusLayoutRequest {
  std::vector<BusRequest> inputs;
  std::vector<BusRequest> outputs;
  friend bool operator==(const BusLayoutRequest&, const BusLayoutRequest&) = default;
};

// Default: stereo main buses, plus the auxiliary input `sidechain` when given.
// Requested: exactly the named buses with the named (or their current) arrangements.
struct BusLayout {
  struct Default {
    std::optional<std::uint32_t> sidechain;
    friend bool operator==(const Default&, const Default&) = default;
  };
  std::variant<Default, BusLayoutRequest> mode;

  static BusLayout stereo(std::optional<std::uint32_t> sidechain = std::nullopt) {
    return BusLayout{Default{sidechain}};
  }
  static BusLayout requested(BusLayoutRequest request) { return BusLayout{std::move(request)}; }
};

// One audio bus as the plug-in reports it.
struct AudioBusInfo {
  std::optional<SpeakerArrangement> arrangement;  // absent when getBusArrangement failed
  std::string name;
  std::int32_t channels = 0;  // 0..64
  std::uint32_t index = 0;
  std::int32_t bus_type = 0;  // 0 main, 1 auxiliary
  bool default_active = false;
  bool control_voltage = false;
};

// One audio bus as the host uses it: how many channel buffers, and whether the bus is on.
struct AudioBusSlot {
  std::uint64_t channels = 0;
  bool active = false;
  friend bool operator==(const AudioBusSlot&, const AudioBusSlot&) = default;
};

// The slots of both directions, index = bus index.
struct AudioBusSlots {
  std::vector<AudioBusSlot> inputs;
  std::vector<AudioBusSlot> outputs;
  friend bool operator==(const AudioBusSlots&, const AudioBusSlots&) = default;
};

// Event input buses to read, kept sorted ascending and free of duplicates.
struct EventInputSelection {
  std::vector<std::uint32_t> buses;
};

struct EventBusInfo {
  std::string name;
  std::int32_t channels = 0;  // at least 0
  std::uint32_t index = 0;
  bool default_active = false;
  friend bool operator==(const EventBusInfo&, const EventBusInfo&) = default;
};

// What a plug-in's output events and parameter changes may fill; all zero and no
// buses: nothing is captured.
struct OutputCaptureConfig {
  std::vector<std::uint32_t> event_output_buses;
  std::uint64_t event_capacity = 0;
  std::uint64_t event_data_byte_capacity = 0;
  std::uint64_t event_text_capacity = 0;  // UTF-16 units
  std::uint64_t parameter_queue_capacity = 0;
  std::uint64_t parameter_point_capacity = 0;
};

// The output capture an instance keeps: the host's output event list (when event
// output buses are configured) and output parameter changes (when queues are), which
// hold what the plug-in wrote during the last chunk.
struct OutputCaptureState {
  enum class Phase : std::uint8_t { Reset = 0, Completed = 1, None = 2 };
  Phase phase = Phase::None;
  std::uint64_t completed_frames = 0;
  OutputCaptureConfig config;  // validated; event output buses sorted
  vst3::abi::ComPtr<vst3::abi::IEventList> events;
  vst3::abi::ComPtr<vst3::abi::IParameterChanges> parameters;

  bool captures_events() const noexcept { return !config.event_output_buses.empty(); }
  // The event output buses as the last preparation read them from the plug-in.
  std::vector<EventBusInfo> event_output_buses() const;
};

}  // namespace vst3host
