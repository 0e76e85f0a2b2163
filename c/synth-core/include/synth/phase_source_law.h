#pragma once
// The three laws along which a modular oscillator integrates its waveform.

#include <cstdint>

namespace synth {

enum class PhaseSourceLaw : std::uint8_t { LegacyPoint = 0, Reconstructed20 = 1, Moment20 = 2 };

}  // namespace synth
