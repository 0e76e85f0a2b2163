#pragma once
// The oscillator waveforms shared by the modular phase core and the instrument models.

#include <cstdint>

namespace synth {

enum class Waveform : std::uint8_t { Sine = 0, Saw = 1, Pulse = 2, Triangle = 3 };

}  // namespace synth
