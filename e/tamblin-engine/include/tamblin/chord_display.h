#pragma once
// ChordDisplay: whether chords are labelled by name or by scale degree (the
// "chordDisplay" setting).

#include <cstdint>
#include <expected>
#include <string_view>

#include "base/json.h"

namespace tamblin {

enum class ChordDisplay : std::uint8_t { Absolute = 0, Degree = 1 };

// "absolute" or "degree". [any thread]
std::string_view chord_display_code(ChordDisplay display) noexcept;
// "absolute" or "degree", as a string or as {"degree": null}; anything else is the
// reader's unknown-variant error. [any thread]
std::expected<ChordDisplay, base::json::JsonError> chord_display_from_json(
    const base::json::Value& value);

}  // namespace tamblin
