#pragma once
// The built-in demo: an 18.46 s instrumental loop (pads, bass, lead, drums)
// synthesised from fixed tables and a fixed noise seed, so it is the same on
// every run with the same maths library. Notes ringing past the end wrap to
// the start, so the loop is seamless.

#include "nattle/service/tracks/track_audio.h"

namespace nattle {

inline constexpr std::uint32_t kDemoRate = 48000;
inline constexpr std::uint64_t kDemoFrames = 886'154;

// 886,154 stereo frames at 48 kHz, largest |sample| 0.78. [worker]
SharedTrack demo_track();

}  // namespace nattle
