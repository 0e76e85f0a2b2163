#pragma once
// The plug-in's own text rules at the host boundary and in the editor's number
// fields. Writing host text fields and framing the state go through the VST3
// layer (vst3/abi/text.h, vst3/abi/state_stream.h) with the limit below.

#include <cstddef>
#include <string>
#include <string_view>

namespace nattle::plugin {

// The largest state payload written to or read from a host stream, in bytes;
// a longer one is refused before anything is written, read or allocated.
inline constexpr std::size_t kMaxStateBytes = 16384;

// What a number field parses (as a 32-bit float): white space dropped, U+2212
// MINUS SIGN as '-', every comma as a decimal point, anything else unchanged.
// [ui thread]
std::string normalize_number_text(std::string_view text);

// `start` plus 1.38 for each ASCII digit and 0.63 for each other character: the
// relative width a numeric readout needs. [ui thread]
float readout_text_weight(std::string_view text, float start) noexcept;

}  // namespace nattle::plugin
