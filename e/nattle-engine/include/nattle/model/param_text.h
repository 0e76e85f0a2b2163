#pragma once
// How a mix-bus parameter is shown and typed: its unit text, the display text of
// a plain value and the reading of what a user types. Texts are not localised
// ("." as decimal point, fixed unit texts). These allocate: call them off the
// audio thread. [ui thread]

#include <optional>
#include <string>
#include <string_view>

#include "fx/mixbus/param_table.h"

namespace nattle {

// The one parameter table of the chain serves the engine as it is.
using fx::mixbus::param_info;
using fx::mixbus::ParamInfo;

// "dB", "%", "Hz", "ms", ":1", or "" for a switch; id 0..39. [any thread]
std::string_view unit_text(unsigned id) noexcept;

// The clamped plain value as text: "100.0%", "-18.00 dB", "95.00 Hz",
// "2.800 kHz", "2.00:1", "On" / "Off".
std::string format_value_text(unsigned id, float plain);

// The plain value a user typed, clamped to the range; none when the text cannot
// be read (" 2,8 kHz " for a frequency is 2800, "−12 dB" is -12, "4:1" is 4).
std::optional<float> parse_value_text(unsigned id, std::string_view text);

}  // namespace nattle
