#pragma once
// What a probe of a playing modular instrument asks for and what it reads back. The
// instrument contract hands these records through unchanged, so they depend on nothing
// of the host itself. [any thread]

#include <array>
#include <cstdint>
#include <optional>
#include <variant>

#include "synth/modular_ids.h"
#include "synth/parameter_spec.h"

namespace synth {

// Which voice a probe reads.
enum class ProbeVoice : std::uint8_t {
  Newest = 0,   // the newest sounding voice
  AtIndex = 1,  // the voice at the selector's `index`
  OfNote = 2,   // the voice of the identified note `note_id`
};
struct ProbeVoiceSelector {
  ProbeVoice kind = ProbeVoice::Newest;
  std::uint8_t index = 0;
  std::uint64_t note_id = 0;
};
struct ProbeNodeOutput {
  NodeId node;
  std::uint8_t port = 0;
};
using ProbeEntry = std::variant<std::monostate, ProbeNodeOutput, ParameterAddress>;
struct HostProbeRequest {
  ProbeVoiceSelector voice;
  std::array<ProbeEntry, 8> entries{};
};

// One reading: a node output's value and whether it is a binary64 lane, or a parameter's
// voice value, base value and effective value.
struct HostProbeReading {
  bool present = false;
  bool parameter = false;
  double value = 0.0;
  bool wide = false;
  ParameterValue base{0.0f};
  ParameterValue effective{0.0f};
};
struct HostProbeResult {
  std::array<HostProbeReading, 8> readings{};
  std::optional<std::uint64_t> note_id;
  bool released = false;
  std::uint8_t render_quality = 0;
};
// Why a probe gave no readings; the values are the error's codes.
enum class HostProbeFailure : std::uint32_t {
  NotProbed = 0,             // the instrument model has no probe
  EmptyRequest = 1,          // no entry asks for anything
  UnresolvedEntry = 2,       // an entry (at `position`) names no output or parameter
  NoVoice = 3,               // no voice answers the request's voice query
  NotRenderedSinceNote = 4,  // the voice has not rendered since its note began
  SerialWrapped = 5,         // the voice's note serial wrapped
};

struct HostProbeError {
  HostProbeFailure code = HostProbeFailure::NotProbed;
  std::uint8_t position = 0;

  static constexpr HostProbeError of(HostProbeFailure failure, std::uint8_t position = 0) noexcept {
    return {.code = failure, .position = position};
  }
  friend bool operator==(const HostProbeError&, const HostProbeError&) = default;
};

}  // namespace synth
