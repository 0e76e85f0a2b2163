#pragma once
// The six host parameters of the capturing plug-ins (the synthesizer and the
// transcribers): how the input is taken, whether a capture runs, and the switches
// and level of what the plug-in plays and sends while the host runs. Ids are the
// indices; the switches count as on from 0.5.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "vst3/abi/block_road.h"
#include "vst3/abi/parameter_table.h"
#include "vst3/plugin_defaults.h"

namespace vst3 {

enum CaptureParameter : std::uint16_t {
  kInputModeParameter = 0,  // audio below 0.5, MIDI from 0.5
  kCaptureParameter = 1,
  kMidiOutParameter = 2,
  kPreviewSynthParameter = 3,
  kAudioThruParameter = 4,
  kSynthLevelParameter = 5,  // linear 0..1, shown as a percentage
};
inline constexpr std::uint16_t kCaptureParameterCount = 6;

inline constexpr std::array<abi::ParameterRow, kCaptureParameterCount> kCaptureParameterRows{{
    {"Input Mode", "Mode", "", 1, 0.0},
    {"Capture", "Cap", "", 1, 0.0},
    {"MIDI Out", "MIDI", "", 1, 1.0},
    {"Preview Synth", "Synth", "", 1, 0.0},
    {"Audio Thru", "Thru", "", 1, 1.0},
    {"Synth Level", "Lvl", "%", 0, static_cast<double>(kDefaultSynthLevel), abi::kCanAutomate,
     100.0},
}};

// The last value of each of the six from blocks that could not apply them.
using HeldCaptureParameterChanges = abi::HeldParameterChanges<kCaptureParameterCount>;

// "MIDI"/"Audio", "Capturing"/"Idle", "On"/"Off" by value from or below 0.5; the
// level clamped to 0..1 as a whole percentage ("78%"). [any thread]
std::string capture_parameter_text(std::uint16_t id, double value);

// Trimmed and lower-cased: id 0 "0"/"audio" or "1"/"midi"; ids 1..4 "0", "off",
// "false", "idle" or "1", "on", "true", "capturing"; id 5 a number with any
// trailing "%" signs, divided by 100 and clamped to 0..1. Nothing for anything
// else. [any thread]
std::optional<double> parse_capture_parameter_text(std::uint16_t id, std::string_view text);

}  // namespace vst3
