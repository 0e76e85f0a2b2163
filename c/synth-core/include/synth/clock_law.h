#pragma once
// The ordinary Oscillator node's clock law, fixed when the patch is planned. [any thread]

#include <cstdint>

namespace synth {

// The values are the planned node's and the oscillator state's phase-law numbers.
enum class ClockLaw : std::uint8_t {
  Ordinary = 0,                 // the compact binary32 band-limited wave
  AccuratePhase = 1,            // the compensated kernel tuned in binary32
  AccuratePhaseWideTuning = 2,  // the kernel tuned in binary64, binary32 start phase and output
  WideOscillator = 3,           // binary64 oscillator precision: the exact start phase
};

// The two laws whose kernel is tuned, and runs, in binary64.
constexpr bool tunes_in_binary64(ClockLaw law) noexcept {
  return law == ClockLaw::AccuratePhaseWideTuning || law == ClockLaw::WideOscillator;
}

}  // namespace synth
