#pragma once
// The plug-in build's 26 host parameters and how a normalized host value
// (0..1) changes the session. Ids 8..25 are 8 + 3 x stem + k for the stems in
// kind order (vocals, drums, bass, guitar, keyboard, other) and k = 0 volume,
// 1 mute, 2 solo.

#include <cstdint>

#include "tamblin/practice_session.h"

namespace tamblin {

enum class HostParameter : std::uint32_t {
  MasterVolume = 0,    // 0..2
  PlaybackSpeed = 1,   // 0.25..2
  PitchTranspose = 2,  // -12..12 semitones
  TransportPlay = 3,   // on at 0.5 and above
  AbLoop = 4,
  DawHostSync = 5,
  InputMonitor = 6,  // 0..1
  Bypass = 7,
  FirstStem = 8,
};
inline constexpr std::uint32_t kHostParameterCount = 26;

// Applies one parameter; the value is clamped to 0..1 and a non-finite value
// counts as 0. Unknown ids change nothing. [the engine lock's holder]
void apply_host_parameter(PracticeSession& session, std::uint32_t id, double normalized);

}  // namespace tamblin
