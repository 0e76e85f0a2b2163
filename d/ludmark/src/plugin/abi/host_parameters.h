#pragma once
// The pitch editor's four host parameters as the host shows them: 0 Capture,
// 1 Compare Original, 2 Bypass, 3 Output Level (percent), their value texts and
// the reading of a typed text. [ui thread]

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "vst3/abi/parameter_table.h"

namespace ludmark::plugin {

inline constexpr std::uint16_t kParameterCount = 4;

inline constexpr std::array<vst3::abi::ParameterRow, kParameterCount> kParameterRows{{
    {"Capture", "Cap", "", 1, 0.0},
    {"Compare Original", "Orig", "", 1, 0.0},
    {"Bypass", "Byp", "", 1, 0.0, vst3::abi::kCanAutomate | vst3::abi::kIsBypass},
    {"Output Level", "Out", "%", 0, 1.0, vst3::abi::kCanAutomate, 100.0},
}};

// "Idle"/"Capturing", "Edited"/"Original", "Active"/"Bypassed" by value below or
// from 0.5; id 3 the value clamped to 0..1 as a whole percent ("50%"). The value
// is narrowed to single precision first.
std::string param_value_text(std::uint16_t id, double value);

// Trimmed and lower-cased: id 3 a number with any trailing "%" signs, divided
// by 100 and clamped to 0..1; ids 0..2 one shared word list. Nothing for
// anything else.
std::optional<float> param_value_from_text(std::uint16_t id, std::string_view text);

}  // namespace ludmark::plugin
