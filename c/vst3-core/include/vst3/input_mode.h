#pragma once
// What a transcribing plug-in listens to on its track, as every product's saved
// state names it: "audio" or "midi". [any thread]

#include <array>
#include <cstdint>
#include <string_view>

#include "base/json.h"

namespace vst3 {

enum class InputMode : std::uint8_t { audio, midi };

inline constexpr std::array<std::string_view, 2> kInputModeNames{"audio", "midi"};

// Written as its name; read from the name or a one-key object ("Audio" is refused).
using InputModeCodec = base::json::NameCodec<InputMode, kInputModeNames>;

}  // namespace vst3
